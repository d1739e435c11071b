#!/usr/bin/env bash
# Installs the Debian packages of the lists named (files of scripts/, by default packages.txt:
# what building and running need) that are missing; quick when none is.
# When another install or an automatic update holds the package manager's lock, it says so and
# waits (KONNARIT_LOCK_WAIT seconds, 300 by default) instead of failing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
wait_limit="${KONNARIT_LOCK_WAIT:-300}"
# The locks of dpkg and apt; a test points this at files of its own.
read -r -a locks <<< "${KONNARIT_PACKAGE_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}"

[ $# -gt 0 ] || set -- packages.txt
missing=()
for list in "$@"; do
    [ -f "$here/$list" ] || { echo "install-deps.sh: no package list $here/$list" >&2; exit 1; }
    while read -r pkg; do
        pkg="${pkg%%#*}"
        pkg="${pkg//[[:space:]]/}"
        [ -n "$pkg" ] || continue
        status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
        [ "$status" = "install ok installed" ] || missing+=("$pkg")
    done < "$here/$list"
done

[ ${#missing[@]} -eq 0 ] && exit 0

fail() {
    echo "install-deps.sh: $1; could not install: ${missing[*]}" >&2
    exit 1
}

# The pid and name of a process holding one of the locks, or nothing. /proc/locks names a file by
# its device (hex major:minor) and inode, and is readable without root.
lock_holder() {
    local file id pid
    for file in "${locks[@]}"; do
        [ -e "$file" ] || continue
        id="$(printf '%02x:%02x:%s' "$(stat -L -c '%Hd' "$file")" "$(stat -L -c '%Ld' "$file")" "$(stat -L -c '%i' "$file")")"
        pid="$(awk -v id="$id" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks)"
        if [ -n "$pid" ]; then
            echo "$pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo gone))"
            return
        fi
    done
}

wait_for_lock() {
    local holder deadline=$((SECONDS + wait_limit)) said=""
    while holder="$(lock_holder)" && [ -n "$holder" ]; do
        if [ -z "$said" ]; then
            echo "The package manager is busy (process $holder holds its lock); waiting up to ${wait_limit} s..."
            said=yes
        fi
        [ "$SECONDS" -lt "$deadline" ] || fail "the package manager's lock is still held by process $holder after ${wait_limit} s"
        sleep 2
    done
    [ -z "$said" ] || echo "The package manager is free again."
}

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || fail "need root (or sudo)"
    sudo=(sudo env DEBIAN_FRONTEND=noninteractive)
fi
export DEBIAN_FRONTEND=noninteractive
# apt waits on its own for a lock taken between our look and its start.
apt=("${sudo[@]}" apt-get -o "DPkg::Lock::Timeout=$wait_limit")
wait_for_lock
"${apt[@]}" update -qq || fail "apt-get update failed"
wait_for_lock
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" || fail "apt-get install failed"
