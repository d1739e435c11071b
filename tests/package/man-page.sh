#!/bin/sh
# The manual page formats without a warning from groff, the way lintian checks it.
page="$1"
command -v man >/dev/null || { echo "SKIP: man is not installed"; exit 77; }
warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" | grep -q "STARTING AT LOGIN" || { echo "$page did not format"; exit 1; }
