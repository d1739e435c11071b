#!/usr/bin/env bash
# The targets point one way: app -> forms and bus (the recorder's two views, which do not see
# each other) -> recorder -> logic -> platform, and inside the platform desktop and line ->
# storage -> base; the recorder needs no display, so it sees no desktop. Fails naming every file
# and include that points back up.
# An argument names the tree to check (default: this checkout).
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# The layer a path belongs to, as a rank: a file may include only paths of its own rank or below.
rank() {
    case "$1" in
    app/*) echo 7 ;;
    forms/* | bus/*) echo 6 ;;
    recorder/*) echo 5 ;;
    logic/*) echo 4 ;;
    platform/desktop/* | platform/line/*) echo 3 ;;
    platform/storage/*) echo 2 ;;
    platform/*) echo 1 ;;
    *) echo 0 ;;
    esac
}

# Rooms of one rank that must not see each other either.
room() {
    case "$1" in
    platform/desktop/*) echo desktop ;;
    platform/line/*) echo line ;;
    forms/*) echo forms ;;
    bus/*) echo bus ;;
    *) echo "" ;;
    esac
}

# What needs no display: the recorder and its bus view run with none.
headless() {
    case "$1" in
    recorder/* | bus/* | logic/*) return 0 ;;
    *) return 1 ;;
    esac
}

bad=0
while IFS= read -r file; do
    from="$(rank "$file")"
    [ "$from" -gt 0 ] || continue
    while IFS= read -r hit; do
        line="${hit%%:*}"
        target="$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<< "${hit#*:}")"
        to="$(rank "$target")"
        if [ "$to" -gt "$from" ] || { [ "$to" -eq "$from" ] && [ -n "$(room "$target")" ] &&
            [ "$(room "$target")" != "$(room "$file")" ]; } ||
            { headless "$file" && [ "$(room "$target")" = desktop ]; }; then
            echo "check-layers: $file:$line includes \"$target\", a layer above it" >&2
            bad=1
        fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files -- 'app/*' 'forms/*' 'bus/*' 'recorder/*' 'logic/*' 'platform/*' | grep -E '\.(cpp|h)$')

if [ "$bad" -ne 0 ]; then
    echo "check-layers: the layers are app -> forms, bus -> recorder -> logic -> platform (desktop, line -> storage" \
        "-> base); the recorder and the bus see no desktop" >&2
    exit 1
fi
echo "check-layers: every include points down"
