#!/usr/bin/env python3
"""The File Screen as a pager, each figure side by side with its peer in the same run (see
pager_bench.sh).

usage: pager_bench.py BUILD_DIR DATA_DIR FILE_MIB RUNS

Every figure is checked before it is printed: our count equals the peer's `| wc -l`, an absent
word is reported not found (and counted 0 by the peer), a page reached shows the line asked for
over the text's own lines, the last line of standard input is on the screen, and a peer's screen
shows what it was asked for. A check that fails stops the row."""
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402
from harness import ROWS, BenchError, Session, alternate, report, run_process, solo  # noqa: E402

ABSENT = "zqxvantrexabsent"
LIST_ROWS = ROWS - 4
STATUS = ROWS - 2

build, data, file_mib, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
VANTREX = os.path.join(build, "vantrex")
harness.SPAWN = os.path.join(build, "bench_spawn")
MAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_data.py")


def made(path, command):
    if not os.path.exists(path):
        subprocess.run(["sh", "-c", command + f" > '{path}.part'"], check=True)
        os.rename(path + ".part", path)
    return path


def text_file(mib):
    path = os.path.join(data, f"text-{mib}m-lf.txt")
    if not os.path.exists(path):
        subprocess.run([sys.executable, MAKE, path + ".part", str(mib), "lf"], check=True)
        os.rename(path + ".part", path)
    return path


def shell(command):
    return run_process(["sh", "-c", command])


def status(screen):
    m = re.match(r"\s*(\d+)(?: of (\d+))?", screen.line(STATUS))
    return (int(m.group(1)), m.group(2)) if m else (None, None)


def decoded_count(screen, total):
    """The count of the whole text: the status shows it and the size mark has no "+" left."""
    top, count = status(screen)
    row = screen.line(STATUS)
    return count is not None and count.startswith(str(total)) and "\u2192" in row and \
        "+ " not in row


def page_of(lines, top):
    want = lines[top - 1:top - 1 + LIST_ROWS]
    return lambda screen: status(screen)[0] == top and all(
        screen.line(2 + i)[:79].rstrip() == t[:79].rstrip() for i, t in enumerate(want))


def compressed_rows(text, lines, fmt, path, cat):
    total = len(lines)
    mib = os.path.getsize(text) >> 20
    name = f"{fmt} of {mib} MiB"

    def counted():
        s = Session([VANTREX, "-P0", path])
        t = s.wait_for(lambda sc: decoded_count(sc, total), "the text's whole count", timeout=600)
        return s, t

    peer = shell(f"{cat} '{path}' | wc -l")[2].split()
    if int(peer[0]) != total:
        raise BenchError(f"{cat} | wc -l: {peer[0]}, text {total}")

    def ours_count():
        s, t = counted()
        s.close()
        return t
    a, b = alternate(runs, ours_count, lambda: shell(f"{cat} '{path}' | wc -l")[0], budget=300)
    report(f"count, {name}", a, b, f"{cat} | wc -l", note=f"{total} lines, both; goal 1.0")

    peer = shell(f"{cat} '{path}' | grep -c {ABSENT}; true")[2].split()
    if peer != [b"0"]:
        raise BenchError(f"grep -c found {peer}")
    peaks = []

    def ours_search():
        s, _ = counted()
        s.send(b"\x1bOQ")  # F2
        s.wait_for(lambda sc: "search>" in sc.text(), "the search prompt")
        s.type_text(ABSENT, "search> ")
        t0 = s.send(b"\r")
        t = s.wait_for(lambda sc: "NOT found" in sc.text(), "NOT found", timeout=600) - (t0 - s.start)
        s.close()
        peaks.append(s.peak_kib())
        return t
    a, b = alternate(runs, ours_search,
                     lambda: shell(f"{cat} '{path}' | grep -c {ABSENT}; true")[0], budget=300)
    report(f"absent word after the count, {name}", a, b, f"{cat} | grep -c",
           note="not found, both; goal 0.5")
    solo(f"peak memory after a search, {name}", [p * 1024 for p in peaks], unit="bytes",
         note="the whole program's; goal for the checkpoints 64 MiB")

    mid = total // 2
    times = []
    for _ in range(runs):
        s, _ = counted()
        s.send(b"G")
        s.wait_for(lambda sc: "Go to line number>" in sc.text(), "the go-to prompt")
        s.type_text(str(mid), "Go to line number> ")
        t0 = s.send(b"\r")
        times.append(s.wait_for(page_of(lines, mid), f"line {mid}") - (t0 - s.start))
        s.close()
    solo(f"G to the middle after the count, {name}", times, note=f"line {mid} checked; goal 50 ms")


