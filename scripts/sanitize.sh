#!/usr/bin/env bash
# Builds the core and command-line tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset sanitize
cmake --build --preset sanitize -j "$(./scripts/build-jobs.sh)"
results=$(mktemp)
status=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset sanitize -j "$(nproc)" \
  --output-junit "$results" || status=$?
./scripts/engine-summary.py build-sanitize "$results"
rm -f "$results"
exit "$status"
