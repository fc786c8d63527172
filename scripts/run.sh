#!/usr/bin/env bash
# Installs what is needed, builds the programs, creates the demo project (its database and a project
# file pointing at it) when it is not there yet and starts the desktop program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target kalvera kalvera-cli -j "$(./scripts/build-jobs.sh)"
mkdir -p demo
if [ ! -e demo/plant.kvdb ]; then
  ./build/src/cli/kalvera-cli db demo demo/plant.kvdb >/dev/null
  echo "Created the demo plant in demo/plant.kvdb."
fi
if [ ! -e demo/plant.kvr ]; then
  # The project keeps the full path of its database, so that it opens from any working folder.
  ./build/src/cli/kalvera-cli project new demo/plant.kvr --db "$(realpath demo/plant.kvdb)" >/dev/null
  echo "Created the demo project demo/plant.kvr."
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display here. To start the desktop program on a virtual one:"
  echo "  xvfb-run -a ./build/src/gui/kalvera demo/plant.kvr"
  echo "or look at the demo project with the command line:"
  echo "  ./build/src/cli/kalvera-cli db status demo/plant.kvdb"
  exit 0
fi
exec ./build/src/gui/kalvera demo/plant.kvr
