#!/usr/bin/env bash
# Installs every Debian package needed to build, run, test and benchmark Kalvera.
# Run as root (or through sudo) on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  g++ clang cmake ninja-build pkg-config clang-format ccache
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev libx11-dev
  libsqlite3-dev sqlite3
  postgresql libpq-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc
  libzip-dev zipcmp zipmerge ziptool libpugixml-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libglpk-dev coinor-libclp-dev
  fonts-dejavu-core fontconfig poppler-utils xvfb xauth
  dpkg-dev file desktop-file-utils appstream lintian debootstrap
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
