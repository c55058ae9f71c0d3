"""What the benchmarks share: whole-process timing with the kernel's own peak memory, sessions in
a pseudo-terminal read through a screen emulator, medians and the side-by-side report."""
import fcntl
import os
import pty
import select
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(__file__))
from vt import Screen  # noqa: E402

# The pseudo-terminal's size: BENCH_SIZE=COLSxROWS (e.g. 200x60), else 80 x 25.
COLS, ROWS = (int(n) for n in os.environ.get("BENCH_SIZE", "80x25").split("x"))
# bench_spawn (bench/lib/spawn.cpp), set by the driver: every measured command runs under it so
# that its peak memory is its own and not that of this Python process, which forked it.
SPAWN = None
_PEAK = f"/tmp/bench-peak-{os.getpid()}"


def _spawned(argv):
    return [SPAWN, _PEAK, *argv] if SPAWN else list(argv)


def _peak(fallback):
    if not SPAWN:
        return fallback
    try:
        with open(_PEAK) as f:
            return int(f.read())
    except (OSError, ValueError):
        return 0
    finally:
        try:
            os.unlink(_PEAK)
        except OSError:
            pass


class BenchError(Exception):
    """A run did not reach what it was asked for: its figure would not be the work it names."""


# --- whole processes -------------------------------------------------------------------------------
def run_process(argv, stdin=None):
    """(seconds, peak KiB, stdout bytes) of one run; stdout is read in full, stderr thrown away."""
    start = time.perf_counter()
    proc = subprocess.Popen(_spawned(argv), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            stdin=stdin)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    proc.stdout.close()
    program = argv[3] if argv[0] == "taskset" else argv[0]  # taskset -c CPUS program ...
    if proc.returncode != 0 and not (program.endswith(("rg", "grep")) and proc.returncode == 1):
        raise BenchError(f"{' '.join(argv)} exited with {proc.returncode}")
    return seconds, _peak(usage.ru_maxrss), out


