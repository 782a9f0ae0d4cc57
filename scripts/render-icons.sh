#!/usr/bin/env bash
# Renders the icon's 64, 128 and 256 px PNGs from its SVG, next to it in packaging/icons. Run it after changing
# the SVG and commit the PNGs with it: the IconRenders test fails while they differ from a fresh render.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
for size in 64 128 256; do
  rsvg-convert --width "${size}" --height "${size}" --output "io.github.snapwick.Snapwick-${size}.png" \
    io.github.snapwick.Snapwick.svg
done
