#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# ./run builds what the program needs to start and nothing else: the program, the tray's
# pictures it links and the print module it loads, but no test, benchmark or fuzz target.
# Usage: run-builds-the-program.sh SOURCE_DIR
set -eu
root="$1"
line="$(grep -E '^[[:space:]]*scripts/build\.sh[[:space:]]+build' "$root/run")" || {
    echo "FAIL: $root/run does not build with scripts/build.sh build"
    exit 1
}
targets="$(echo "$line" | sed -E 's/^[[:space:]]*scripts\/build\.sh[[:space:]]+build[[:space:]]*//')"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cmake -S "$root" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# shellcheck disable=SC2086 # the targets are words
ninja -C "$scratch/build" -t commands $targets >"$scratch/commands"
status=0
for needed in bin/konnarit bin/libdll_res.so bin/libkonnarit_print.so; do
    grep -q -- "-o $needed\( \|$\)" "$scratch/commands" || {
        echo "FAIL: ./run (targets: ${targets:-all}) does not build $needed"
        status=1
    }
done
if grep -E -- '-o bin/(tst_|bench_|fuzz_)' "$scratch/commands" >"$scratch/extra"; then
    echo "FAIL: ./run (targets: ${targets:-all}) builds more than the program:"
    sed -E 's/.*-o (bin\/[^ ]*).*/  \1/' "$scratch/extra" | sort -u | head -20
    status=1
fi
[ "$status" = 0 ] && echo "./run builds the program alone (targets: $targets)"
exit "$status"
