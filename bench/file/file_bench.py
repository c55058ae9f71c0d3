#!/usr/bin/env python3
"""File Screen figures, each side by side with its peer in the same run (see file_bench.sh).

usage: file_bench.py BUILD_DIR DATA_DIR FILE_MIB BIG_MIB RUNS

Every figure is checked before it is printed: a count equals `wc -l`, a page reached shows the
line number asked for over the file's own lines, a search reports found on the right line or not
found, and a peer's screen shows its own line number. A check that fails stops the run."""
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402
from harness import (ROWS, COLS, BenchError, Session, alternate, median, report, run_process,  # noqa: E402
                     run_to_null, solo)

LAST_WORD = "vantrexlastlineword"
UTF8_LAST_WORD = "последнееслово"  # also on the UTF-8 file's last line (make_data.py)
ABSENT = "zqxvantrexabsent"
LIST_ROWS = ROWS - 4  # the File Screen's text rows
TEXT_COLS = COLS - 1  # the last column is the scroll bar
STATUS = ROWS - 2

build, data, file_mib, big_mib, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), \
    int(sys.argv[4]), int(sys.argv[5])
ONLY = sys.argv[6].split(",") if len(sys.argv) > 6 and sys.argv[6] else None  # rows to run
VANTREX = os.path.join(build, "vantrex")
harness.SPAWN = os.path.join(build, "bench_spawn")
TOOL = os.path.join(build, "file_bench_tool")
MAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_data.py")


# --- data ------------------------------------------------------------------------------------------
def data_file(name, mib, ending="lf"):
    path = os.path.join(data, f"{name}-{mib}m-{ending}.txt")
    if not os.path.exists(path):
        subprocess.run([sys.executable, MAKE, path + ".part", str(mib), ending], check=True)
        os.rename(path + ".part", path)
    return path


def warm(path):
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)


def evict(path):
    """The file's pages out of the page cache (POSIX_FADV_DONTNEED on its clean pages), so that
    the next read of it comes from the disk: a cold cache for this file alone, without root and
    without the rest of the machine's cache dropped."""
    # Pages a process mapped are let go a little after it ends (the system frees its mappings
    # after its parent has seen it end): the advice is given again until the pages are out.
    for _ in range(50):
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)
        if cached_bytes(path) * 100 < os.path.getsize(path):
            return
        time.sleep(0.02)
    raise BenchError(f"{path} stays in the page cache: no cold figure can be taken")


def cached_bytes(path):
    """The bytes of the file the page cache holds, by fincore (util-linux); 0 without it."""
    try:
        out = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES", path],
                             capture_output=True, text=True, check=True).stdout
        return int(out.split()[0])
    except (OSError, subprocess.CalledProcessError, ValueError, IndexError):
        return 0


def cold_rows(path, mib):
    """The count and the absent word from a cold cache: the file evicted before each run, ours
    and the peer's alike (cat >/dev/null, rg -c)."""
    total = wc_l(path)

    def cold(argv, to_null=False):
        evict(path)
        return run_to_null(argv)[0] if to_null else run_process(argv)[0]
    evict(path)
    got = run_process([TOOL, "count", path])[2].decode().split()
    if int(got[1]) != total:
        raise BenchError(f"cold count: ours {got[1]}, wc -l {total}")
    a, b = alternate(max(runs, 3), lambda: cold([TOOL, "count", path]),
                     lambda: cold(["cat", path], True), budget=120)
    report(f"line count, cold cache ({mib} MiB)", a, b, "cat >/dev/null",
           note="both evicted first (fadvise DONTNEED); goal 1.05")
    peer = ["rg", "-c"] if RG else ["grep", "-c"]
    evict(path)
    out = run_process([TOOL, "search", path, ABSENT, "S"])[2].decode().split()
    if out[0] != "absent":
        raise BenchError(f"cold search: {' '.join(out)}")
    a, b = alternate(max(runs, 3), lambda: cold([TOOL, "search", path, ABSENT, "S"]),
                     lambda: cold(peer + [ABSENT, path]), budget=120)
    report(f"absent word, cold cache ({mib} MiB)", a, b, " ".join(peer),
           note="ours: count then search, the whole process; both evicted first")
    # As a user meets it: the search typed while the count of the file just opened still runs.
    evict(path)
    out = run_process([TOOL, "search", path, ABSENT, "SN"])[2].decode().split()
    if out[0] != "absent":
        raise BenchError(f"cold search at once: {' '.join(out)}")
    a, b = alternate(max(runs, 3), lambda: cold([TOOL, "search", path, ABSENT, "SN"]),
                     lambda: cold(["cat", path], True), budget=120)
    report(f"absent word at once, cold cache ({mib} MiB)", a, b, "cat >/dev/null",
           note="ours: the search during the count, the whole process; goal 1.05")
    warm(path)


