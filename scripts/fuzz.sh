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
status=0
found=0
for target in build-fuzz/fuzz/*Fuzz; do
    [ -x "$target" ] || continue
    found=$((found + 1))
    name="$(basename "$target")"
    stem="${name%Fuzz}"
    seeds="fuzz/corpus/$stem"
    work="$scratch/$name"
    mkdir -p "$work/corpus" "$work/crashes"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$work/crashes/")
    [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
    echo "== $name for ${seconds}s"
    # libFuzzer reports every new input; its log is kept aside and only its end is shown.
    log="$work/fuzz.log"
    ok=1
    if [ -d "$seeds" ]; then
        "$target" "${args[@]}" "$work/corpus" "$seeds" >"$log" 2>&1 || ok=0
    else
        "$target" "${args[@]}" "$work/corpus" >"$log" 2>&1 || ok=0
    fi
    if [ "$ok" -eq 1 ]; then
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
    else
        status=1
        tail -n 60 "$log" >&2
    fi
    if [ -n "$(ls -A "$work/crashes")" ]; then
        echo "$name found failing inputs:" >&2
        for f in "$work/crashes"/*; do echo "  $(basename "$f"): $(head -c 256 "$f" | od -An -tx1 | head -4)" >&2; done
    fi
done
if [ "$found" -eq 0 ]; then
    echo "no fuzz targets were built" >&2
    exit 1
fi
exit "$status"