def run_to_null(argv):
    """Seconds of one run with stdout on /dev/null (as `cat FILE > /dev/null`)."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(_spawned(argv), stdout=null, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise BenchError(f"{' '.join(argv)} failed")
    return seconds, _peak(usage.ru_maxrss)


# --- pseudo-terminal sessions ------------------------------------------------------------------------
class Session:
    """A program in a pseudo-terminal of COLS x ROWS. Every byte it writes goes through a Screen; the
    benchmark waits for what the screen must show, never for a fixed time."""
    lost_keys = 0

    def __init__(self, argv, env=None, cwd=None, margins=True):
        self.screen = Screen(ROWS, COLS, margins)
        self.received = 0
        self.mark_bytes = 0
        self.start = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            e = dict(os.environ, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8")
            e.pop("VANTREXFLAGS", None)
            e.pop("LESS", None)
            e.update(env or {})
            if cwd:
                os.chdir(cwd)
            try:
                full = _spawned(argv)
                os.execvpe(full[0], full, e)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.usage = None
        self.alive = True

    def _pump(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:
            data = b""
        if not data:
            self.alive = False
            return False
        self.received += len(data)
        self.screen.feed(data)
        if self.screen.replies:  # the terminal's answers to the program's questions
            os.write(self.fd, self.screen.replies)
            self.screen.replies = b""
        return True

    def wait_for(self, predicate, what, timeout=60, fatal=True):
        """Seconds since the start when predicate(screen) first holds. When it never does, the
        session is ended (unless not fatal) and BenchError raised."""
        deadline = time.perf_counter() + timeout
        while not predicate(self.screen):
            left = deadline - time.perf_counter()
            if left <= 0 or (not self.alive):
                text = self.screen.text()
                if fatal:
                    self.alive = False
                    self.close()
                raise BenchError(f"screen never showed {what}:\n{text}")
            self._pump(min(left, 0.5))
        return time.perf_counter() - self.start

    def settle(self, quiet=0.25, limit=5):
        """Reads until the program has written nothing for `quiet` seconds: for byte counts only
        (what the program writes after the screen is right still counts), never for a time."""
        end = time.perf_counter() + limit
        while time.perf_counter() < end and self._pump(quiet):
            pass

    def send(self, keys):
        self.mark_bytes = self.received
        os.write(self.fd, keys)
        return time.perf_counter()

    def type_text(self, text, prompt):
        """Types text one key at a time, each after the screen shows the one before after
        `prompt`. A key whose echo does not come within a second is typed again and counted in
        lost_keys (the program can drop a key that comes while it is between two reads). Returns
        the time the last key was sent."""
        sent = 0.0
        for k in range(1, len(text) + 1):
            shown = prompt + text[:k]
            for attempt in range(5):
                sent = self.send(text[k - 1].encode())
                try:
                    self.wait_for(lambda sc: shown in sc.text(), repr(shown), timeout=1,
                                  fatal=attempt == 4)
                    break
                except BenchError:
                    if attempt == 4:
                        raise
                    Session.lost_keys += 1
        return sent

    def bytes_since_send(self):
        return self.received - self.mark_bytes

    def close(self, keys=b"\x1b[21~"):
        """Ends the program with keys (F10 by default), then reaps it and keeps its rusage."""
        if self.fd is None:
            return
        if self.alive:
            try:
                os.write(self.fd, keys)
            except OSError:
                pass
            end = time.perf_counter() + 10
            while self.alive and time.perf_counter() < end:
                self._pump(0.1)
        try:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == 0:  # the whole session: the spawner and the program under it
                os.killpg(self.pid, signal.SIGKILL)
                _, status, usage = os.wait4(self.pid, 0)
            self.usage = usage
        except ChildProcessError:
            pass
        os.close(self.fd)
        self.fd = None
        self.peak = _peak(self.usage.ru_maxrss if self.usage else 0)

    def peak_kib(self):
        return self.peak


# --- figures ---------------------------------------------------------------------------------------------
def median(values):
    return statistics.median(values)


def alternate(runs, ours, theirs, budget=None):
    """Runs ours() and theirs() in turn, A B A B, after one warm-up pair; each returns a number.
    Fewer runs (at least 3) when a pair would take the row past `budget` seconds."""
    ours(), theirs()
    a, b = [], []
    started = time.perf_counter()
    for k in range(runs):
        a.append(ours())
        b.append(theirs())
        if budget and k >= 2 and time.perf_counter() - started > budget:
            break
    return a, b


def pair_ratio(a, b):
    return median([x / y for x, y in zip(a, b) if y > 0]) if b else float("nan")


def fmt_time(seconds):
    if seconds < 1:
        return f"{seconds * 1000:8.2f} ms"
    return f"{seconds:8.3f} s "


def report(name, a, b, peer, unit="time", note=""):
    """One row: our median, the peer's median, the ratio of medians pair by pair."""
    if unit == "time":
        ours, theirs = fmt_time(median(a)), fmt_time(median(b))
    elif unit == "bytes":
        ours, theirs = f"{median(a):9.0f} B ", f"{median(b):9.0f} B "
    else:
        ours, theirs = f"{median(a) / 1024:8.1f} MiB", f"{median(b) / 1024:8.1f} MiB"
    ratio = pair_ratio(a, b)
    print(f"{name:<40} ours {ours}  {peer:<18} {theirs}  ratio {ratio:6.3f}"
          f"  (n={len(a)}){'  ' + note if note else ''}", flush=True)
    return ratio


def solo(name, a, note="", unit="time"):
    ours = fmt_time(median(a)) if unit == "time" else f"{median(a):9.0f} B "
    print(f"{name:<40} ours {ours}  {'':<18} {'':11}  {'':12}  (n={len(a)})"
          f"{'  ' + note if note else ''}", flush=True)
