#!/bin/sh
# Checks the sources' format, builds everything and runs all tests: the unit and end-to-end
# tests, the same under ThreadSanitizer, the Win32 build and its tests under Wine, then the fuzz
# targets. Every part
# runs even when an earlier one failed; the command fails at the end, naming each failed part.
cd "$(dirname "$0")/.." || exit 1
sh scripts/deps.sh test || exit 1

# One compile job per core, but no more than the free memory holds (about 1 GiB a job, as a
# sanitizer build of the test files takes), so a many-core machine with little memory does not
# have its compilers killed.
cores=$(nproc)
memory_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null)
jobs=$cores
if [ -n "$memory_kib" ]; then
  by_memory=$((memory_kib / 1048576))
  [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
fi
[ "$jobs" -lt 1 ] && jobs=1
echo "Building with $jobs jobs ($cores cores)"

failed=""
fail() {
  failed="$failed
  $1"
}
# Runs one part, reports its time, and records it by name when it fails.
part() {
  name=$1
  shift
  started=$(date +%s)
  "$@"
  status=$?
  echo "== $name: $([ $status -eq 0 ] && echo passed || echo FAILED) in $(($(date +%s) - started)) s"
  [ $status -eq 0 ] || fail "$name"
}

unit_and_e2e() {
  cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build-test -j"$jobs" &&
    (cd build-test && ctest --output-on-failure -j"$cores" --timeout 300)
}

# The reports go to files, not into the pseudo-terminal of an end-to-end test, and any report
# fails the part, also one of a program that a test ended with a signal.
thread_sanitizer() {
  reports=$(pwd)/build-tsan/reports
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREX_TSAN=ON &&
    cmake --build build-tsan -j"$jobs" || return 1
  rm -rf "$reports" && mkdir -p "$reports"
  (cd build-tsan &&
    TSAN_OPTIONS="log_path=$reports/tsan second_deadlock_stack=1 $TSAN_OPTIONS" \
      ctest --output-on-failure -j"$cores" --timeout 300)
  status=$?
  if [ -n "$(ls "$reports")" ]; then
    cat "$reports"/*
    echo "ThreadSanitizer reports: $(ls "$reports" | wc -l) (in $reports)"
    return 1
  fi
  return $status
}

# Cross-compiled with mingw-w64; its tests run under Wine in a fresh prefix.
win32_under_wine() {
  cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build-win32 -j"$jobs" --target vantrex win32_unit_tests w32_echo_args \
          win32_smoke || return 1
  prefix=$(mktemp -d)
  (
    export WINEPREFIX="$prefix" WINEDEBUG=-all
    wineboot -i >/dev/null 2>&1 || true
    cd build-win32 && ctest --output-on-failure --timeout 300
  )
  status=$?
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
  return $status
}

fuzz() {
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVANTREX_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build-fuzz -j"$jobs" &&
    (cd build-fuzz && ctest --output-on-failure -j"$cores" --timeout 600)
}

# The tree keeps the repository's .clang-format; a file that differs fails this part, by name.
format_check() {
  command -v clang-format >/dev/null || { echo "clang-format is missing"; return 1; }
  differ=$(git ls-files '*.cpp' '*.h' | grep -v '^third_party/' | while read -r file; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || echo "  $file"
  done)
  [ -z "$differ" ] && return 0
  echo "Files that differ from .clang-format (clang-format -i fixes them):"
  echo "$differ"
  return 1
}

part "format of the sources" format_check
part "unit and end-to-end tests" unit_and_e2e
part "ThreadSanitizer build of the unit and end-to-end tests" thread_sanitizer
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  part "Win32 build and its tests under Wine" win32_under_wine
else
  fail "Win32 build and its tests under Wine (mingw-w64 or Wine missing)"
fi
part "fuzz targets" fuzz

if [ -n "$failed" ]; then
  echo "FAILED:$failed"
  exit 1
fi
echo "All parts passed."