_wc = {}


def wc_l(path):
    if path not in _wc:
        _wc[path] = int(subprocess.run(["wc", "-l", path], capture_output=True, check=True,
                                       text=True).stdout.split()[0])
    return _wc[path]


def lines_at(path, first, count):
    """The texts of lines first .. first + count - 1 (numbered from 1), line ends taken off."""
    with open(path, "rb") as f:
        line, block, offset = 1, 1 << 24, 0
        while True:
            chunk = f.read(block)
            if not chunk:
                return []
            n = chunk.count(b"\n")
            if line + n >= first:
                break
            line += n
            offset += len(chunk)
        pos = 0
        while line < first:
            pos = chunk.index(b"\n", pos) + 1
            line += 1
        f.seek(offset + pos)
        out = []
        for _ in range(count):
            raw = f.readline()
            if not raw:
                break
            out.append(raw.rstrip(b"\r\n").decode("latin-1"))
        return out


# --- what the screens must show ----------------------------------------------------------------------
def ours_status(screen):
    """(top line, digits after "of" or None while the count runs) of the status line."""
    m = re.match(r"\s*(\d+)(?: of (\d+))?", screen.line(STATUS))
    return (int(m.group(1)), m.group(2)) if m else (None, None)


def shows(screen, top, total):
    """The status line shows top of total. A count of more digits than its field holds runs on
    into the column number after it ("4847882 of 48479021"), so the digits need only begin with
    the count."""
    line, count = ours_status(screen)
    return line == top and count is not None and count.startswith(str(total))


def ours_page(path, top, total):
    """The File Screen shows line `top` at the top, the count `total`, and the file's own lines."""
    want = [t[:TEXT_COLS] for t in lines_at(path, top, LIST_ROWS)]

    def ok(screen):
        if not shows(screen, top, total):
            return False
        return all(screen.line(2 + i)[:TEXT_COLS].rstrip() == t.rstrip() for i, t in enumerate(want))
    return ok


def wrapped(texts, width=COLS):
    rows = []
    for t in texts:
        rows.extend([t[k:k + width] for k in range(0, len(t), width)] or [""])
    return rows


def less_page(path, top, rows=4, skip=0):
    """Plain less shows line `top` on its first row, long lines wrapped; with skip, the screen
    row that many rows below it (less pages by screen rows)."""
    want = wrapped(lines_at(path, top, skip + rows))[skip:skip + rows]
    return lambda screen: all(screen.line(i).rstrip() == t.rstrip() for i, t in enumerate(want))


def less_numbered_row(number, text):
    """less -N: some row shows `number` with the start of the line's own text."""
    def ok(screen):
        for r in range(ROWS - 1):
            m = re.match(r"^( *)(\d+) (.*)$", screen.line(r))
            if m and int(m.group(2)) == number:
                width = COLS - len(m.group(1)) - len(m.group(2)) - 1
                if m.group(3).rstrip() == text[:width].rstrip():
                    return True
        return False
    return ok


