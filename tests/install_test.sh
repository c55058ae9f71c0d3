#!/bin/sh
# Usage: install_test.sh CMAKE BUILD_DIR. Installs into a fresh prefix and checks what is there.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$1" --install "$2" --prefix "$prefix" >/dev/null || exit 1
test -x "$prefix/bin/vantrex" || { echo "no $prefix/bin/vantrex"; exit 1; }
test -f "$prefix/share/man/man1/vantrex.1" || { echo "no manual page"; exit 1; }
"$prefix/bin/vantrex" --version | grep -q '^VANTREX v1.00$' || { echo "--version"; exit 1; }
