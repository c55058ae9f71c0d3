#!/bin/sh
# Builds vantrex and runs it, in the current directory, with the given arguments.
set -e
start=$(pwd)
cd "$(dirname "$0")/.."
top=$(pwd)
sh scripts/deps.sh >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVANTREX_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target vantrex >/dev/null
cd "$start"
exec "$top/build/vantrex" "$@"
