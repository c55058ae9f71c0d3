#!/bin/sh
# Installs the Debian packages the build and the tests need, when they are missing.
set -e
need=""
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in cmake g++ make pkg-config libncurses-dev libgtest-dev libgmock-dev libvterm-dev \
           clang libclang-rt-14-dev zip unzip tar g++-mingw-w64-x86-64 wine64 \
           $VANTREX_EXTRA_PACKAGES; do
  have "$pkg" || need="$need $pkg"
done
if [ -n "$need" ]; then
  echo "Installing:$need"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $need
fi
