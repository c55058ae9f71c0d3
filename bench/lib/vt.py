"""A small terminal emulator: enough of xterm to know what a full-screen program has put on the
screen, so that a benchmark can wait for the state it asked for instead of for a pause.

Characters only (attributes are dropped); every character takes one cell. Handles cursor
addressing and movement, erasing, scroll regions with index and reverse index, xterm's left and
right margins (DECLRMM, DECSLRM, and the answer to a program's question about them), line and
character insertion and deletion, and ignores other modes, charsets and titles. What the
terminal answers is collected in `replies` for the caller to send back."""
import re

_CSI = re.compile(rb"\x1b\[([?>=!]?)([0-9;:]*)([ -/]*)([@-~])")


class Screen:
    """margins=False: a terminal without left and right margins (tmux, the Linux console), which
    does not know the mode: it answers the question about it with 0 and ignores the mode."""

    def __init__(self, rows, cols, margins=True):
        self.rows, self.cols = rows, cols
        self.margins = margins
        self.grid = [[" "] * cols for _ in range(rows)]
        self.r = self.c = 0
        self.top, self.bottom = 0, rows - 1
        self.lrmm = False  # left and right margin mode (DECLRMM)
        self.left, self.right = 0, cols - 1
        self.replies = b""
        self.saved = (0, 0)
        self.pending = b""
        self.wrap_next = False

    # --- what the benchmark reads -------------------------------------------------------------
    def line(self, row):
        return "".join(self.grid[row])

    def text(self):
        return "\n".join(self.line(r) for r in range(self.rows))

    # --- feeding --------------------------------------------------------------------------------
    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                if i + 1 >= n:
                    self.pending = data[i:]
                    return
                nxt = data[i + 1]
                if nxt == 0x5B:  # CSI
                    m = _CSI.match(data, i)
                    if not m:
                        if n - i < 64 and not re.search(rb"[@-~]", data[i + 2:]):
                            self.pending = data[i:]
                            return
                        i += 2
                        continue
                    self._csi(m.group(1), m.group(2), m.group(4), m.group(3))
                    i = m.end()
                elif nxt == 0x5D:  # OSC, up to BEL or ST
                    end = data.find(b"\x07", i)
                    st = data.find(b"\x1b\\", i)
                    ends = [e for e in (end, st) if e >= 0]
                    if not ends:
                        self.pending = data[i:]
                        return
                    e = min(ends)
                    i = e + (1 if e == end else 2)
                elif nxt in b"()*+":  # charset designation
                    if i + 2 >= n:
                        self.pending = data[i:]
                        return
                    i += 3
                elif nxt == ord("7"):
                    self.saved = (self.r, self.c)
                    i += 2
                elif nxt == ord("8"):
                    self.r, self.c = self.saved
                    i += 2
                elif nxt == ord("D"):
                    self._index()
                    i += 2
                elif nxt == ord("E"):
                    self.c = 0
                    self._index()
                    i += 2
                elif nxt == ord("M"):
                    self._reverse_index()
                    i += 2
                elif nxt == ord("c"):
                    self.__init__(self.rows, self.cols)
                    i += 2
                else:
                    i += 2
                continue
            if b < 0x20:
                if b == 0x0A or b == 0x0B or b == 0x0C:
                    self._index()
                elif b == 0x0D:
                    self.c = self.left if self.c >= self.left else 0
                elif b == 0x08:
                    self.c = max(0, self.c - 1)
                elif b == 0x09:
                    self.c = min(self.cols - 1, (self.c // 8 + 1) * 8)
                self.wrap_next = False
                i += 1
                continue
            # One UTF-8 sequence (or a stray byte) is one cell.
            length = 1
            if b >= 0xF0:
                length = 4
            elif b >= 0xE0:
                length = 3
            elif b >= 0xC0:
                length = 2
            if i + length > n:
                self.pending = data[i:]
                return
            ch = data[i:i + length].decode("utf-8", "replace")[:1]
            self._put(ch)
            i += length

    def _put(self, ch):
        if self.wrap_next:
            self.c = 0
            self._index()
            self.wrap_next = False
        self.grid[self.r][self.c] = ch
        if self.c == self.cols - 1:
            self.wrap_next = True
        else:
            self.c += 1

    def _inside(self):
        return self.left <= self.c <= self.right

    def _index(self):
        if self.r == self.bottom and self._inside():
            self._scroll_up(1)
        elif self.r < self.rows - 1 and self.r != self.bottom:
            self.r += 1

    def _reverse_index(self):
        if self.r == self.top and self._inside():
            self._scroll_down(1)
        elif self.r > 0 and self.r != self.top:
            self.r -= 1

    def _scroll_up(self, k, top=None):
        top = self.top if top is None else top
        a, b = self.left, self.right + 1
        k = min(k, self.bottom - top + 1)
        for r in range(top, self.bottom + 1):
            self.grid[r][a:b] = self.grid[r + k][a:b] if r + k <= self.bottom else [" "] * (b - a)

    def _scroll_down(self, k, top=None):
        top = self.top if top is None else top
        a, b = self.left, self.right + 1
        k = min(k, self.bottom - top + 1)
        for r in range(self.bottom, top - 1, -1):
            self.grid[r][a:b] = self.grid[r - k][a:b] if r - k >= top else [" "] * (b - a)

    def _csi(self, private, params, final, intermediates=b""):
        final = chr(final[0])
        if private == b"?":
            modes = [int(p) for p in params.decode().split(";") if p.isdigit()]
            if final == "p" and intermediates == b"$" and modes:  # DECRQM: 1 set, 2 reset
                state = (1 if self.lrmm else 2) if modes[0] == 69 and self.margins else 0
                self.replies += b"\x1b[?%d;%d$y" % (modes[0], state)
            elif final in "hl" and 69 in modes and self.margins:
                self.lrmm = final == "h"
                self.left, self.right = 0, self.cols - 1
            return  # other modes (?25l, ?1049h ...): nothing on the screen changes
        if private:
            return
        nums = [int(p) if p else 0 for p in params.decode().replace(":", ";").split(";")] if params else []

        def arg(k, default=1):
            v = nums[k] if k < len(nums) else 0
            return v if v else default

        self.wrap_next = False
        if final in "Hf":
            self.r = min(self.rows - 1, arg(0) - 1)
            self.c = min(self.cols - 1, arg(1) - 1)
        elif final == "A":
            self.r = max(0, self.r - arg(0))
        elif final in "Be":
            self.r = min(self.rows - 1, self.r + arg(0))
        elif final in "Ca":
            self.c = min(self.cols - 1, self.c + arg(0))
        elif final == "D":
            self.c = max(0, self.c - arg(0))
        elif final == "E":
            self.r, self.c = min(self.rows - 1, self.r + arg(0)), 0
        elif final == "F":
            self.r, self.c = max(0, self.r - arg(0)), 0
        elif final in "G`":
            self.c = min(self.cols - 1, arg(0) - 1)
        elif final == "d":
            self.r = min(self.rows - 1, arg(0) - 1)
        elif final == "J":
            mode = nums[0] if nums else 0
            if mode == 0:
                self.grid[self.r][self.c:] = [" "] * (self.cols - self.c)
                for r in range(self.r + 1, self.rows):
                    self.grid[r] = [" "] * self.cols
            elif mode == 1:
                self.grid[self.r][: self.c + 1] = [" "] * (self.c + 1)
                for r in range(self.r):
                    self.grid[r] = [" "] * self.cols
            else:
                self.grid = [[" "] * self.cols for _ in range(self.rows)]
        elif final == "K":
            mode = nums[0] if nums else 0
            row = self.grid[self.r]
            if mode == 0:
                row[self.c:] = [" "] * (self.cols - self.c)
            elif mode == 1:
                row[: self.c + 1] = [" "] * (self.c + 1)
            else:
                self.grid[self.r] = [" "] * self.cols
        elif final == "X":
            k = min(arg(0), self.cols - self.c)
            self.grid[self.r][self.c:self.c + k] = [" "] * k
        elif final == "@":
            row = self.grid[self.r]
            k = min(arg(0), self.cols - self.c)
            row[self.c:self.c] = [" "] * k
            del row[self.cols:]
        elif final == "P":
            row = self.grid[self.r]
            k = min(arg(0), self.cols - self.c)
            del row[self.c:self.c + k]
            row.extend([" "] * k)
        elif final == "L":
            if self.top <= self.r <= self.bottom:
                self._scroll_down(min(arg(0), self.bottom - self.r + 1), top=self.r)
        elif final == "M":
            if self.top <= self.r <= self.bottom:
                self._scroll_up(min(arg(0), self.bottom - self.r + 1), top=self.r)
        elif final == "S":
            self._scroll_up(arg(0))
        elif final == "T":
            self._scroll_down(arg(0))
        elif final == "r":
            top, bottom = arg(0) - 1, arg(1, self.rows) - 1
            if 0 <= top < bottom < self.rows:
                self.top, self.bottom = top, bottom
            else:
                self.top, self.bottom = 0, self.rows - 1
            self.r = self.c = 0
        elif final == "s" and self.lrmm:  # DECSLRM
            left, right = arg(0) - 1, arg(1, self.cols) - 1
            if 0 <= left < right < self.cols:
                self.left, self.right = left, right
            else:
                self.left, self.right = 0, self.cols - 1
            self.r = self.c = 0
        elif final == "s":
            self.saved = (self.r, self.c)
        elif final == "u":
            self.r, self.c = self.saved
        elif final == "b" and self.c > 0:
            prev = self.grid[self.r][self.c - 1]
            for _ in range(arg(0)):
                self._put(prev)
        # m (colours) and everything else: no change to the characters
