#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target on its seed corpus for a while (60 s each, or
# KALVERA_FUZZ_SECONDS). New inputs and any crash go to a scratch folder, never into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset fuzz
cmake --build --preset fuzz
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
    if [ -d "$seeds" ]; then
        "$target" "${args[@]}" "$work/corpus" "$seeds" || status=1
    else
        "$target" "${args[@]}" "$work/corpus" || status=1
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
