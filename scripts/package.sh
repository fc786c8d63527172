#!/usr/bin/env bash
# Builds the Debian packages kalvera and kalvera-cli in the default build folder (into build/) and checks
# them: the launcher with desktop-file-validate, the software centre's entry with appstreamcli, both
# packages with lintian (no error, no warning). Needs the packages of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default -j "$(./scripts/build-jobs.sh)"
rm -f build/kalvera_*.deb build/kalvera-cli_*.deb
(cd build && cpack -G DEB)
desktop-file-validate data/kalvera.desktop
appstreamcli validate --no-net data/io.github.kalvera.Kalvera.metainfo.xml
allow_root=()
if [ "$(id -u)" -eq 0 ]; then allow_root=(--allow-root); fi
lintian "${allow_root[@]}" --fail-on error,warning build/kalvera_*.deb build/kalvera-cli_*.deb
ls build/kalvera_*.deb build/kalvera-cli_*.deb