def ours_first_screen(screen):
    return "F10=Bye" in screen.line(1) and ours_status(screen)[0] == 1


def less_opened(screen):
    return screen.line(ROWS - 1).strip() != ""


# --- rows --------------------------------------------------------------------------------------------
def tool(*args):
    return run_process([TOOL, *args])[2].decode()


def count_rows(path):
    total = wc_l(path)
    got = tool("count", path).split()
    if int(got[1]) != total:
        raise BenchError(f"count of {path}: ours {got[1]}, wc -l {total}")
    read = tool("read", path).split()
    if int(read[1]) != os.path.getsize(path):
        raise BenchError(f"read of {path}: {read[1]} bytes of {os.path.getsize(path)}")
    name = os.path.basename(path)
    ours = lambda: run_process([TOOL, "count", path])[0]  # noqa: E731
    n = max(runs, 11)  # cheap runs, and the ratios are near 1: more of them
    a, b = alternate(n, ours, lambda: run_process(["wc", "-l", path])[0])
    report(f"line count {name}", a, b, "wc -l", note=f"{total} lines, both")
    a, b = alternate(n, ours, lambda: run_to_null(["cat", path])[0])
    report(f"line count {name}", a, b, "cat >/dev/null", note="goal 1.15")
    a, b = alternate(n, ours, lambda: run_process([TOOL, "read", path])[0])
    report(f"line count {name}", a, b, "our reads alone", note="goal 1.15; both at the count's low priority")


def end_row(path):
    total = wc_l(path)
    top = total - (LIST_ROWS - 1)
    last = lines_at(path, total, 1)[0]
    page = ours_page(path, top, total)

    def ours():
        s = Session([VANTREX, "-P0", path])
        s.wait_for(ours_first_screen, "the first screen")
        s.send(b"\x1b[F")
        t = s.wait_for(page, f"line {top} of {total} after End")
        s.close()
        return t

    def theirs():
        s = Session(["less", "-N", "+G", path])
        t = s.wait_for(less_numbered_row(total, last), f"less's line number {total}")
        s.close(b"q")
        return t
    a, b = alternate(runs, ours, theirs, budget=120)
    report(f"End, line number, from start ({file_mib} MiB)", a, b, "less -N +G",
           note=f"top {top} of {total} checked")
    steps = []
    for _ in range(runs):
        out = tool("end", path).split()
        if int(out[2]) != top:
            raise BenchError(f"End step: top line {out[2]}, expected {top}")
        steps.append(float(out[4]))
    solo("End step alone, count done (in-process)", steps)


def goto_row(path, mib):
    total = wc_l(path)
    mid = total // 2
    text = lines_at(path, mid, 1)[0]
    page = ours_page(path, mid, total)
    peaks = []

    def ours():
        s = Session([VANTREX, "-P0", path])
        s.wait_for(lambda sc: shows(sc, 1, total), "the finished count")
        s.send(b"G")
        s.wait_for(lambda sc: "Go to line number>" in sc.text(), "the go-to prompt")
        s.type_text(str(mid), "Go to line number> ")
        t0 = s.send(b"\r")
        t = s.wait_for(page, f"line {mid} of {total}") - (t0 - s.start)
        s.close()
        peaks.append(s.peak_kib())
        return t

    less_peaks = []

    def theirs():
        s = Session(["less", "-N", path])
        s.wait_for(less_opened, "less's first screen")
        t0 = s.send(f"{mid}g".encode())
        t = s.wait_for(less_numbered_row(mid, text), f"less's line {mid}", timeout=300) - (t0 - s.start)
        s.close(b"q")
        less_peaks.append(s.peak_kib())
        return t
    a, b = alternate(runs, ours, theirs, budget=150)
    report(f"G to the middle of {mib} MiB, key to page", a, b, "less -N, Ng",
           note=f"line {mid} checked; ours after the count")
    report(f"peak memory, G in {mib} MiB", peaks[1:], less_peaks[1:], "less -N", unit="KiB",
           note="goal 16 MiB")
    steps = []
    for _ in range(runs):
        out = tool("goto", path, str(mid)).split()
        if int(out[2]) != mid:
            raise BenchError(f"G step: top line {out[2]}, expected {mid}")
        steps.append(float(out[4]))
    solo("G step alone, count done (in-process)", steps, note="goal 5 ms")


