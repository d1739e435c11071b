#!/usr/bin/env bash
# Runs the README's test command (./test) in a Debian 13 system made for the run: mmdebstrap
# --variant=apt trixie in a temporary folder, with git and tzdata as a desktop has them, and a copy
# of this checkout (what git would commit, changed or new files included) in /src.
#
# Everything mounted for it (the system's root bound onto itself, /proc, /sys, /dev, a /dev/shm of
# its own) lives in a mount namespace of its own, so nothing of it reaches the host's mount table,
# and is unmounted before the namespace ends; the folder is removed only once nothing is mounted
# below it. The suite runs in network, IPC, UTS and process namespaces of its own too: it shares
# the kernel with whatever else runs on the machine (the Debian 12 suite, another engineer's), and
# its displays, links, abstract sockets and processes must not meet theirs.
#
# Needs root, mmdebstrap, unshare and ip. KONNARIT_DEBIAN13_DIR names the folder to use (it must not
# exist yet); KONNARIT_DEBIAN13_KEEP=1 keeps it afterwards. Debian's registry is needed for the
# system and its packages only; the suite itself runs with no network but its own loopback.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
self="$root/scripts/debian13.sh"

# The mounts a chroot into $1 needs, for the duration of the command after it; run inside a
# private mount namespace (see below).
inside() {
    sys="$1"
    shift
    unmount() {
        local status=$?
        umount -R "$sys" 2>/dev/null || umount -R -l "$sys" 2>/dev/null || true
        return "$status"
    }
    trap unmount EXIT
    # The system's root is a mount point, as a real system's is, so that what a test does to "/"
    # (making it private in a namespace of its own) works as it does there.
    mount --bind "$sys" "$sys"
    mount -t proc proc "$sys/proc"
    mount --rbind /sys "$sys/sys"
    mount --rbind /dev "$sys/dev"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$sys/dev/shm"
    chroot "$sys" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM=dumb CI="${CI:-}" "$@"
}

case "${1:-}" in
--inside)
    shift
    inside "$@"
    exit
    ;;
--inside-isolated)
    # A network namespace starts with its loopback down.
    shift
    ip link set lo up
    inside "$@"
    exit
    ;;
esac

[ "$(id -u)" -eq 0 ] || { echo "debian13.sh: needs root (mounts and chroot)" >&2; exit 1; }
for tool in mmdebstrap unshare ip; do
    command -v "$tool" >/dev/null || { echo "debian13.sh: $tool is missing; scripts/install-deps.sh packages-ci.txt installs it" >&2; exit 1; }
done

if [ -n "${KONNARIT_DEBIAN13_DIR:-}" ]; then
    work="$KONNARIT_DEBIAN13_DIR"
    mkdir "$work"
else
    work="$(mktemp -d "${TMPDIR:-/var/tmp}/konnarit-debian13.XXXXXX")"
fi
work="$(cd "$work" && pwd)"
sys="$work/sys"

# What is mounted at or below the folder, as the host sees it.
mountsBelow() {
    awk -v dir="$work" '{ gsub(/\\040/, " ", $5) } $5 == dir || index($5, dir "/") == 1 { print $5 }' /proc/self/mountinfo
}

cleanup() {
    local status=$?
    if [ -n "$(mountsBelow)" ]; then
        echo "debian13.sh: still mounted below $work, unmounting:" $(mountsBelow) >&2
        umount -R "$work" 2>/dev/null || true
        [ -z "$(mountsBelow)" ] || umount -R -l "$work" 2>/dev/null || true
    fi
    if [ -n "$(mountsBelow)" ]; then
        echo "debian13.sh: not removing $work: still mounted:" $(mountsBelow) >&2
        exit 1
    fi
    if [ "${KONNARIT_DEBIAN13_KEEP:-0}" = 1 ]; then
        echo "debian13.sh: kept $work"
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap cleanup EXIT

started=$SECONDS
echo "debian13.sh: making a Debian 13 system in $sys"
mmdebstrap --quiet --variant=apt --include=git,tzdata trixie "$sys"
# What a system's installer writes and mmdebstrap does not.
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' > "$sys/etc/hosts"
echo "debian13.sh: made in $((SECONDS - started)) s"

# The checkout as git sees it (tracked and new files, without what .gitignore leaves out), as a
# repository of its own, since the layer and format checks ask git for the files.
mkdir "$sys/src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
    [ -e "$f" ] && printf '%s\0' "$f"
done | tar --null -T - -cf -) | tar -C "$sys/src" -xf -
chroot "$sys" /bin/sh -c 'cd /src && git init -q . && git add -A'

# The packages first, with the host's network; then the suite, isolated.
unshare --mount --propagation private -- "$self" --inside "$sys" /src/scripts/install-deps.sh packages.txt packages-test.txt
unshare --mount --propagation private --net --ipc --uts --pid --fork --kill-child -- \
    "$self" --inside-isolated "$sys" /bin/bash -c 'cd /src && ./test'