def stdin_row():
    n = 50000000
    last = str(n)

    def last_shown(screen):
        return any(screen.line(r)[:79].rstrip() == last for r in range(2, 2 + LIST_ROWS)) and \
            "Reading input" not in screen.line(STATUS)

    def ours():
        s = Session(["sh", "-c", f"seq 1 {n} | exec '{VANTREX}' -P0"])
        s.wait_for(lambda sc: "F10=Bye" in sc.line(1), "the first screen")
        s.send(b"F")
        t = s.wait_for(last_shown, f"line {last} with the input ended", timeout=600)
        s.close(b"\x1b")
        return t

    def theirs():
        s = Session(["sh", "-c", f"seq 1 {n} | exec less"])
        s.wait_for(lambda sc: sc.line(0).rstrip() == "1", "less's first screen")
        s.send(b"G")
        t = s.wait_for(lambda sc: any(sc.line(r).rstrip() == last for r in range(ROWS)),
                       f"less's line {last}", timeout=600)
        s.close(b"q")
        return t
    a, b = alternate(runs, ours, theirs, budget=300)
    report(f"seq 1 {n} | pager, to its last line", a, b, "less, G",
           note="ours F (follows to the end); goal 1.0")


def first_screen_row(lines):
    path = made(os.path.join(data, "log-2m.txt"),
                f"head -c 2000000 '{text_file(file_mib)}'")
    first = [t[:79] for t in open(path, encoding="latin-1").read().split("\n")[:LIST_ROWS]]

    def ours():
        s = Session(["sh", "-c", f"cat '{path}' | exec '{VANTREX}' -P0"])
        t = s.wait_for(lambda sc: all(sc.line(2 + i)[:79].rstrip() == x.rstrip()
                                      for i, x in enumerate(first)), "our first screen")
        s.close(b"\x1b")
        return t

    def theirs():
        s = Session(["sh", "-c", f"cat '{path}' | exec less"])
        t = s.wait_for(lambda sc: all(sc.line(i)[:79].rstrip() == x[:79].rstrip()
                                      for i, x in enumerate(first[:4])), "less's first screen")
        s.close(b"q")
        return t
    a, b = alternate(max(runs, 7), ours, theirs)
    report("first screen of a 2 MB input on a pipe", a, b, "less", note="goal 1.0")


def main():
    os.makedirs(data, exist_ok=True)
    text = text_file(file_mib)
    lines = open(text, encoding="latin-1").read().split("\n")[:-1]
    formats = [
        ("gzip", made(text + ".gz", f"gzip -6 -c '{text}'"), "zcat"),
        ("xz", made(text + ".xz", f"xz -6 -T0 -c '{text}'"), "xzcat"),
        ("zstd", made(text + ".zst", f"zstd -q -c '{text}'"), "zstdcat"),
    ]
    print(f"Pager: a {file_mib} MiB text; medians of up to {runs} runs after a warm-up, run in "
          f"turn with the peer; ratio = median of ours/peer pair by pair")
    failed = []
    started = time.time()
    jobs = [(f, lambda f=f: compressed_rows(text, lines, *f)) for f in formats]
    jobs += [(("stdin",), stdin_row), (("first",), lambda: first_screen_row(lines))]
    only = os.environ.get("ONLY")
    for key, run in jobs:
        if only and key[0] not in only.split(","):
            continue
        try:
            run()
        except BenchError as e:
            failed.append(key[0])
            print(f"FAILED {key[0]}: {str(e)[:2000]}", flush=True)
    print(f"Pager figures took {time.time() - started:.0f} s"
          f"{'; failed: ' + ', '.join(failed) if failed else ''}")
    sys.exit(1 if failed else 0)


main()