def search_rows(path, mib):
    total = wc_l(path)
    for word, line in ((ABSENT, None), (LAST_WORD, total)):
        for sensitive in (True, False):
            peer = ["rg", "-c"] if RG else ["grep", "-c"]
            if not sensitive:
                peer.append("-i")
            peer_name = " ".join(peer)
            want = "0" if line is None else "1"
            got = run_process(peer + [word, path])[2].decode().strip() or "0"
            if got != want:
                raise BenchError(f"{peer_name} {word}: {got}, expected {want}")
            args = ["search", path, word] + (["S"] if sensitive else [])
            out = tool(*args).split()
            if (out[0] == "found") != (line is not None) or int(out[2]) != (line or 1):
                raise BenchError(f"search {word}: {' '.join(out)}")
            what = "absent word" if line is None else "word on last line"
            case = "case-sensitive" if sensitive else "any case"
            a, b = alternate(runs, lambda: float(tool(*args).split()[6]),
                             lambda: run_process(peer + [word, path])[0])
            report(f"{what}, {case}, step ({mib} MiB)", a, b, peer_name,
                   note="ours in-process, count done")

            message = "NOT found" if line is None else "found"
            expect_top = line or 1
            key = b"/" if sensitive else b"\\"

            def ours(key=key, word=word, message=message, expect_top=expect_top,
                     sensitive=sensitive):
                s = Session([VANTREX, "-P0", path])
                s.wait_for(lambda sc: shows(sc, 1, total), "the finished count")
                s.send(key)
                s.wait_for(lambda sc: "search>" in sc.text(), "the search prompt")
                s.type_text(word if sensitive else word.upper(), "search> ")
                t0 = s.send(b"\r")
                t = s.wait_for(lambda sc: f'" {message}' in sc.text() and
                               ours_status(sc)[0] == expect_top,
                               f"{message} at line {expect_top}") - (t0 - s.start)
                s.close(b"\r\x1b[21~")
                return t
            a, b = alternate(runs, ours, lambda: run_process(peer + [word, path])[0], budget=60)
            report(f"{what}, {case}, Enter to result", a, b, peer_name,
                   note="ours in a pty, count done")


def regex_rows(path, mib):
    """An absent expression with a literal part: the literal is scanned for, RE2 runs on the
    lines that hold it. Against grep -cE and rg -c; the step in-process and Enter to result."""
    pattern = "ERROR.*timeout"
    total = wc_l(path)
    for sensitive in (True, False):
        peers = [["grep", "-cE"]] + ([["rg", "-c"]] if RG else [])
        peers = [p + ([] if sensitive else ["-i"]) + [pattern, path] for p in peers]
        for peer in peers:
            got = run_process(peer)[2].decode().strip() or "0"
            if got != "0":
                raise BenchError(f"{' '.join(peer[:-1])}: {got}, expected 0")
        args = ["search", path, pattern, "SR" if sensitive else "R"]
        out = tool(*args).split()
        if out[0] != "absent":
            raise BenchError(f"regex search {pattern}: {' '.join(out)}")
        case = "case-sensitive" if sensitive else "any case"
        for peer in peers:
            a, b = alternate(runs, lambda: float(tool(*args).split()[6]),
                             lambda peer=peer: run_process(peer)[0])
            report(f"absent {pattern}, {case}, step ({mib} MiB)", a, b, " ".join(peer[:-2]),
                   note="ours in-process, count done")
        key = b"/" if sensitive else b"\\"

        def ours(key=key, sensitive=sensitive):
            s = Session([VANTREX, "-P0", path])
            s.wait_for(lambda sc: shows(sc, 1, total), "the finished count")
            s.send(b"\x1br")  # Alt+R: regular expressions
            s.wait_for(lambda sc: re.search(r"Opts:\S*R", sc.line(0)), "the R option")
            s.send(key)
            s.wait_for(lambda sc: "search>" in sc.text(), "the search prompt")
            s.type_text(pattern if sensitive else pattern.upper(), "search> ")
            t0 = s.send(b"\r")
            t = s.wait_for(lambda sc: '" NOT found' in sc.text() and ours_status(sc)[0] == 1,
                           "NOT found at line 1") - (t0 - s.start)
            s.close(b"\r\x1b[21~")
            return t
        peer = peers[-1]
        a, b = alternate(runs, ours, lambda: run_process(peer)[0], budget=60)
        report(f"absent {pattern}, {case}, Enter to result", a, b, " ".join(peer[:-2]),
               note="ours in a pty, count done")


