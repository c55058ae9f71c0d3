#!/bin/sh
# Directory Screen benchmark: the time from the start of vantrex to its first full Directory
# Screen and its exit on F10, against `ls -l` on the same directory writing to /dev/null,
# measured side by side (alternating) in one run, several times. Goal: at most half of ls -l.
#
#   bench/dir_bench.sh [BUILD_DIR] [RUNS]      (defaults: build, 7)
#
# Makes bench/data/dir30k, 30,000 files with varied names, extensions and sizes (sparse, so
# the disk holds next to nothing), once; then drives vantrex in a pseudo-terminal (80 x 25)
# with bench/dir/drive.py. Not run in CI.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-7}
data=$here/data/dir30k
if [ ! -f "$data.complete" ]; then
  mkdir -p "$data"
  python3 - "$data" <<'PY'
import os, random, sys
d = sys.argv[1]
rng = random.Random(30000)
words = ["alpha", "beta", "Report", "notes", "IMG", "data", "backup", "Final", "draft", "x",
         "very_long_file_name_of_the_archive", "readme", "src", "Test", "zeta"]
exts = ["", ".txt", ".c", ".H", ".jpg", ".tar.gz", ".log", ".doc", ".cpp", ".Md", ".bin"]
made = 0
while made < 30000:
    name = f"{rng.choice(words)}{rng.randrange(100000)}{rng.choice(exts)}"
    path = os.path.join(d, name)
    if os.path.exists(path):
        continue
    with open(path, "wb") as f:
        f.truncate(rng.choice([0, 1, 100, 4096, 65536, 10**6, 10**8, 5 * 10**9]))
    made += 1
open(d + ".complete", "w").close()
PY
fi
exec python3 "$here/dir/drive.py" "$build/vantrex" "$data" "$runs"
