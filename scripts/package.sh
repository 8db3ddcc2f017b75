#!/usr/bin/env bash
# Builds the Debian package build/pellum-printer-utility_VERSION_ARCH.deb.
#
#   scripts/package.sh [--no-build] [--build-dir DIR]
#
# The build's install rules (cmake/Install.cmake) lay the program out under
# /usr in a staging folder; this script adds what Debian asks of a package
# (copyright, changelog, compressed man page, control file with the
# dependencies found by dpkg-shlibdeps, md5sums) and packs it with dpkg-deb.
# --no-build packs what DIR (default build/) holds without building first.
# The path of the package is the last line printed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
do_build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) do_build=0 ;;
    --build-dir) build=$(cd "$2" && pwd); shift ;;
    *) echo "usage: scripts/package.sh [--no-build] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

for tool in dpkg-deb cmake gzip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "package.sh: $tool is missing" >&2; exit 1; }
done

if [ "$do_build" = 1 ]; then
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$jobs"
fi

package=pellum-printer-utility
version=$(sed -n 's/^project(PellumPrinterUtility VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
arch=$(dpkg --print-architecture 2>/dev/null || echo amd64)
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
maintainer="Pellum Printer Utility developers <support@pellum.example>"
# The date of the last commit, so that the same sources give the same package.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH=$epoch

work=$(mktemp -d "$build/package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps looks for the package's files below debian/PACKAGE.
stage="$work/debian/$package"
mkdir -p "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null

lib="$stage/usr/lib/$package"
for program in pellum-utility pellumctl pellum-virtual-printer; do
  [ -x "$lib/$program" ] || { echo "package.sh: $program was not built" >&2; exit 1; }
done
# Libraries are loaded, not run.
find "$lib" -maxdepth 1 -name '*.so' -exec chmod 0644 {} +

man="$stage/usr/share/man/man1/pellumctl.1"
[ -f "$man" ] && gzip -9n "$man"

doc="$stage/usr/share/doc/$package"
mkdir -p "$doc"
cat >"$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Pellum Printer Utility

Files: *
Copyright: $(date -u -d "@$epoch" +%Y) Pellum Printer Utility developers
License: proprietary
 All rights reserved.
EOF
changelog_date=$(date -u -R -d "@$epoch")
cat <<EOF | gzip -9n >"$doc/changelog.gz"
$package ($version) unstable; urgency=medium

  * Pellum Printer Utility $version.

 -- $maintainer  $changelog_date
EOF

# Folders made for files this build does not have (man page, completion).
find "$stage" -type d -empty -delete

# Every folder and file as dpkg expects them: owned by root (dpkg-deb
# --root-owner-group), no write bits for others.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f ! -perm -u+x -exec chmod 0644 {} +
find "$stage" -type f -perm -u+x -exec chmod 0755 {} +
find "$stage" -exec touch -h -d "@$epoch" {} +

# The Debian packages of the libraries the programs and printer libraries
# link (the printer libraries themselves are loaded by path, not linked).
elves=()
while IFS= read -r f; do elves+=("$f"); done < <(find "$lib" -maxdepth 1 -type f \( -perm -u+x -o -name '*.so' \))
depends=""
if command -v dpkg-shlibdeps >/dev/null 2>&1; then
  mkdir -p "$work/debian"
  printf 'Source: %s\nMaintainer: %s\n\nPackage: %s\nArchitecture: any\n' \
    "$package" "$maintainer" "$package" >"$work/debian/control"
  args=()
  for e in "${elves[@]}"; do args+=("-e$e"); done
  depends=$(cd "$work" && dpkg-shlibdeps -O "${args[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
else
  # Without dpkg-dev: the installed packages that hold the linked libraries.
  depends=$(for e in "${elves[@]}"; do ldd "$e" | awk '/=> \//{print $3}'; done | sort -u |
    while read -r so; do dpkg-query -S "$(readlink -f "$so")" 2>/dev/null || dpkg-query -S "$so" 2>/dev/null; done |
    cut -d: -f1 | sort -u | paste -sd, - | sed 's/,/, /g')
fi
[ -n "$depends" ] || { echo "package.sh: could not find the dependencies" >&2; exit 1; }
# Qt finds the display through a plug-in that no program links.
depends="$depends, qt6-qpa-plugins"

size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
mkdir -p "$stage/DEBIAN"
cat >"$stage/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Recommends: fonts-dejavu-core, fonts-wqy-microhei, fonts-ipafont-gothic, qt6-translations-l10n
Section: utils
Priority: optional
Description: configure and service thermal label printers
 Pellum Printer Utility keeps a list of label printers (USB, serial,
 parallel or network), reads and writes their settings in windows laid out
 for each model, runs service functions, downloads pictures, fonts and
 firmware, and offers a raw command console and a test label.
 .
 The package holds the desktop program (pellum-utility), the command-line
 tool (pellumctl), a virtual printer for trying everything without a
 printer (pellum-virtual-printer), and a udev rule that gives the group lp
 access to USB printers.
EOF
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
  xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

out="$build/${package}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$out" >/dev/null
echo "$out"
