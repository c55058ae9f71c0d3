#!/usr/bin/env bash
# Every benchmark in one run: the File Screen's figures, then the Directory Screen's, then the
# whole-tree operations'. A row that
# fails its check is printed as FAILED, the rest still run, and the exit status is then 1.
#   bench/bench.sh            full sizes;   QUICK=1 bench/bench.sh   a few minutes
set -uo pipefail
here=$(dirname "$0")
status=0
"$here/file_bench.sh" || status=1
SKIP_BUILD=1 "$here/dir_bench.sh" || status=1
SKIP_BUILD=1 "$here/tree_bench.sh" || status=1
exit $status
