#!/usr/bin/env python3
"""Directory Screen figures, side by side with their peers in the same run (see dir_bench.sh).

usage: dir_bench.py BUILD_DIR DATA_DIR RUNS SIZE [SIZE ...]

For each size, a directory of that many files (varied names, extensions and sizes, sparse so the
disk holds next to nothing), made once. Figures:
  first screen   start of vantrex to its first full Directory Screen, and its peak memory,
                 against `ls -l DIR > /dev/null`
  PgDn           the key to the next page on the screen, in each size; the goal is the same
                 cost at every size, so the last row sets the largest against the smallest
  light bar      bytes written to the terminal for one Down from the first entry; checked by
                 Enter then viewing the second entry (ONLY=bytes: this figure alone)
Each screen is checked before its time counts: the page number asked for, the page's names
those of the directory, and (first screen) the page count that the entries need."""
import math
import os
import random
import re
import shutil
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402
from harness import (ROWS, BenchError, Session, alternate, median, report, run_to_null,  # noqa: E402
                     solo)

build, data, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
sizes = [int(s) for s in sys.argv[4:]]
VANTREX = os.path.join(build, "vantrex")
harness.SPAWN = os.path.join(build, "bench_spawn")
STATUS = ROWS - 2
PER_PAGE = ROWS - 4  # one column of entries in the long (IFS) view


def make_directory(count):
    path = os.path.join(data, f"dir-{count}")
    done = path + ".complete"
    if os.path.exists(done):
        return path
    if os.path.exists(path):
        shutil.rmtree(path)
    os.makedirs(path)
    rng = random.Random(count)
    words = ["alpha", "beta", "Report", "notes", "IMG", "data", "backup", "Final", "draft", "x",
             "archive_of_the_year", "readme", "src", "Test", "zeta"]
    exts = ["", ".txt", ".c", ".H", ".jpg", ".tar.gz", ".log", ".doc", ".cpp", ".Md", ".bin"]
    sizes_ = [0, 1, 100, 4096, 65536, 10**6, 10**8, 5 * 10**9]
    made, serial = 0, 0
    while made < count:
        serial += 1
        name = f"{rng.choice(words)}{serial}{rng.choice(exts)}"
        fd = os.open(os.path.join(path, name), os.O_CREAT | os.O_WRONLY | os.O_EXCL, 0o644)
        size = rng.choice(sizes_)
        if size:
            os.ftruncate(fd, size)
        os.close(fd)
        made += 1
    open(done, "w").close()
    return path


def page_of(screen):
    m = re.search(r"Page: (\d+) of (\d+)", screen.line(STATUS))
    return (int(m.group(1)), int(m.group(2))) if m else (None, None)


def names_on_page(screen):
    out = []
    for r in range(2, 2 + PER_PAGE):
        line = screen.line(r)
        if any(c in line for c in "\u2502\u250c\u2514"):  # a message box over the list
            continue
        parts = line.split()
        if parts:
            out.append(parts[-1].lstrip("\u2191"))
    return out


def marked_names(screen):
    """The names of the rows that show a mark (the check cell before the name)."""
    out = []
    for r in range(2, 2 + PER_PAGE):
        parts = screen.line(r).split()
        if "\u221a" in parts[:-1]:
            out.append(parts[-1].lstrip("\u2191"))
    return out


def first_in_listing(names, letter):
    """The first name from letter on in the listing's default order (kind, then the base name and
    the extension folded, then the bytes): where locate mode lands from the first entry."""
    def order(name):
        dot = name.rfind(".")
        base, ext = (name[:dot], name[dot + 1:]) if dot > 0 else (name, "")
        return base.lower(), ext.lower(), name.encode()
    return min((n for n in names if n[:1].lower() == letter), key=order)


LIMIT = re.compile(r"only the first (\d+) entries are listed")


def listed(screen, count):
    """The entries the listing holds: all, or as many as its message about its limit says."""
    m = LIMIT.search(screen.text())
    return int(m.group(1)) if m else count


def page_ok(names, count, number):
    """Page `number` is shown, the page count fits the entries listed, and every name on it that
    is not '..' or a drive is one of the directory's."""
    def ok(screen):
        n = listed(screen, count) if number == 1 else count
        least, most = math.ceil((n + 1) / PER_PAGE), math.ceil((n + 1 + 26) / PER_PAGE)
        page, pages = page_of(screen)
        if page != number or not pages or not least <= pages <= most:
            return False
        shown = [n for n in names_on_page(screen) if n != ".." and not re.fullmatch(r"[A-Za-z]:", n)]
        return bool(shown) and all(n in names for n in shown)
    return ok


def main():
    print(f"Directory Screen: directories of {', '.join(f'{n:,}' for n in sizes)} files; medians "
          f"of up to {runs} runs, in turn with the peer; ratio = median of ours/peer pair by pair")
    if shutil.which("mc"):
        print("note: mc is installed but not driven here; ls -l is the peer")
    print("note: PgDn has no peer here but our own smallest directory")
    pgdn, failed = {}, []
    only_bytes = os.environ.get("ONLY", "") == "bytes"
    for count in sizes:
        try:
            if not only_bytes:
                measure(count, pgdn)
            lightbar_bytes(count)
        except BenchError as e:  # the figures would not be of the work they name
            failed.append(count)
            print(f"FAILED {count:,} entries: {str(e)[:3000]}", flush=True)
    sizes_ok = [n for n in sizes if n in pgdn]
    if len(sizes_ok) > 1:
        small, large = sizes_ok[0], sizes_ok[-1]
        ratio = median(pgdn[large]) / median(pgdn[small])
        print(f"PgDn, {large:,} against {small:,} entries: ratio of medians {ratio:.2f}  "
              f"(goal 1: the same cost at every size)", flush=True)
    sys.exit(1 if failed else 0)


