#!/usr/bin/env bash
# Configures and builds into the folder given (default: build). KONNARIT_SANITIZE=ON builds
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKONNARIT_SANITIZE="${KONNARIT_SANITIZE:-OFF}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
