#!/bin/sh
# The layer check passes on the tree and fails, naming the file and the include, on each planted
# include that points up.
set -eu
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$src/scripts/check-layers.sh" "$src" >/dev/null

plant() { # file include
    rm -rf "$work/t" && mkdir -p "$work/t" && cd "$work/t" && git init -q .
    mkdir -p "$(dirname "$1")" && printf '#include "%s"\n' "$2" > "$1" && git add "$1"
    if "$src/scripts/check-layers.sh" "$work/t" 2> "$work/err"; then
        echo "not refused: $1 including $2" >&2
        exit 1
    fi
    grep -q "$1:1 includes \"$2\"" "$work/err" || { cat "$work/err" >&2; exit 1; }
}
plant platform/storage/Paths.cpp logic/HistoryLines.h
plant platform/storage/Paths.cpp platform/line/Tapi.h
plant platform/line/Ras.cpp platform/desktop/Guard.h
plant platform/DateTime.cpp platform/storage/Paths.h
plant logic/history/HistoryFile.cpp forms/MainMon.h
plant logic/history/HistoryFile.cpp app/Main.h
plant forms/MainMon.cpp app/Main.h
plant recorder/Recorder.cpp forms/MainMon.h
plant recorder/Recorder.cpp platform/desktop/Guard.h
plant bus/StatusService.cpp forms/MainMon.h
plant forms/MainMon.cpp bus/StatusService.h
plant logic/history/HistoryFile.cpp recorder/Recorder.h
plant logic/history/HistoryFile.cpp logic/usage/Volume.h
plant logic/connection/LineCalls.cpp logic/allowance/Allowance.h
# A header of a room of the logic that declares another room's namespace.
rm -rf "$work/t" && mkdir -p "$work/t/logic/usage" && cd "$work/t" && git init -q .
printf 'namespace history {\nclass HistoryStore;\n}\n' > logic/usage/UsageStore.h && git add logic/usage/UsageStore.h
if "$src/scripts/check-layers.sh" "$work/t" 2> "$work/err"; then
    echo "not refused: a usage header declaring namespace history" >&2
    exit 1
fi
grep -q 'logic/usage/UsageStore.h:1 declares the namespace history' "$work/err" || { cat "$work/err" >&2; exit 1; }
echo "check-layers: the planted includes are refused"
