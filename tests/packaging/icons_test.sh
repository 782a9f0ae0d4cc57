#!/usr/bin/env bash
# The icon's PNGs are the current renders of its SVG (scripts/render-icons.sh), and the SVG is the same
# drawing as the program's hand-drawn 48 px icon.
# Usage: icons_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
icons="${source_dir}/packaging/icons"
svg="${icons}/io.github.snapwick.Snapwick.svg"
scratch=$(mktemp -d)
trap 'rm -rf "${scratch}"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for size in 64 128 256; do
  png="${icons}/io.github.snapwick.Snapwick-${size}.png"
  [[ "$(identify -format '%w x %h' "${png}")" == "${size} x ${size}" ]] || fail "${png##*/} is not ${size} px"
  rsvg-convert --width "${size}" --height "${size}" --output "${scratch}/${size}.png" "${svg}"
  compare -metric AE "${png}" "${scratch}/${size}.png" null: 2> /dev/null ||
    fail "${png##*/} is not the SVG's render: run scripts/render-icons.sh"
done

# Rendered at 48 px the SVG differs from the hand-drawn icon only in the shading of the rounded corners.
rsvg-convert --width 48 --height 48 --output "${scratch}/48.png" "${svg}"
compare -metric AE -fuzz 20% "${source_dir}/src/shell/resources/snapwick-48.png" "${scratch}/48.png" null: \
  2> /dev/null || fail "the SVG at 48 px is not the drawing of src/shell/resources/snapwick-48.png"
echo "the icon's PNGs are its SVG's renders, and the SVG matches the hand-drawn icon"
