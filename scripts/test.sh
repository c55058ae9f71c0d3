#!/bin/sh
# Builds everything and runs all tests: the unit and end-to-end tests, the Win32 build and its
# tests under Wine, then the fuzz targets.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh test
jobs=$(nproc)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs" --timeout 300)
# The Win32 build, cross-compiled with mingw-w64; its tests run under Wine in a fresh prefix.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-win32 -j"$jobs" --target vantrex win32_unit_tests w32_echo_args win32_smoke
  prefix=$(mktemp -d)
  trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
  export WINEPREFIX="$prefix" WINEDEBUG=-all
  wineboot -i >/dev/null 2>&1 || true
  (cd build-win32 && ctest --output-on-failure --timeout 300)
fi
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVANTREX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz && ctest --output-on-failure -j"$jobs" --timeout 600)
