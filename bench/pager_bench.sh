#!/usr/bin/env bash
# The File Screen as a pager, side by side with its peers in the same run: a compressed text
# (gzip -6, xz, zstd) counted, searched for an absent word and entered in the middle, against
# zcat/xzcat/zstdcat piped to wc -l and grep -c; standard input followed to its last line against
# less then G; the first screen of a 2 MB input against less.
#
#   bench/pager_bench.sh           a 1 GiB text
#   QUICK=1 bench/pager_bench.sh   256 MiB
#
# Sizes and runs: see bench/common.sh. Data under bench/data (made once, git-ignored). Needs
# python3, less, gzip, xz, zstd. Not run in CI.
set -euo pipefail
. "$(dirname "$0")/common.sh"
build_release
exec python3 "$ROOT/bench/file/pager_bench.py" "$BUILD" "$DATA" "$FILE_MIB" "$RUNS"