def cores_rows(path, mib):
    """The count, the absent word in both cases, the word on the last line and the absent
    expression in both cases, on one processor, on two (taskset, both sides alike) and on all of
    them: the lead per core, not bought with cores."""
    total = wc_l(path)
    pattern = "ERROR.*timeout"
    peer = ["rg", "-c"] if RG else ["grep", "-c"]
    regex_peer = ["rg", "-c"] if RG else ["grep", "-cE"]
    for cpus in ("0", "0,1", None):
        pin = ["taskset", "-c", cpus] if cpus else []
        n = len(cpus.split(",")) if cpus else os.cpu_count()
        where = f"{n} core{'s' if n > 1 else ''}" if cpus else f"all {n} cores"
        note = "both under taskset" if cpus else "both unrestricted"
        got = run_process(pin + [TOOL, "count", path])[2].decode().split()
        if int(got[1]) != total:
            raise BenchError(f"count on {where}: ours {got[1]}, wc -l {total}")
        a, b = alternate(max(runs, 5), lambda: run_process(pin + [TOOL, "count", path])[0],
                         lambda: run_process(pin + ["wc", "-l", path])[0])
        report(f"line count, {where} ({mib} MiB)", a, b, "wc -l", note=f"{total} lines")
        for what, word, flags, theirs, line in (
                ("absent word", ABSENT, "S", peer, None),
                ("absent word, any case", ABSENT, "", peer + ["-i"], None),
                ("word on last line", LAST_WORD, "S", peer, total),
                (f"absent {pattern}", pattern, "SR", regex_peer, None),
                (f"absent {pattern}, any case", pattern, "R", regex_peer + ["-i"], None)):
            args = pin + [TOOL, "search", path, word] + ([flags] if flags else [])
            out = run_process(args)[2].decode().split()
            if (out[0] == "found") != (line is not None) or int(out[2]) != (line or 1):
                raise BenchError(f"{what} on {where}: {' '.join(out)}")
            argv = pin + theirs + [word, path]
            if (run_process(argv)[2].decode().strip() or "0") != ("1" if line else "0"):
                raise BenchError(f"{' '.join(theirs)} {word}: {'not found' if line else 'found'}")
            a, b = alternate(runs, lambda args=args: float(run_process(args)[2].decode().split()[6]),
                             lambda argv=argv: run_process(argv)[0])
            report(f"{what}, step, {where} ({mib} MiB)", a, b, " ".join(theirs), note=note)


