#!/usr/bin/env bash
# Remakes the hicolor PNG icons under data/icons from the two SVG icons, at the sizes desktops look for.
# Needs rsvg-convert (scripts/install-tools.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 22 24 32 48 64 128 256; do
    dir="data/icons/hicolor/${size}x${size}"
    mkdir -p "$dir/apps" "$dir/mimetypes"
    rsvg-convert -w "$size" -h "$size" data/kalvera.svg -o "$dir/apps/kalvera.png"
    rsvg-convert -w "$size" -h "$size" data/application-x-kalvera-project.svg \
        -o "$dir/mimetypes/application-x-kalvera-project.png"
done
