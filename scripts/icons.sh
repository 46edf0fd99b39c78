#!/usr/bin/env bash
# Renders the program's icon, data/icons/valmo.svg, into the PNG sizes that are
# installed beside it and compiled into the program. Run it after editing the
# SVG and commit the PNGs with it. Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
for size in 48 128 256; do
  rsvg-convert -w "$size" -h "$size" "$here/data/icons/valmo.svg" -o "$here/data/icons/valmo-$size.png"
done