def log_regex_rows(path, mib):
    """An absent expression whose literal is on every line of a log: RE2 runs on each line once,
    forward (F2) and backward (Shift+F3 from the end)."""
    pattern = "code [0-9]{4}"
    for sensitive in (True, False):
        peer = ["grep", "-cE"] + ([] if sensitive else ["-i"]) + [pattern, path]
        got = run_process(peer)[2].decode().strip() or "0"
        if got != "0":
            raise BenchError(f"{' '.join(peer[:-1])}: {got}, expected 0")
        for backward in (False, True):
            flags = ("S" if sensitive else "") + "R" + ("B" if backward else "")
            args = ["search", path, pattern, flags]
            out = tool(*args).split()
            if out[0] != "absent":
                raise BenchError(f"regex search {pattern} {flags}: {' '.join(out)}")
            a, b = alternate(runs, lambda: float(tool(*args).split()[6]),
                             lambda: run_process(peer)[0])
            case = "case-sensitive" if sensitive else "any case"
            way = "backward" if backward else "forward"
            report(f"log, absent {pattern}, {case}, {way} ({mib} MiB)", a, b,
                   " ".join(peer[:-2]), note="ours in-process, count done")


def fold_rows(path, mib):
    """The UTF-8 text mode's case-insensitive search in UTF-8 text (accented Latin, Cyrillic,
    Greek and ASCII words): absent words, and one only on the last line, typed in the other
    case. The peer is grep -ci in a UTF-8 locale."""
    warm(path)
    total = wc_l(path)
    # KSKS: every letter has a three-byte form (KELVIN SIGN, LONG S), so no run of one length.
    for word, line in (("ÉCHÉANCE", None), ("ОТСУТСТВУЕТ", None), ("KSKS", None),
                       (UTF8_LAST_WORD.upper(), total)):
        peer = ["grep", "-ci", word, path]
        saved = os.environ.get("LC_ALL")
        os.environ["LC_ALL"] = "C.UTF-8"
        try:
            want = "0" if line is None else "1"
            got = run_process(peer)[2].decode().strip() or "0"
            if got != want:
                raise BenchError(f"grep -ci {word}: {got}, expected {want}")
            args = ["search", path, word, "U"]
            out = tool(*args).split()
            if (out[0] == "found") != (line is not None) or int(out[2]) != (line or 1):
                raise BenchError(f"search {word}: {' '.join(out)}")
            a, b = alternate(runs, lambda: float(tool(*args).split()[6]),
                             lambda: run_process(peer)[0])
        finally:
            if saved is None:
                del os.environ["LC_ALL"]
            else:
                os.environ["LC_ALL"] = saved
        what = f"absent {word}" if line is None else f"{word} on last line"
        report(f"UTF-8 {what}, any case ({mib} MiB)", a, b, "grep -ci (UTF-8)",
               note="ours in-process, UTF-8 mode, count done")
        if word == "KSKS":
            continue
        message = "NOT found" if line is None else "found"
        expect_top = line or 1

        def ours(word=word, message=message, expect_top=expect_top):
            # The session's locale is UTF-8 and the file opens in the UTF-8 mode (option U).
            s = Session([VANTREX, "-P0", path])
            s.wait_for(lambda sc: shows(sc, 1, total) and re.search(r"Opts:\w*U", sc.line(0)),
                       "the finished count in the UTF-8 mode")
            s.send(b"\\")
            s.wait_for(lambda sc: "search>" in sc.text(), "the search prompt")
            s.type_text(word, "search> ")
            t0 = s.send(b"\r")
            t = s.wait_for(lambda sc: f'" {message}' in sc.text() and
                           ours_status(sc)[0] == expect_top,
                           f"{message} at line {expect_top}") - (t0 - s.start)
            s.close(b"\r\x1b[21~")
            return t
        os.environ["LC_ALL"] = "C.UTF-8"
        try:
            a, b = alternate(runs, ours, lambda: run_process(peer)[0], budget=60)
        finally:
            if saved is None:
                del os.environ["LC_ALL"]
            else:
                os.environ["LC_ALL"] = saved
        report(f"UTF-8 {what}, any case, Enter to result", a, b, "grep -ci (UTF-8)",
               note="ours in a pty, count done")


