#!/usr/bin/env bash
# The Debian package, as a technician's workstation would get it: packed
# from this build, it holds the programs, libraries, shipped files, commands,
# menu entry, icon and udev rule; unpacked into a folder nobody may write,
# pellumctl from it downloads a picture to a virtual printer on loopback and
# the converted picture lands in the user's folder ($XDG_CONFIG_HOME).
#
#   tests/package/package_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
vp_pid=""
cleanup() {
  [ -n "$vp_pid" ] && kill "$vp_pid" 2>/dev/null || true
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

deb=$("$root/scripts/package.sh" --no-build --build-dir "$build" | tail -n 1)
[ -f "$deb" ] || fail "no package was made"
case "$(basename "$deb")" in
  pellum-printer-utility_*_*.deb) ;;
  *) fail "package name $(basename "$deb")" ;;
esac

# The contents list: the path of every entry (a link's target left off).
listing=$(dpkg-deb -c "$deb")
contents=$(awk '{print $6}' <<<"$listing")
app=./usr/lib/pellum-printer-utility
required=(
  "$app/pellum-utility" "$app/pellumctl" "$app/pellum-virtual-printer"
  "$app/libTSPL_SDK.so" "$app/libCPCL_SDK.so" "$app/libESC_SDK.so"
  "$app/files/PellumLanguage.ini" "$app/files/PrinterTypeList_Label.ini"
  "$app/files/CompanyPrinterList_Label.txt" "$app/files/PrinterMap.ini" "$app/files/PortMap.ini"
  "$app/icons/icon.ico" "$app/profiles.ini"
  ./usr/bin/pellum-utility ./usr/bin/pellumctl ./usr/bin/pellum-virtual-printer
  ./usr/share/applications/pellum-printer-utility.desktop
  ./usr/share/icons/hicolor/32x32/apps/pellum-printer-utility.png
  ./usr/lib/udev/rules.d/60-pellum-printer-utility.rules
  ./usr/share/doc/pellum-printer-utility/copyright
)
[ -f "$build/bin/pellumctl.1" ] && required+=(./usr/share/man/man1/pellumctl.1.gz)
[ -f "$build/bin/pellumctl-completion.bash" ] &&
  required+=(./usr/share/bash-completion/completions/pellumctl)
for path in "${required[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
# What a run writes beside the programs in build/bin is never packed.
if grep -E '/(PrinterList\.txt|CBT\.bmp|[^/]*\.state|[^/]*\.journal)$' <<<"$contents"; then
  fail "the package holds files of a run"
fi
for cmd in pellum-utility pellumctl pellum-virtual-printer; do
  grep -qE "\./usr/bin/$cmd -> \.\./lib/pellum-printer-utility/$cmd\$" <<<"$listing" ||
    fail "/usr/bin/$cmd is no link into the program folder"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libc6 libqt6core6 libqt6widgets6 qt6-qpa-plugins; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# Unpacked into a folder made read-only (for root too: the program decides by
# the folder's permission bits).
dpkg-deb -x "$deb" "$scratch/root"
chmod -R a-w "$scratch/root"
export XDG_CONFIG_HOME="$scratch/config" HOME="$scratch/home" PELLUM_LANGID=1033
mkdir -p "$HOME"

"$scratch/root/usr/bin/pellum-virtual-printer" --model "PL-Kapok 420" --listen 127.0.0.1:0 \
  >"$scratch/vp.out" 2>&1 &
vp_pid=$!
addr=""
for _ in $(seq 100); do
  addr=$(sed -n 's/^LISTEN //p' "$scratch/vp.out" | head -n 1)
  [ -n "$addr" ] && break
  kill -0 "$vp_pid" 2>/dev/null || fail "the virtual printer stopped: $(cat "$scratch/vp.out")"
  sleep 0.1
done
[ -n "$addr" ] || fail "the virtual printer did not listen"
case "$addr" in 127.*) ;; *) fail "the virtual printer listens on $addr, not loopback" ;; esac

out=$("$scratch/root/usr/bin/pellumctl" --model "PL-Kapok 420" --port "NET,$addr" \
  files download "$root/tests/package/pic.bmp" 2>&1) || fail "pellumctl: $out"
user="$XDG_CONFIG_HOME/pellum-printer-utility"
[ -s "$user/CBT.bmp" ] || fail "no converted picture in $user: $out"
[ "$(head -c 2 "$user/CBT.bmp")" = BM ] || fail "the converted picture is no BMP"
if find "$scratch/root" -name CBT.bmp | grep -q .; then
  fail "the converted picture was written into the program folder"
fi
echo "package test passed: $(basename "$deb")"
