#!/bin/sh
# Usage: install_test.sh CMAKE BUILD_DIR [CPACK]. Installs into a fresh prefix and checks what is
# there; with CPACK, also builds the Debian package, unpacks it into a scratch root and checks its
# files and its dependencies.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
"$1" --install "$2" --prefix "$prefix" >/dev/null || exit 1
test -x "$prefix/bin/vantrex" || { echo "no $prefix/bin/vantrex"; exit 1; }
test -f "$prefix/share/man/man1/vantrex.1" || { echo "no manual page"; exit 1; }
"$prefix/bin/vantrex" --version | grep -q '^VANTREX v1.00$' || { echo "--version"; exit 1; }

[ -n "$3" ] || exit 0
(cd "$2" && "$3" -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; echo "cpack -G DEB failed"; exit 1; }
deb=$(ls "$scratch"/deb/vantrex_*.deb 2>/dev/null)
[ -f "$deb" ] || { echo "no vantrex_*.deb"; exit 1; }
[ "$(dpkg-deb -f "$deb" Package)" = vantrex ] || { echo "package name"; exit 1; }
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort >"$scratch/files"
printf '%s\n' ./usr/bin/vantrex ./usr/share/man/man1/vantrex.1 | diff - "$scratch/files" ||
  { echo "the package's files"; exit 1; }
dpkg -x "$deb" "$scratch/root" || exit 1
"$scratch/root/usr/bin/vantrex" --version | grep -q '^VANTREX v1.00$' ||
  { echo "--version of the unpacked program"; exit 1; }
# Dependencies: one for the shared libraries the program needs, none when it is linked whole.
depends=$(dpkg-deb -f "$deb" Depends)
if readelf -d "$scratch/root/usr/bin/vantrex" | grep -q NEEDED; then
  echo "$depends" | grep -q libc6 || { echo "no dependencies: '$depends'"; exit 1; }
else
  [ -z "$depends" ] || { echo "a static program with dependencies: '$depends'"; exit 1; }
fi