def bytes_rows(path):
    for margins in (True, False):
        bytes_row(path, margins)


def bytes_row(path, margins):
    """The byte figures on a terminal that has left and right margins (the emulator answers the
    program's question about them as xterm does) and on one without (as tmux and the Linux
    console: the question goes unanswered as unknown)."""
    total = wc_l(path)
    ours_first, less_first, ours_line, less_line, ours_page_b, less_page_b = [], [], [], [], [], []
    ours_wheel, ours_three = [], []
    ours_next, less_next = [], []
    for _ in range(max(3, runs)):
        s = Session([VANTREX, "-P0", path], margins=margins)
        s.wait_for(ours_page(path, 1, total), "the first page")
        s.settle()
        ours_first.append(s.received)
        s.send(b"\x1b[B")
        s.wait_for(ours_page(path, 2, total), "line 2 after Down")
        s.settle()
        ours_line.append(s.bytes_since_send())
        s.send(b"\x1b[B")
        s.wait_for(ours_page(path, 3, total), "line 3 after Down")
        s.settle()
        ours_next.append(s.bytes_since_send())
        s.send(b"\x1b[6~")
        s.wait_for(ours_page(path, 3 + LIST_ROWS, total), f"line {3 + LIST_ROWS} after PgDn")
        s.settle()
        ours_page_b.append(s.bytes_since_send())
        # A wheel notch (an SGR report from the middle of the text) against three Downs.
        top = 3 + LIST_ROWS
        s.send(b"\x1b[<65;10;10M")
        s.wait_for(ours_page(path, top + 3, total), f"line {top + 3} after a wheel notch")
        s.settle()
        ours_wheel.append(s.bytes_since_send())
        three = 0
        for step in range(1, 4):
            s.send(b"\x1b[B")
            s.wait_for(ours_page(path, top + 3 + step, total), f"line {top + 3 + step} after Down")
            s.settle()
            three += s.bytes_since_send()
        ours_three.append(three)
        s.close()

        s = Session(["less", path], margins=margins)
        s.wait_for(less_page(path, 1), "less's first page")
        s.settle()
        less_first.append(s.received)
        s.send(b"j")
        s.wait_for(less_page(path, 2), "less at line 2")
        s.settle()
        less_line.append(s.bytes_since_send())
        s.send(b"j")
        s.wait_for(less_page(path, 3), "less at line 3")
        s.settle()
        less_next.append(s.bytes_since_send())
        s.send(b" ")
        s.wait_for(less_page(path, 3, skip=ROWS - 1), f"less {ROWS - 1} rows below line 3")
        s.settle()
        less_page_b.append(s.bytes_since_send())
        s.close(b"q")
    kind = "margins" if margins else "no margins"
    report(f"first screen, bytes written ({kind})", ours_first, less_first, "less", unit="bytes")
    report(f"one-line scroll, bytes written ({kind})", ours_line, less_line, "less (j)",
           unit="bytes", note="goal 2; the first: the region (and margins) set")
    report(f"next one-line scroll, bytes written ({kind})", ours_next, less_next, "less (j)",
           unit="bytes", note="the region (and margins) kept")
    report(f"page down, bytes written ({kind})", ours_page_b, less_page_b, "less (space)",
           unit="bytes", note=f"goal 1; ours {LIST_ROWS} lines, less {ROWS - 1} rows; {COLS} x {ROWS}")
    ratio = report(f"wheel notch, bytes written ({kind})", ours_wheel, ours_three,
                   "ours (3 x Down)", unit="bytes", note="goal: ratio at most 1")
    if ratio > 1:
        raise BenchError(f"a wheel notch wrote more than three one-line scrolls: {ratio:.3f}")


