#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target on its seed corpus for a while (60 s each, or
# KALVERA_FUZZ_SECONDS). New inputs and any crash go to a scratch folder, never into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset fuzz
cmake --build --preset fuzz -j "$(./scripts/build-jobs.sh)"
seconds="${KALVERA_FUZZ_SECONDS:-60}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# One target: its log is kept aside; what it ends with is told in target order after all have run.
run_target() {
    local target="$1" name stem seeds work
    name="$(basename "$target")"
    stem="${name%Fuzz}"
    seeds="fuzz/corpus/$stem"
    work="$scratch/$name"
    mkdir -p "$work/corpus" "$work/crashes"
    local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                -artifact_prefix="$work/crashes/")
    [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
    local corpora=("$work/corpus")
    [ -d "$seeds" ] && corpora+=("$seeds")
    if "$target" "${args[@]}" "${corpora[@]}" >"$work/fuzz.log" 2>&1; then
        echo 0 >"$work/status"
    else
        echo 1 >"$work/status"
    fi
}
# The targets run side by side, as many at a time as there are cores, so that the fuzzing takes its
# minute per target of work in less wall time.
targets=()
for target in build-fuzz/fuzz/*Fuzz; do
    [ -x "$target" ] && targets+=("$target")
done
if [ "${#targets[@]}" -eq 0 ]; then
    echo "no fuzz targets were built" >&2
    exit 1
fi
slots="$(nproc)"
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
    echo "== $(basename "$target") for ${seconds}s"
    run_target "$target" &
done
wait
status=0
for target in "${targets[@]}"; do
    name="$(basename "$target")"
    work="$scratch/$name"
    echo "== $name"
    # libFuzzer reports every new input; only the end of its log is shown.
    if [ "$(cat "$work/status" 2>/dev/null || echo 1)" -eq 0 ]; then
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/fuzz.log" || true
    else
        status=1
        tail -n 60 "$work/fuzz.log" >&2
    fi
    if [ -n "$(ls -A "$work/crashes")" ]; then
        echo "$name found failing inputs:" >&2
        for f in "$work/crashes"/*; do echo "  $(basename "$f"): $(head -c 256 "$f" | od -An -tx1 | head -4)" >&2; done
    fi
done
exit "$status"
