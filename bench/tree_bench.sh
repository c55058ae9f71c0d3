#!/usr/bin/env bash
# Whole trees: a tree copy against cp -a, one big file against cp, a move across file systems
# against mv, a tree delete against rm -rf, and the progress line's cost, in an 80 x 25
# pseudo-terminal; every run's result checked (diff -r and each entry's status).
#
#   bench/tree_bench.sh           10,000 files of 4 KiB, one 4 GiB file, 100,000 files to delete
#   QUICK=1 bench/tree_bench.sh   the same tree, a 512 MiB file, 20,000 files to delete
#
# The progress line's row copies a file of TREE_PROGRESS_MIB (default 4096, QUICK 2048), long
# enough for the line to show for most of the copy.
#
# OTHER_FS (default /dev/shm) is the other file system of the move; it must differ from the
# one that holds bench/data. Runs and the build: see bench/common.sh. Not run in CI.
set -euo pipefail
. "$(dirname "$0")/common.sh"
if [ "${QUICK:-0}" = 1 ]; then
  TREE_BIG_MIB=${TREE_BIG_MIB:-512} TREE_DELETE_FILES=${TREE_DELETE_FILES:-20000}
  TREE_PROGRESS_MIB=${TREE_PROGRESS_MIB:-2048}
fi
TREE_PROGRESS_MIB=${TREE_PROGRESS_MIB:-4096}
TREE_FILES=${TREE_FILES:-10000}
TREE_BIG_MIB=${TREE_BIG_MIB:-4096}
TREE_DELETE_FILES=${TREE_DELETE_FILES:-100000}
OTHER_FS=${OTHER_FS:-/dev/shm}
build_release
"${CXX:-c++}" -O2 -std=c++20 -I"$ROOT/src" "$ROOT/bench/tree/tree_bench_tool.cpp" \
  "$BUILD/libvantrex_core.a" -ltinfo -lutf8proc -lre2 -lpthread -o "$BUILD/tree_bench_tool"
mkdir -p "$DATA"
exec python3 "$ROOT/bench/tree/tree_bench.py" "$BUILD" "$DATA" "$RUNS" "$TREE_FILES" \
  "$TREE_BIG_MIB" "$TREE_DELETE_FILES" "$OTHER_FS" "$TREE_PROGRESS_MIB"
