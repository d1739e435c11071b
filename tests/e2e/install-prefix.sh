#!/bin/sh
# Installs the build into a fresh prefix and starts the program from there: it must find its
# windows' module in the prefix's private lib/ folder, the module libdll_res.so beside it (RPATH),
# and its help file in share/konnarit; the printing module it loads when it prints lies beside
# libdll_res.so.
set -eu
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/konnarit"
test -f "$prefix/share/konnarit/MONITOR.HLP"
windows="$(find "$prefix" -path '*/konnarit/libkonnarit_windows.so' | head -n 1)"
[ -n "$windows" ] || { echo "no windows' module in the prefix's private folder"; exit 1; }
lib="$(ldd "$windows" | awk '/libdll_res\.so/ { print $3 }')"
lib="$(realpath "$lib" 2>/dev/null || echo "$lib")"
case "$lib" in
"$prefix"/lib*/libdll_res.so) ;;
*) echo "libdll_res.so resolved to '$lib', not to the prefix's lib/"; exit 1 ;;
esac
test -f "$(dirname "$lib")/libkonnarit_print.so" || { echo "no printing module beside $lib"; exit 1; }

mkdir "$prefix/work"
cd "$prefix/work"
HOME="$prefix" XDG_CONFIG_HOME="$prefix/.config" QT_QPA_PLATFORM=offscreen "$prefix/bin/konnarit" &
pid=$!
sleep 1
kill -TERM "$pid"
wait "$pid"
test -f "$prefix/.config/konnarit/Monitor.ini"
echo "installed program ran from $prefix"
