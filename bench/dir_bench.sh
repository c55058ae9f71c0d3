#!/usr/bin/env bash
# Directory Screen benchmark: the first screen and peak memory against ls -l, and PgDn at each
# directory size, in an 80 x 25 pseudo-terminal.
#
#   bench/dir_bench.sh             directories of 1k, 200k and 1M files
#   QUICK=1 bench/dir_bench.sh     1k and 30k
#
# Sizes and runs: see bench/common.sh. The directories are made once under bench/data (sparse
# files: next to no disk). Not run in CI.
set -euo pipefail
. "$(dirname "$0")/common.sh"
build_release
# shellcheck disable=SC2086
exec python3 "$ROOT/bench/dir/dir_bench.py" "$BUILD" "$DATA" "$RUNS" $DIR_SIZES
