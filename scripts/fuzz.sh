#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (in build-fuzz/, or the folder given) and runs
# each one for FUZZ_SECONDS (default 15) over its seed corpus fuzz/corpus/NAME, FUZZ_JOBS of them
# at a time (default: half the cores, so each has a core to itself). New inputs go to a scratch
# folder, not the repository.
# Fails when a target finds a crash, a leak, undefined behaviour or a broken promise; the input
# is kept in build-fuzz/findings/. Prints each target's inputs a second.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-fuzz}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds="${FUZZ_SECONDS:-15}"
cores="$(nproc)"
jobs="${FUZZ_JOBS:-$(((cores + 1) / 2))}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKONNARIT_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# The longest input each target is given: enough for its format, small enough to stay fast.
declare -A maxLen=(
    [fuzz_date_time]=64 [fuzz_duration]=32 [fuzz_int_convert]=40 [fuzz_profile]=512
    [fuzz_machine_facts]=1024 [fuzz_registry_value]=256 [fuzz_registry_hive]=256 [fuzz_history]=512
    [fuzz_history_readers]=512 [fuzz_usage]=512 [fuzz_journal]=512
    [fuzz_line_settings]=512 [fuzz_pppd_files]=512 [fuzz_netlink]=1024 [fuzz_link_tracker]=2048
    [fuzz_allowance]=256
)

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
findings="$build/findings"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run() {
    local name="$1"
    local dict=()
    [ -f "$root/fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")
    mkdir -p "$scratch/$name"
    local status=0
    "$build/bin/$name" -max_total_time="$seconds" -max_len="${maxLen[$name]:-256}" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$scratch/$name-" "${dict[@]}" \
        "$scratch/$name" "$root/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1 || status=$?
    # The processor time it took, so the rate stays that of one core on a busy machine.
    times >"$scratch/$name.times"
    return "$status"
}

# Seconds of user and system time from the "0m1.5s 0m0.2s" that times prints.
cpuSeconds() {
    sed -n 's/\([0-9]*\)m\([0-9.]*\)s/\1 \2/gp' "$1" | awk 'NR == 2 { print $1 * 60 + $2 + $3 * 60 + $4 }'
}

names=()
for name in "${!maxLen[@]}"; do names+=("$name"); done
mapfile -t names < <(printf '%s\n' "${names[@]}" | sort)
pids=()
for name in "${names[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run "$name" &
    pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
    name="${names[$i]}"
    status=0
    wait "${pids[$i]}" || status=$?
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$scratch/$name.log")"
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")"
    perCore="$(awk -v runs="${runs:-0}" -v cpu="$(cpuSeconds "$scratch/$name.times")" \
        'BEGIN { if (cpu > 0) printf "%d", runs / cpu; else print "?" }')"
    if [ "$status" -eq 0 ]; then
        printf '%-22s %8s inputs/s of processor time (%s/s elapsed), %s inputs  ok\n' "$name" "$perCore" \
            "${rate:-?}" "${runs:-?}"
    else
        failed=1
        printf '%-22s FAILED (exit %s)\n' "$name" "$status"
        tail -n 40 "$scratch/$name.log"
        mkdir -p "$findings"
        for artifact in "$scratch/$name"-*; do
            [ -e "$artifact" ] && cp "$artifact" "$findings/" && echo "kept: $findings/$(basename "$artifact")"
        done
    fi
done
exit "$failed"
