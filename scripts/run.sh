#!/usr/bin/env bash
# Installs what is needed, builds kalvera-cli, creates the demo project database when it is not there
# yet and prints its status.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target kalvera-cli
mkdir -p demo
if [ ! -e demo/plant.kvdb ]; then
  ./build/src/cli/kalvera-cli db demo demo/plant.kvdb >/dev/null
  echo "Created the demo plant in demo/plant.kvdb."
fi
./build/src/cli/kalvera-cli db status demo/plant.kvdb
