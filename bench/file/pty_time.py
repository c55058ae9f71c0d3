#!/usr/bin/env python3
"""Times a full-screen program in an 80 x 25 pseudo-terminal:
pty_time.py WAIT_TEXT [--keys-after TEXT KEYS] -- COMMAND...

WAIT_TEXT "--quiet" waits instead for the output to stop (1 s without a byte after the keys) and
takes the time of the last byte: the programs send only the cells that changed, so a number on
the screen need not arrive in one piece.

Starts COMMAND, optionally waits for TEXT and for the output to rest 0.3 s (a key that comes
while the program is busy is lost) and then types KEYS (Python escapes, e.g. '\\x1b[F' for End),
again each 2 s without an answer, and prints the seconds from the start until WAIT_TEXT shows in
the output (the rest included). The program is
then sent 'q' and F10 and killed if still running."""
import codecs, os, pty, select, signal, struct, sys, time, fcntl, termios

args = sys.argv[1:]
wait_text = args.pop(0).encode()
after_text = keys = None
if args[0] == "--keys-after":
    after_text, keys = args[1].encode(), codecs.decode(args[2], "unicode_escape").encode("latin-1")
    args = args[3:]
assert args.pop(0) == "--"
start = time.monotonic()
pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm"
    os.execvp(args[0], args)
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
seen = b""
sent = after_text is None
ready = False
deadline = start + 120
result = None
last_output = sent_at = time.monotonic()
while time.monotonic() < deadline:
    r, _, _ = select.select([fd], [], [], 0.05)
    now = time.monotonic()
    if r:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        seen += chunk
        last_output = now
    if not ready and after_text is not None and after_text in seen:
        ready = True
    if ready and not sent and now - last_output > 0.3:
        os.write(fd, keys)
        sent, sent_at = True, now
        seen = b""
    elif ready and sent and now - sent_at > 2 and not seen:
        os.write(fd, keys)
        sent_at = now
    if sent and wait_text == b"--quiet":
        if seen and now - last_output > 1.0:
            result = last_output - start
            break
    elif sent and wait_text in seen:
        result = time.monotonic() - start
        break
for k in (b"q", b"\x1b[21~"):
    try:
        os.write(fd, k)
    except OSError:
        pass
time.sleep(0.2)
try:
    os.kill(pid, signal.SIGKILL)
except ProcessLookupError:
    pass
print("%.3f" % result if result is not None else "timeout")
