#!/usr/bin/env bash
# Every benchmark in one run: the File Screen's figures, then the Directory Screen's.
#   bench/bench.sh            full sizes;   QUICK=1 bench/bench.sh   a few minutes
set -euo pipefail
here=$(dirname "$0")
"$here/file_bench.sh"
SKIP_BUILD=1 "$here/dir_bench.sh"
