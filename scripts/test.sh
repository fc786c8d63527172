#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(./scripts/build-jobs.sh)"
# The log ends with how many tests ran on each database engine, passed or not.
results=$(mktemp)
status=0
ctest --preset default -j "$(nproc)" --output-junit "$results" || status=$?
./scripts/engine-summary.py build "$results"
rm -f "$results"
exit "$status"
