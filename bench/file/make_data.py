#!/usr/bin/env python3
"""Writes a text file of mixed line lengths: make_data.py OUT SIZE_MIB [lf|crlf|utf8] [SEED].

A few MiB of random lines (mostly short, some empty, a few of several KiB) are made once and
repeated, each copy with its own serial number, up to about the size asked for. Only whole lines
are written, and the last one holds a word found nowhere else (LAST_WORD), so that a search for
it must read the whole file and its line number is the file's line count.

utf8: LF lines whose words are ASCII, accented Latin, Cyrillic and Greek (UTF-8), and whose last
line also holds UTF8_LAST_WORD (no word elsewhere is as long)."""
import random
import sys

LAST_WORD = b"vantrexlastlineword"

out, mib = sys.argv[1], int(sys.argv[2])
ending = b"\r\n" if len(sys.argv) > 3 and sys.argv[3] == "crlf" else b"\n"
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
UTF8_LAST_WORD = "последнееслово"
utf8 = len(sys.argv) > 3 and sys.argv[3] == "utf8"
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
for _ in range(60000):
    kind = rng.random()
    n = 0 if kind < 0.08 else rng.randint(300, 600) if kind > 0.995 else rng.randint(1, 14)
    lines.append(b" ".join(rng.choice(words) for _ in range(n)))
block = ending.join(lines) + ending
last = b"the end " + LAST_WORD + (b" " + UTF8_LAST_WORD.encode() if utf8 else b"") + \
    b" of the file" + ending
target = (mib << 20) - len(last)
with open(out, "wb") as f:
    written, serial = 0, 0
    while written < target:
        chunk = b"copy %d" % serial + ending + block
        if written + len(chunk) > target:
            chunk = chunk[: chunk.rfind(b"\n", 0, target - written) + 1]
            f.write(chunk)
            break
        f.write(chunk)
        written += len(chunk)
        serial += 1
    f.write(last)
