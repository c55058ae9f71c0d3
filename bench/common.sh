# Sourced by the benchmark scripts: the sizes of a run and the Release build they measure.
#   QUICK=1            a run of a few minutes: 256 MiB and 512 MiB files, 1k and 30k entries
#   FILE_MIB, BIG_MIB  the text files (default 1024 and 5120: count, End, search / count, G, memory)
#   DIR_SIZES          the directories' entry counts (default "1000 200000 1000000")
#   RUNS               runs of each figure, after one warm-up (default 5)
#   BUILD              the build directory (default build-bench in the source tree)
#   JOBS               parallel compile jobs (default 3)
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
DATA=$ROOT/bench/data
if [ "${QUICK:-0}" = 1 ]; then
  FILE_MIB=${FILE_MIB:-256} BIG_MIB=${BIG_MIB:-512} DIR_SIZES=${DIR_SIZES:-"1000 30000"}
  RUNS=${RUNS:-5}
fi
FILE_MIB=${FILE_MIB:-1024}
BIG_MIB=${BIG_MIB:-5120}
DIR_SIZES=${DIR_SIZES:-"1000 200000 1000000"}
RUNS=${RUNS:-5}
JOBS=${JOBS:-3}

build_release() {
  [ "${SKIP_BUILD:-0}" = 1 ] && return 0
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVANTREX_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j"$JOBS" --target vantrex vantrex_core >/dev/null
  "${CXX:-c++}" -O2 -std=c++20 -I"$ROOT/src" "$ROOT/bench/file/file_bench_tool.cpp" \
    "$BUILD/libvantrex_core.a" -ltinfo -lutf8proc -lre2 -lz -lbz2 -llzma -lzstd -lpthread \
    -o "$BUILD/file_bench_tool"
  "${CXX:-c++}" -O2 "$ROOT/bench/lib/spawn.cpp" -o "$BUILD/bench_spawn"
}
