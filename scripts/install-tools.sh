#!/usr/bin/env bash
# Installs the tools that neither the build nor the tests need: the Python modules and the spreadsheet
# converter that remake the workbook fixtures (tests/core/import/data/make-fixtures.py), SciPy,
# whose HiGHS solver bench/highs_ratio.py runs beside the solver benchmark, and the SVG renderer that
# remakes the PNG icons (scripts/make-icons.sh). Run as root (or through sudo)
# on Debian 12, after scripts/install-deps.sh.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends \
  python3-openpyxl python3-xlwt libreoffice-calc-nogui python3-scipy librsvg2-bin