def measure(count, pgdn):
    t0 = time.time()
    path = make_directory(count)
    names = set(os.listdir(path))
    first = page_ok(names, count, 1)
    peaks, ls_peaks, sessions, limited = [], [], [], []
    ends, far, misses = [], [], []

    def end_and_locate(s, names, shown, pages):
        """End to the last page; then from the first, in locate mode, a key that finds the first
        name starting with z far down the list, and one that finds nothing (the limit beep: its
        bell ends the key's time). Then, out of locate mode, Space marks the entry under the
        light bar, which must be that first z name: the far key went to it and the other left it."""
        raw = bytearray()
        feed = s.screen.feed
        s.screen.feed = lambda data: (raw.extend(data), feed(data))
        s.settle(0.05)
        t0 = s.send(b"\x1b[F")
        ends.append(s.wait_for(lambda sc: page_of(sc) == (pages, pages), "the last page")
                    - (t0 - s.start))
        s.send(b"\x1b[H")
        s.wait_for(page_ok(names, shown, 1), "the first page again")
        s.send(b"\x1bOQ")  # F2
        s.wait_for(lambda sc: "LocEnd" in sc.text(), "locate mode")
        s.settle(0.05)
        t0 = s.send(b"z")
        far.append(s.wait_for(lambda sc: page_of(sc)[0] not in (None, 1) and any(
            n.lower().startswith("z") for n in names_on_page(sc)), "a page of names from z")
            - (t0 - s.start))
        s.settle(0.05)
        mark = len(raw)
        t0 = s.send(b"~")
        misses.append(s.wait_for(lambda sc: b"\x07" in raw[mark:], "the beep of no name found")
                      - (t0 - s.start))
        s.wait_for(lambda sc: "z<" in sc.line(1), "the string taken back to z")
        s.send(b"\x1bOQ")  # F2 again: out of locate mode, where F10 ends the program
        s.wait_for(lambda sc: "LocEnd" not in sc.text(), "locate mode left")
        want = first_in_listing(names, "z")
        s.send(b" \x1b[A")  # Space moves on to the next entry (perhaps a page on): Up, back
        s.wait_for(lambda sc: marked_names(sc) == [want], f"{want} marked under the light bar")

    def ours():
        s = Session([VANTREX, "-P0", path])
        t = s.wait_for(first, "the first page", timeout=300)
        pages = page_of(s.screen)[1]
        shown = listed(s.screen, count)
        limited.append(shown)
        if shown != count:  # the message about the limit waits for a key
            s.settle(0.05)
            s.send(b"\x1b")
            s.wait_for(lambda sc: not LIMIT.search(sc.text()), "the message taken away")
        times = []
        for k in range(2, min(pages, 9) + 1):
            s.settle(0.05)  # for the next key only; its own time starts when it is sent
            t0 = s.send(b"\x1b[6~")
            times.append(s.wait_for(page_ok(names, shown, k), f"page {k}") - (t0 - s.start))
        end_and_locate(s, names, shown, pages)
        s.close()
        sessions.append(times)
        peaks.append(s.peak_kib())
        return t

    def ls():
        seconds, peak = run_to_null(["ls", "-l", path])
        ls_peaks.append(peak)
        return seconds
    a, b = alternate(runs, ours, ls, budget=120)
    peaks, ls_peaks = peaks[1:], ls_peaks[1:]  # the warm-up pair's are left out
    short = min(limited)
    report(f"{count:,} entries, first screen", a, b, "ls -l >/dev/null",
           note="goal 0.25" + (f"; ours listed only {short:,} (its limit)" if short < count else ""))
    report(f"{count:,} entries, peak memory", peaks, ls_peaks, "ls -l", unit="KiB",
           note="goal 150 MB at 1M")
    keys = [t for times in sessions[1:] for t in times]  # not the warm-up's
    pgdn[count] = keys
    solo(f"{count:,} entries, PgDn key to page", keys)
    solo(f"{count:,} entries, End key to the last page", ends[1:],
         note=f"slowest {max(ends[1:]) * 1000:.1f} ms; goal 1 ms at 1M")
    solo(f"{count:,} entries, locate key to a far name", far[1:],
         note=f"slowest {max(far[1:]) * 1000:.1f} ms; goal 5 ms at 1M")
    solo(f"{count:,} entries, locate key finding nothing", misses[1:],
         note=f"slowest {max(misses[1:]) * 1000:.1f} ms; goal 5 ms at 1M")
    print(f"  ({time.time() - t0:.0f} s)", flush=True)


def lightbar_bytes(count):
    """Bytes the program writes for one light-bar move. The move is checked afterwards: Enter
    views the second entry of the page, whose name the File Screen's status line then shows."""
    path = make_directory(count)
    names = set(os.listdir(path))
    written = []
    for _ in range(max(3, runs)):
        s = Session([VANTREX, "-P0", "-D5", path])
        s.wait_for(page_ok(names, count, 1), "the first page", timeout=300)
        if listed(s.screen, count) != count:
            s.settle(0.05)
            s.send(b"\x1b")
            s.wait_for(lambda sc: not LIMIT.search(sc.text()), "the message taken away")
        second = names_on_page(s.screen)[1]
        s.settle()
        s.send(b"\x1b[B")
        s.settle()
        written.append(s.bytes_since_send())
        s.send(b"\r")
        s.wait_for(lambda sc: sc.line(STATUS).rstrip().endswith(second), f"the File Screen of {second}")
        s.close()
    solo(f"{count:,} entries, light bar Down, bytes written", written,
         note=f"{harness.COLS} x {ROWS}", unit="bytes")


if __name__ == "__main__":
    main()
