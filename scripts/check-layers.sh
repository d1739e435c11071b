#!/usr/bin/env bash
# The targets point one way: app -> forms and bus (the recorder's two views, which do not see
# each other) -> recorder -> logic -> platform, and inside the platform desktop and line ->
# storage -> base; the recorder needs no display, so it sees no desktop. The logic is in rooms too,
# each one namespace of its name: report -> allowance, connection, status -> usage -> history ->
# monitor (and dialogs alone). Fails naming every file and include that points back up, and every
# header of a room of the logic that declares another room's namespace.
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

# The rooms of the logic, as ranks: a room sees the rooms of lower ranks only.
logicRoom() {
    case "$1" in
    logic/report/*) echo 5 ;;
    logic/allowance/* | logic/connection/* | logic/status/*) echo 4 ;;
    logic/usage/*) echo 3 ;;
    logic/history/*) echo 2 ;;
    logic/monitor/* | logic/dialogs/*) echo 1 ;;
    logic/*) echo 0 ;; # not in a room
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
        fromRoom="$(logicRoom "$file")" toRoom="$(logicRoom "$target")"
        if [ -n "$fromRoom" ] && [ -n "$toRoom" ] && [ "$(dirname "$file")" != "$(dirname "$target")" ] &&
            [ "$toRoom" -ge "$fromRoom" ]; then
            echo "check-layers: $file:$line includes \"$target\", a room of the logic it may not see" >&2
            bad=1
        fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files -- 'app/*' 'forms/*' 'bus/*' 'recorder/*' 'logic/*' 'platform/*' | grep -E '\.(cpp|h)$')

# Every file of the logic is in a room, and a room's headers declare its namespace and no other
# room's (the platform's and the standard's may be named ahead).
while IFS= read -r file; do
    own="$(cut -d/ -f2 <<< "$file")"
    if [ "$(logicRoom "$file")" = 0 ]; then
        echo "check-layers: $file is in no room of the logic" >&2
        bad=1
        continue
    fi
    while IFS= read -r hit; do
        name="$(sed -E 's/^[0-9]+:[[:space:]]*namespace[[:space:]]+([A-Za-z_]+).*/\1/' <<< "$hit")"
        case "$name" in
        "$own" | platform | std | Qt) ;;
        *)
            echo "check-layers: $file:${hit%%:*} declares the namespace $name, not its room's ($own)" >&2
            bad=1
            ;;
        esac
    done < <(grep -n -E '^[[:space:]]*namespace[[:space:]]+[A-Za-z_]+' "$file" || true)
done < <(git ls-files -- 'logic/*' | grep -E '\.h$')

if [ "$bad" -ne 0 ]; then
    echo "check-layers: the layers are app -> forms, bus -> recorder -> logic -> platform (desktop, line -> storage" \
        "-> base); the recorder and the bus see no desktop; the logic's rooms are report -> allowance, connection," \
        "status -> usage -> history -> monitor, and dialogs" >&2
    exit 1
fi
echo "check-layers: every include points down"
