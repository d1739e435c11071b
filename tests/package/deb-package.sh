#!/bin/sh
# Builds the Debian package from the build tree, checks it with lintian, unpacks it into a
# temporary folder and runs the program from there: it must find its resource library through
# its RPATH and have its help file where it looks for it.
set -eu
build="$1"
missing=""
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
done
[ -z "$missing" ] || { echo "SKIP: not installed:$missing (./test installs them)"; exit 77; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; exit 1; }
deb="$(ls "$tmp"/out/konnarit_*.deb)"

for field in Section Priority Maintainer Homepage Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || { echo "the package has no $field"; exit 1; }
done
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6widgets6 libqt6printsupport6 fonts-; do
    case "$depends" in *"$needed"*) ;; *) echo "Depends lacks $needed: $depends"; exit 1 ;; esac
done
twice="$(printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ *(.*//' | sort | uniq -d)"
[ -z "$twice" ] || { echo "Depends names $twice twice: $depends"; exit 1; }

# Run as root, lintian says that it is not recommended; the tags are what count.
if ! lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1; then
    grep -v 'running with root privileges' "$tmp/lintian.log"
    echo "lintian found errors or warnings"
    exit 1
fi

dpkg-deb -x "$deb" "$tmp/root"
program="$tmp/root/usr/bin/konnarit"
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH "$program" --version)"
[ "$version" = "konnarit $(dpkg-deb -f "$deb" Version)" ] || { echo "--version said '$version'"; exit 1; }
# The windows are a module in the private folder, which finds the resource library beside it.
windows="$(find "$tmp/root/usr/lib" -path '*/konnarit/libkonnarit_windows.so' | head -n 1)"
[ -n "$windows" ] || { echo "no windows' module in the package's private folder"; exit 1; }
lib="$(env -u LD_LIBRARY_PATH ldd "$windows" | awk '/libdll_res\.so/ { print $3 }')"
case "$(realpath "$lib" 2>/dev/null || echo "$lib")" in
"$tmp"/root/usr/lib/*konnarit/libdll_res.so) ;;
*) echo "libdll_res.so resolved to '$lib', not to the package's private folder"; exit 1 ;;
esac
# Printing is a module the program loads from the same folder when it prints.
test -f "$(dirname "$(realpath "$lib")")/libkonnarit_print.so" || { echo "no printing module in the private folder"; exit 1; }
# The help viewer looks beside the program and in ../share/konnarit.
test -f "$tmp/root/usr/bin/../share/konnarit/MONITOR.HLP" || { echo "no help file in usr/share/konnarit"; exit 1; }
echo "$(basename "$deb"): lintian clean; $version runs from the unpacked package"
