#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it on the demo project.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target kalvera-cli
echo "The desktop program is not built yet; kalvera-cli is in build/src/cli/."
