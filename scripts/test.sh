#!/bin/sh
# Builds everything and runs all tests: unit and end-to-end tests, then the fuzz targets.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs" --timeout 300)
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVANTREX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz && ctest --output-on-failure -j"$jobs" --timeout 600)