def small_row(path):
    total = wc_l(path)
    mine = ours_page(path, 1, total)
    theirs_page = less_page(path, 1)
    name = os.path.basename(path)

    def ours():
        s = Session([VANTREX, "-P0", path])
        t = s.wait_for(lambda sc: mine(sc) and "F10=Bye" in sc.line(1), "the first screen")
        s.close()
        return t

    def theirs():
        s = Session(["less", path])
        t = s.wait_for(lambda sc: theirs_page(sc) and name in sc.line(ROWS - 1), "less's first screen")
        s.close(b"q")
        return t
    # Cheap runs whose difference is a fraction of the pseudo-terminal's own start: many pairs.
    a, b = alternate(max(runs, 40), ours, theirs)
    report(f"open a small file ({total} lines), first screen", a, b, "less", note="goal 1")


def memory_row(path, mib):
    out = tool("tour", path, ABSENT)
    m = re.search(r"lines (\d+) end top (\d+) middle (\d+) peak KiB (\d+) own KiB (\d+)", out)
    total = wc_l(path)
    if not m or [int(x) for x in m.groups()[:3]] != [total, total - (LIST_ROWS - 1), total // 2]:
        raise BenchError(f"tour: {out}")
    # The search maps the file: its cached pages count in the resident peak while mapped, but
    # they are the system's cache, not memory of the program's own (RssAnon, sampled each ms).
    print(f"{'peak memory, tour of ' + str(mib) + ' MiB':<40} ours {int(m.group(5)) / 1024:8.1f} MiB"
          f"  (count, End, search through all, G middle; in-process; its own memory, RssAnon)"
          f"  goal 16 MiB; resident with the mapped file {int(m.group(4)) / 1024:.1f} MiB",
          flush=True)


RG = subprocess.run(["sh", "-c", "command -v rg"], capture_output=True).returncode == 0
if __name__ == "__main__":
    os.makedirs(data, exist_ok=True)
    lf = data_file("text", file_mib)
    crlf = data_file("text", file_mib, "crlf")
    big = data_file("text", big_mib)
    small = os.path.join(data, "small.txt")
    if not os.path.exists(small):
        with open(small, "w") as f:
            f.write("\n".join(lines_at(lf, 1, 200)) + "\n")
    for p in (lf, crlf, big):
        warm(p)
    print(f"File Screen: {file_mib} MiB text (LF and CR LF), {big_mib} MiB text; medians of up to "
          f"{runs} runs after a warm-up, run in turn with the peer; ratio = median of ours/peer "
          f"pair by pair")
    if not RG:
        print("note: rg not found; the search peer is grep -c")
    started = time.time()
    rows = {
        "count": lambda: [count_rows(p) for p in (lf, crlf) + ((big,) if big != lf else ())],
        "end": lambda: end_row(lf),
        "goto": lambda: goto_row(big, big_mib),
        "search": lambda: search_rows(lf, file_mib),
        "regex": lambda: regex_rows(lf, file_mib),
        "cores": lambda: [cores_rows(p, m)
                          for p, m in ((lf, file_mib), (big, big_mib))[:1 + (big != lf)]],
        "cold": lambda: cold_rows(lf, file_mib),
        "logregex": lambda: log_regex_rows(data_file("log", file_mib, "log"), file_mib),
        "fold": lambda: fold_rows(data_file("text", file_mib, "utf8"), file_mib),
        "bytes": lambda: bytes_rows(lf),
        "small": lambda: small_row(small),
        "memory": lambda: memory_row(big, big_mib),
    }
    failed = []
    for name, run in rows.items():
        if ONLY is None or name in ONLY:
            try:
                run()
            except BenchError as e:  # the row's figures would not be of the work they name
                failed.append(name)
                print(f"FAILED {name}: {str(e)[:3000]}", flush=True)
    if Session.lost_keys:
        print(f"note: the program lost {Session.lost_keys} typed keys; each was typed again, "
              f"and no figure is timed across one")
    print(f"File Screen figures took {time.time() - started:.0f} s"
          f"{'; failed: ' + ', '.join(failed) if failed else ''}")
    sys.exit(1 if failed else 0)
