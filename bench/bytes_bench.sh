#!/usr/bin/env bash
# Bytes written to the terminal at 80 x 25 and at 200 x 60: the first screen, a one-line scroll
# and a page down in a 1 GiB file, each against less, and a light-bar move in a directory of
# 30,000 entries. The program sends only the cells that changed, so a wider screen costs a page
# down more (its rows are longer) but a light-bar move next to nothing more.
#
#   bench/bytes_bench.sh            FILE_MIB (default 1024), SIZES (default "80x25 200x60")
set -euo pipefail
. "$(dirname "$0")/common.sh"
build_release
status=0
for size in ${SIZES:-80x25 200x60}; do
  echo "== terminal $size"
  BENCH_SIZE=$size ONLY=bytes python3 "$ROOT/bench/file/file_bench.py" "$BUILD" "$DATA" \
    "$FILE_MIB" "$FILE_MIB" "$RUNS" bytes || status=1
  BENCH_SIZE=$size ONLY=bytes python3 "$ROOT/bench/dir/dir_bench.py" "$BUILD" "$DATA" "$RUNS" \
    30000 || status=1
done
exit $status
