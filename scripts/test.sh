#!/bin/sh
# Checks the sources' format, builds everything with warnings as errors and runs all tests: the
# unit and end-to-end tests, clang-tidy's checks of the sources, the same tests under
# ThreadSanitizer, the Win32 build and its tests under Wine, then the fuzz targets. Every part
# runs even when an earlier one failed; the command fails at the end, naming each failed part.
# Its last line is the totals, "N passed, N failed", over the tests of every part (each ctest
# test one; a part without ctest tests, or one that failed before or besides its tests, such as a
# build, one).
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
# Each part's ctest writes its results here (JUnit XML), for the totals.
results=$(pwd)/build-results
rm -rf "$results" && mkdir -p "$results"
passed_count=0
failed_count=0
parts=0
# One attribute of a results file's test suite.
result_count() {
  awk -v key="$1" '$0 ~ "^[ \t]*" key "=\"" { gsub(/[^0-9]/, ""); print; exit }' "$2"
}
# Runs one part, reports its time, and records it by name when it fails.
part() {
  name=$1
  shift
  parts=$((parts + 1))
  junit="$results/part$parts.xml"
  started=$(date +%s)
  "$@"
  status=$?
  echo "== $name: $([ $status -eq 0 ] && echo passed || echo FAILED) in $(($(date +%s) - started)) s"
  [ $status -eq 0 ] || fail "$name"
  ran=0
  failures=0
  for file in "$junit"; do
    [ -f "$file" ] || continue
    tests=$(result_count tests "$file")
    bad=$(result_count failures "$file")
    skipped=$(result_count skipped "$file")
    disabled=$(result_count disabled "$file")
    ran=$((ran + ${tests:-0} - ${skipped:-0} - ${disabled:-0}))
    failures=$((failures + ${bad:-0}))
  done
  if [ "$ran" -eq 0 ]; then  # no ctest tests: the part is one
    ran=1
    [ $status -eq 0 ] || failures=1
  elif [ $status -ne 0 ] && [ "$failures" -eq 0 ]; then  # its tests passed, the part did not
    ran=$((ran + 1))
    failures=1
  fi
  passed_count=$((passed_count + ran - failures))
  failed_count=$((failed_count + failures))
}

unit_and_e2e() {
  cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREX_WERROR=ON \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON &&
    cmake --build build-test -j"$jobs" &&
    (cd build-test && ctest --output-on-failure -j"$cores" --timeout 300 --output-junit "$junit")
}

# The checks of .clang-tidy over the program's sources and the tests', in parallel: from the
# compile commands of the build above, and for the fuzz targets (built only by clang, further on)
# from those of their build, configured here; any finding fails the part.
clang_tidy() {
  [ -f build-test/compile_commands.json ] || { echo "build-test has no compile commands"; return 1; }
  log=build-test/clang-tidy.log
  run-clang-tidy -p build-test -j"$cores" -quiet "$(pwd)/src/" "$(pwd)/tests/" >"$log" 2>&1
  status=$?
  if configure_fuzz >>"$log" 2>&1; then
    run-clang-tidy -p build-fuzz -j"$cores" -quiet "$(pwd)/tests/fuzz/" >>"$log" 2>&1 || status=1
  else
    echo "build-fuzz could not be configured (see $log)"
    status=1
  fi
  grep -v '^clang-tidy\|warnings generated\|^Suppressed\|^Use -header-filter\|^$\|^-- ' "$log"
  return $status
}

# The reports go to files, not into the pseudo-terminal of an end-to-end test, and any report
# fails the part, also one of a program that a test ended with a signal.
thread_sanitizer() {
  reports=$(pwd)/build-tsan/reports
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREX_TSAN=ON \
        -DVANTREX_WERROR=ON &&
    cmake --build build-tsan -j"$jobs" || return 1
  rm -rf "$reports" && mkdir -p "$reports"
  (cd build-tsan &&
    TSAN_OPTIONS="log_path=$reports/tsan second_deadlock_stack=1 $TSAN_OPTIONS" \
      ctest --output-on-failure -j"$cores" --timeout 300 --output-junit "$junit")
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
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREX_WERROR=ON &&
    cmake --build build-win32 -j"$jobs" --target vantrex win32_unit_tests w32_echo_args \
          win32_smoke || return 1
  prefix=$(mktemp -d)
  (
    export WINEPREFIX="$prefix" WINEDEBUG=-all
    wineboot -i >/dev/null 2>&1 || true
    cd build-win32 && ctest --output-on-failure --timeout 300 --output-junit "$junit"
  )
  status=$?
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
  return $status
}

configure_fuzz() {
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVANTREX_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREX_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
}

fuzz() {
  configure_fuzz &&
    cmake --build build-fuzz -j"$jobs" &&
    (cd build-fuzz && ctest --output-on-failure -j"$cores" --timeout 600 --output-junit "$junit")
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
# No include runs up the order of the rooms of src/ (the README's Layout).
part "includes in the order of rooms" sh scripts/rooms.sh
part "unit and end-to-end tests" unit_and_e2e
if command -v run-clang-tidy >/dev/null && command -v clang-tidy >/dev/null; then
  part "clang-tidy checks of the sources" clang_tidy
else
  echo "== clang-tidy checks of the sources: skipped (clang-tidy is not installed)"
fi
part "ThreadSanitizer build of the unit and end-to-end tests" thread_sanitizer
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  part "Win32 build and its tests under Wine" win32_under_wine
else
  fail "Win32 build and its tests under Wine (mingw-w64 or Wine missing)"
  failed_count=$((failed_count + 1))
fi
part "fuzz targets" fuzz

if [ -n "$failed" ]; then
  echo "FAILED:$failed"
  echo "$passed_count passed, $failed_count failed"
  exit 1
fi
echo "All parts passed."
echo "$passed_count passed, $failed_count failed"
