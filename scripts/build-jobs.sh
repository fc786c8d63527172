#!/usr/bin/env bash
# How many compile jobs this machine can take now: one per core and two more, as ninja would, but no more
# than the free memory holds at about 900 MB a job (a test file under the sanitizers), so that a small or
# busy machine builds slowly instead of having its compilers killed.
set -euo pipefail
cores=$(nproc)
jobs=$((cores + 2))
available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
if [ -n "$available_kb" ]; then
  by_memory=$((available_kb / (900 * 1024)))
  if [ "$by_memory" -lt "$jobs" ]; then jobs=$by_memory; fi
fi
if [ "$jobs" -lt 1 ]; then jobs=1; fi
echo "$jobs"
