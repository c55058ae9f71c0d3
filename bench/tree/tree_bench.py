#!/usr/bin/env python3
"""Whole-tree figures, side by side with coreutils in the same run (see tree_bench.sh).

usage: tree_bench.py BUILD_DIR DATA_DIR RUNS SMALL_FILES BIG_MIB DELETE_FILES OTHER_FS PROGRESS_MIB

Each of ours is vantrex in an 80 x 25 pseudo-terminal, from the key that starts the work (Enter
after the target, y after the question) to the screen's report of its end; each peer the whole
command. Every run's result is checked before its time counts: a copy or move with `diff -r` and
the status of every entry (type, mode, size, modification time, link count; links by target),
a delete by the directory being gone.
  tree copy      SMALL_FILES files of 4 KiB in 100 directories, C        against `cp -a`
  big file       one file of BIG_MIB MiB, C                              against `cp`
  move across    the small tree from DATA_DIR to OTHER_FS (another file system), M   `mv`
  tree delete    DELETE_FILES files in 100 directories, D                against `rm -rf`
  progress line  a file of PROGRESS_MIB MiB, C to OTHER_FS, long enough for the line to show
                 for most of the copy: the copy in the terminal against the same copy without a progress
                 line (tree_bench_tool, in-process, no hooks), goal within 2 %. Ours is the time
                 from Enter to the report less that of the same steps around an empty file (the
                 key, the texts, the report reaching the screen), so that both are the copy's
                 own; and the bytes a second the terminal gets while the bar shows (goal 2 KB/s).
ONLY=tree|big|progress|move|delete runs that row alone."""
import os
import shutil
import stat
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402
from harness import BenchError, Session, alternate, median, report, solo  # noqa: E402

build, data = sys.argv[1], sys.argv[2]
runs, small, big_mib, delete_files = (int(v) for v in sys.argv[3:7])
other = sys.argv[7]
progress_mib = int(sys.argv[8])
VANTREX = os.path.join(build, "vantrex")
TOOL = os.path.join(build, "tree_bench_tool")
work = os.path.join(data, "tree-work")
elsewhere = os.path.join(other, f"vantrex-tree-bench-{os.getpid()}")


