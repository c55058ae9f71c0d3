#!/usr/bin/env bash
# File Screen benchmark: line count, End, G, search, bytes written to the terminal, opening a
# small file and peak memory, each side by side with its peer (wc -l, cat, less, rg -c) in the
# same run, with the ratio ours / peer.
#
#   bench/file_bench.sh                 1 GiB (LF and CR LF) and 5 GiB files: 7 GiB of disk
#   QUICK=1 bench/file_bench.sh         256 MiB and 512 MiB, a few minutes
#   ONLY=count,end bench/file_bench.sh  some rows: count end goto search regex cores cold logregex
#                                       fold bytes small memory
#
# Sizes and runs: see bench/common.sh. Data under bench/data (made once, git-ignored). Needs
# python3 and less; rg (Debian: ripgrep) for the search peer, else grep -c. Not run in CI.
set -euo pipefail
. "$(dirname "$0")/common.sh"
build_release
exec python3 "$ROOT/bench/file/file_bench.py" "$BUILD" "$DATA" "$FILE_MIB" "$BIG_MIB" "$RUNS" \
  "${ONLY:-}"
