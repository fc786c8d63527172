#!/usr/bin/env bash
# The database benchmarks on both engines in one run: starts a throwaway PostgreSQL server (as the tests
# do, on a Unix socket only), runs the engine cases of the benchmark program against it beside SQLite,
# and stops the server however the run ends. Extra arguments go to the benchmark program.
#   scripts/bench-engines.sh [BUILD_DIR] [--benchmark_... options]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build=$1
  shift
fi
state=$(mktemp -d)
trap './scripts/pg-test-server.sh stop "$state" >/dev/null; rm -rf "$state"' EXIT
./scripts/pg-test-server.sh start "$state"
if [ -f "$state/uri" ]; then
  KALVERA_PG_TEST_URI=$(cat "$state/uri")
  export KALVERA_PG_TEST_URI
fi
"$build/bench/kalvera_bench" --benchmark_filter='^BM_Engine' "$@"
