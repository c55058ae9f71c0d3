#!/usr/bin/env python3
"""Times vantrex from its start to its first full Directory Screen and the exit on F10, against
`ls -l` on the same directory writing to /dev/null, alternating the two, several times.

usage: drive.py VANTREX DIRECTORY [RUNS]
       drive.py --once VANTREX DIRECTORY     (one run of vantrex alone, for outside timers)
"""
import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import termios
import time

F10 = b"\x1b[21~"


def run_vantrex(binary, directory):
    """Seconds from the start to the exit, and to the first full screen."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        env.pop("VANTREXFLAGS", None)
        os.execve(binary, [binary, "-P0", directory], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen = b""
    shown = None
    last_key = 0.0
    while True:
        ready, _, _ = select.select([fd], [], [], 0.02)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if not data:
                break
            if shown is None:
                seen = seen[-200:] + data
                # The second status line, drawn last with the page, ends the first screen.
                if b"Page: 1 of" in seen and b"   dir " in seen:
                    shown = time.perf_counter() - start
        # A key that comes while the program is still busy is lost: repeat F10 until it ends.
        if shown is not None and time.perf_counter() - last_key > 0.05:
            try:
                os.write(fd, F10)
            except OSError:
                pass
            last_key = time.perf_counter()
    os.waitpid(pid, 0)
    os.close(fd)
    return time.perf_counter() - start, shown


def run_ls(directory):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        subprocess.run(["ls", "-l", directory], stdout=null, check=True)
    return time.perf_counter() - start


def main():
    if sys.argv[1] == "--once":
        run_vantrex(sys.argv[2], sys.argv[3])
        return
    binary, directory = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    run_vantrex(binary, directory)  # warm-up: directory cache, binary pages
    run_ls(directory)
    ours, screens, theirs = [], [], []
    for _ in range(runs):
        total, shown = run_vantrex(binary, directory)
        ours.append(total)
        screens.append(shown or total)
        theirs.append(run_ls(directory))
    med = statistics.median
    print(f"runs: {runs}, directory: {directory}")
    print(f"vantrex start to first screen   median {med(screens) * 1000:8.1f} ms")
    print(f"vantrex start to exit after F10 median {med(ours) * 1000:8.1f} ms  "
          f"(min {min(ours) * 1000:.1f}, max {max(ours) * 1000:.1f})")
    print(f"ls -l > /dev/null               median {med(theirs) * 1000:8.1f} ms  "
          f"(min {min(theirs) * 1000:.1f}, max {max(theirs) * 1000:.1f})")
    ratios = [a / b for a, b in zip(ours, theirs)]
    print(f"ratio vantrex / ls -l (pairwise median) {med(ratios):.2f}   goal: at most 0.50")


if __name__ == "__main__":
    main()
