#!/usr/bin/env python3
"""Writes a text file of mixed line lengths: make_data.py OUT SIZE_MIB [lf|crlf|utf8|log] [SEED].

A few MiB of random lines (mostly short, some empty, a few of several KiB) are made once and
repeated, each copy with its own serial number, up to about the size asked for. Only whole lines
are written, and the last one holds a word found nowhere else (LAST_WORD), so that a search for
it must read the whole file and its line number is the file's line count.

utf8: LF lines whose words are ASCII, accented Latin, Cyrillic and Greek (UTF-8), and whose last
line also holds UTF8_LAST_WORD (no word elsewhere is as long).

log: LF lines of a log in which every line holds "code " followed by a word of letters (never by
a digit), so that an expression such as `code [0-9]{4}` has its literal on every line and no
match."""
import random
import sys

LAST_WORD = b"vantrexlastlineword"

out, mib = sys.argv[1], int(sys.argv[2])
ending = b"\r\n" if len(sys.argv) > 3 and sys.argv[3] == "crlf" else b"\n"
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
UTF8_LAST_WORD = "последнееслово"
utf8 = len(sys.argv) > 3 and sys.argv[3] == "utf8"
log = len(sys.argv) > 3 and sys.argv[3] == "log"
if utf8:
    scripts = ["etaoinshrdlucmfwypvbgkqjxz"] * 5 + ["etaoinsrdlucméèàçêôûù"] * 2 + \
              ["оеаинтсрвлкмдпуяыьгзбчйхжшюцщэфъё"] * 2 + ["αεοιντσρπλμκυηωςδγχθφβζξψ"]
    words = []
    for _ in range(2000):
        letters = rng.choice(scripts)
        words.append("".join(rng.choice(letters) for _ in range(rng.randint(1, 9))).encode())
else:
    words = [bytes(rng.choice(b"etaoinshrdlucmfwypvbgkqjxz") for _ in range(rng.randint(1, 9)))
             for _ in range(2000)]
lines = []
for i in range(60000):
    kind = rng.random()
    n = 0 if kind < 0.08 else rng.randint(300, 600) if kind > 0.995 else rng.randint(1, 14)
    text = b" ".join(rng.choice(words) for _ in range(n))
    if log:
        text = b"%02d:%02d:%02d.%03d host%02d app[%d]: code %s %s" % (
            i // 3600 % 24, i // 60 % 60, i % 60, rng.randint(0, 999), rng.randint(0, 31),
            rng.randint(100, 9999), rng.choice(words), text)
    lines.append(text)
block = ending.join(lines) + ending
last = b"the end " + LAST_WORD + (b" " + UTF8_LAST_WORD.encode() if utf8 else b"") + \
    (b" code end" if log else b"") + b" of the file" + ending
target = (mib << 20) - len(last)
with open(out, "wb") as f:
    written, serial = 0, 0
    while written < target:
        chunk = b"copy %d" % serial + (b" code copy" if log else b"") + ending + block
        if written + len(chunk) > target:
            chunk = chunk[: chunk.rfind(b"\n", 0, target - written) + 1]
            f.write(chunk)
            break
        f.write(chunk)
        written += len(chunk)
        serial += 1
    f.write(last)
