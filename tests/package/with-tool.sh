#!/bin/sh
# Runs a validator, or skips (exit 77, which ctest counts as skipped) where it is not installed.
tool="$1"
shift
command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (./test installs it)"; exit 77; }
exec "$@"