def make_tree(path, files, size):
    done = path + ".complete"
    if os.path.exists(done):
        return path
    shutil.rmtree(path, ignore_errors=True)
    block = (b"0123456789abcdef" * (size // 16 + 1))[:size]
    for d in range(100):
        sub = os.path.join(path, f"dir{d:03}")
        os.makedirs(sub)
        for f in range(files // 100):
            with open(os.path.join(sub, f"file{f:05}.dat"), "wb") as out:
                out.write(block)
    open(done, "w").close()
    return path


def make_big(path, mib):
    if os.path.exists(path) and os.path.getsize(path) == mib << 20:
        return path
    chunk = os.urandom(1 << 20)
    with open(path, "wb") as out:
        for _ in range(mib):
            out.write(chunk)
    return path


def status_of(root):
    """Every entry below root: its status as cp -a keeps it."""
    out = {}
    for dirpath, dirs, files in os.walk(root):
        for name in dirs + files:
            full = os.path.join(dirpath, name)
            st = os.lstat(full)
            rel = os.path.relpath(full, root)
            link = os.readlink(full) if stat.S_ISLNK(st.st_mode) else ""
            size = st.st_size if not stat.S_ISDIR(st.st_mode) else 0
            out[rel] = (st.st_mode, size, st.st_mtime_ns, st.st_nlink, link)
    return out


def check_same(source_status, copy, source=None):
    if source and subprocess.run(["diff", "-r", source, copy], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL).returncode != 0:
        raise BenchError(f"diff -r {source} {copy} differs")
    got = status_of(copy)
    if got != source_status:
        bad = [k for k in set(got) | set(source_status) if got.get(k) != source_status.get(k)]
        raise BenchError(f"{copy}: status differs at {sorted(bad)[:5]}")


def clear(path):
    if os.path.lexists(path):
        subprocess.run(["rm", "-rf", path], check=True)


def session_in(cwd):
    s = Session([VANTREX, "-P0", cwd], cwd=cwd)
    s.wait_for(lambda sc: "F10=Bye" in sc.text(), "the Directory Screen")
    return s


def ours_copy(src_dir, name, target, done_text="Copy successful"):
    """C on the one entry of src_dir into target: seconds from Enter to the report."""
    s = session_in(src_dir)
    s.send(b"\x1b[B")  # the entry after "..", which the question then names
    s.send(b"c")
    s.wait_for(lambda sc: f"Copy {name} to >" in sc.text(), "the question")
    s.type_text(target, f"Copy {name} to > ")
    start = s.send(b"\r")
    # The bytes of the progress line: from its first showing to its last, while the bar is up.
    bar = []

    def ended(sc):
        text = sc.text()
        if "\u2588" in text or "\u2591" in text:
            bar.append((time.perf_counter(), s.received))
        return done_text in text

    s.wait_for(ended, done_text, timeout=600)
    seconds = time.perf_counter() - start
    s.close()
    rate = None
    if len(bar) >= 2 and bar[-1][0] - bar[0][0] > 0.2:
        rate = (bar[-1][1] - bar[0][1]) / (bar[-1][0] - bar[0][0])
    return seconds, rate


def ours_move(src_dir, target):
    s = session_in(src_dir)
    s.send(b"\x1b[B")
    s.send(b"m")
    s.wait_for(lambda sc: "Move tree to target dir >" in sc.text(), "the question")
    s.type_text(target, "Move tree to target dir > ")
    start = s.send(b"\r")
    s.wait_for(lambda sc: "Move successful" in sc.text(), "Move successful", timeout=600)
    seconds = time.perf_counter() - start
    s.close()
    return seconds


def ours_delete_tree(src_dir):
    """D, y to the question, and from the y to the not-empty question on to the report."""
    s = session_in(src_dir)
    s.send(b"\x1b[B")
    s.send(b"d")
    s.wait_for(lambda sc: "Delete tree. Are you sure?" in sc.text(), "the question")
    s.send(b"y")
    s.wait_for(lambda sc: "Delete anyway?" in sc.text(), "the not-empty question")
    start = s.send(b"y")
    s.wait_for(lambda sc: "Delete successful" in sc.text(), "Delete successful", timeout=600)
    seconds = time.perf_counter() - start
    s.close()
    return seconds


def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True)
    return time.perf_counter() - start


def wanted(row):
    return os.environ.get("ONLY", row) == row


def main():
    os.makedirs(work, exist_ok=True)
    small_master = make_tree(os.path.join(data, f"tree-{small}"), small, 4096)
    delete_master = make_tree(os.path.join(data, f"tree-{delete_files}"), delete_files, 0)
    big = make_big(os.path.join(data, f"big-{big_mib}.bin"), big_mib)

    # A copy source of its own per row: the directory that holds only it.
    src = os.path.join(work, "src")
    clear(src)
    os.makedirs(src)
    subprocess.run(["cp", "-a", small_master, os.path.join(src, "tree")], check=True)
    tree_status = status_of(os.path.join(src, "tree"))
    dest = os.path.join(work, "dest")

    def ours_tree():
        clear(dest)
        os.makedirs(dest)
        seconds, _ = ours_copy(src, "tree", dest)
        check_same(tree_status, os.path.join(dest, "tree"), os.path.join(src, "tree"))
        return seconds

    def cp_tree():
        clear(dest)
        os.makedirs(dest)
        seconds = timed(["cp", "-a", os.path.join(src, "tree"), dest])
        check_same(tree_status, os.path.join(dest, "tree"))
        return seconds

    if wanted("tree"):
        a, b = alternate(runs, ours_tree, cp_tree)
        report(f"tree copy, {small:,} files of 4 KiB", a, b, "cp -a", note="goal <= 0.7")

    bigsrc = os.path.join(work, "bigsrc")
    clear(bigsrc)
    os.makedirs(bigsrc)
    os.link(big, os.path.join(bigsrc, "big.bin"))

    def ours_big():
        clear(dest)
        os.makedirs(dest)
        seconds, _ = ours_copy(bigsrc, "big.bin", dest)
        st = os.lstat(os.path.join(dest, "big.bin"))
        if st.st_size != big_mib << 20 or \
                subprocess.run(["cmp", big, os.path.join(dest, "big.bin")]).returncode != 0:
            raise BenchError("the big file's copy differs")
        return seconds

    def cp_big():
        clear(dest)
        os.makedirs(dest)
        seconds = timed(["cp", os.path.join(bigsrc, "big.bin"), dest])
        if subprocess.run(["cmp", big, os.path.join(dest, "big.bin")]).returncode != 0:
            raise BenchError("cp's copy differs")
        return seconds

    if wanted("big"):
        a, b = alternate(runs, ours_big, cp_big)
        report(f"one file of {big_mib:,} MiB", a, b, "cp", note="goal <= 1.05")

    if wanted("progress"):
        # The progress line: a copy long enough for it to show, against the same copy in-process
        # without hooks. The empty file's copy takes the same steps around the copy itself. The
        # copy goes to the other file system (memory, where it is tmpfs): no write-back of the
        # run before slows the next, and the copy takes its plain steps of a megabyte, at each
        # of which the progress line is looked after.
        prog = make_big(os.path.join(data, f"big-{progress_mib}.bin"), progress_mib)
        progdest = os.path.join(elsewhere, "dest")
        progsrc, emptysrc = os.path.join(work, "progsrc"), os.path.join(work, "emptysrc")
        for d in (progsrc, emptysrc):
            clear(d)
            os.makedirs(d)
        os.link(prog, os.path.join(progsrc, "big.bin"))
        open(os.path.join(emptysrc, "empty.bin"), "w").close()
        received = []

        def check_prog():
            copy = os.path.join(progdest, "big.bin")
            if os.lstat(copy).st_size != progress_mib << 20 or \
                    subprocess.run(["cmp", prog, copy]).returncode != 0:
                raise BenchError("the progress row's copy differs")
            clear(copy)

        def ours_progress():
            clear(progdest)
            os.makedirs(progdest)
            seconds, rate = ours_copy(progsrc, "big.bin", progdest)
            if rate is None:
                raise BenchError("the progress line never showed (a larger TREE_PROGRESS_MIB "
                                 "shows it)")
            received.append(rate)
            # Checked as the tool's is, so that both runs leave the page cache alike for the next.
            check_prog()
            steps, _ = ours_copy(emptysrc, "empty.bin", progdest)
            return seconds - steps

        def tool_progress():
            clear(progdest)
            os.makedirs(progdest)
            out = subprocess.run([TOOL, "copy", os.path.join(progsrc, "big.bin"), progdest],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout
            check_prog()
            return float(out.split()[0])

        a, b = alternate(runs, ours_progress, tool_progress)
        report(f"  a copy of {progress_mib:,} MiB, progress line", a, b, "no progress line",
               note="goal <= 1.02")
        solo("  terminal bytes a second, progress line", received, unit="bytes",
             note="goal <= 2048 B/s")
        clear(elsewhere)

    # Across file systems: the tree goes there and is brought back (untimed) between runs.
    clear(elsewhere)
    os.makedirs(elsewhere)
    st_here, st_there = os.stat(work), os.stat(elsewhere)
    if st_here.st_dev == st_there.st_dev:
        raise BenchError(f"{other} is on the same file system as {work}")
    moved = os.path.join(elsewhere, "tree")

    def back():
        if os.path.exists(moved):
            subprocess.run(["mv", moved, os.path.join(src, "tree")], check=True)

    def ours_move_run():
        seconds = ours_move(src, elsewhere)
        check_same(tree_status, moved)
        if os.path.exists(os.path.join(src, "tree")):
            raise BenchError("the source is still there")
        back()
        return seconds

    def mv_move():
        seconds = timed(["mv", os.path.join(src, "tree"), elsewhere])
        check_same(tree_status, moved)
        back()
        return seconds

    if wanted("move"):
        a, b = alternate(runs, ours_move_run, mv_move)
        report(f"move across file systems, {small:,} files", a, b, "mv", note="goal <= 1.1")
    clear(elsewhere)

    delsrc = os.path.join(work, "delsrc")

    def fresh_delete_tree():
        clear(delsrc)
        os.makedirs(delsrc)
        subprocess.run(["cp", "-al", delete_master, os.path.join(delsrc, "tree")], check=True)

    def ours_delete():
        fresh_delete_tree()
        seconds = ours_delete_tree(delsrc)
        if os.path.exists(os.path.join(delsrc, "tree")):
            raise BenchError("the tree is still there")
        return seconds

    def rm_delete():
        fresh_delete_tree()
        seconds = timed(["rm", "-rf", os.path.join(delsrc, "tree")])
        if os.path.exists(os.path.join(delsrc, "tree")):
            raise BenchError("rm left the tree")
        return seconds

    if wanted("delete"):
        a, b = alternate(runs, ours_delete, rm_delete)
        report(f"tree delete, {delete_files:,} files", a, b, "rm -rf", note="goal <= 1.0")
    clear(work)


if __name__ == "__main__":
    try:
        main()
    except BenchError as e:
        print(f"FAILED: {e}", flush=True)
        clear(elsewhere)
        sys.exit(1)
