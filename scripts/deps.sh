#!/bin/sh
# Installs the Debian packages that are missing: those the program's build needs (RE2 for the
# regular-expression search, zlib, libbz2, liblzma and libzstd for compressed files among them),
# and with "test" also those of the tests (GoogleTest, libvterm, Unicode's grapheme break test
# table, clang for the fuzz targets, clang-tidy for the checks of the sources, zip and tar for the
# archive tests, gzip, bzip2, xz and zstd for the compressed fixtures, man, groff and col for the
# manual page, dpkg-dev for the Debian package's dependencies, mingw-w64 and Wine for the Win32
# build, with mingw-w64's zlib for its gzip and Python for the Unicode tables of its RE2); with "bench" those the benchmarks run
# their peers with (less, ripgrep).
set -e
need=""
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
packages="cmake g++ make pkg-config libncurses-dev libre2-dev libutf8proc-dev
          zlib1g-dev libbz2-dev liblzma-dev libzstd-dev"
if [ "$1" = test ]; then
  packages="$packages clang-format clang-tidy libgtest-dev libgmock-dev libvterm-dev unicode-data clang
            libclang-rt-14-dev zip unzip tar gzip bzip2 xz-utils zstd man-db groff-base bsdextrautils
            dpkg-dev g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 python3 python3-six"
fi
if [ "$1" = bench ]; then
  packages="$packages less ripgrep util-linux python3"
fi
for pkg in $packages; do
  have "$pkg" || need="$need $pkg"
done
if [ -n "$need" ]; then
  echo "Installing:$need"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $need
fi
