#!/usr/bin/env bash
# Peak memory of snapwick-cli recordings of a 240 x 320 virtual phone at 2x, from /usr/bin/time -v, in each
# format: the program's own (list), a one-frame recording, and recordings of growing length, which should
# stay flat: what a long recording takes beyond a one-frame one is set beside one frame's memory (its
# bitmap, its pixel stream and the enlarged frame as red, green and blue bytes).
# Usage: bench/recording_memory.sh [snapwick-cli, default build/release/src/cli/snapwick-cli]
set -euo pipefail
program=$(realpath "${1:-$(dirname "$0")/../build/release/src/cli/snapwick-cli}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Peak resident memory in KiB: the median of five runs, as a run's figure varies by a few hundred KiB.
peak() {
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f %M "$program" "$@" --virtual-phone --virtual-animate --virtual-size 240x320 \
      --virtual-format "$format" 2>&1 >/dev/null | tail -n 1
    rm -rf ./clip.*
  done | sort -n | sed -n 3p
}

for format in 12 13; do
  # Bitmap bytes (24 or 16 bits a pixel), stream bytes (4 or 2 a pixel) and the enlarged frame (3 a pixel, 4
  # pixels for each) of one frame.
  frame=$((240 * 320 * ((format == 12 ? 3 + 4 : 2 + 2) + 4 * 3) / 1024))
  own=$(peak list)
  echo "format $format: one frame ${frame} KiB; program's own ${own} KiB"
  for type in png gif mp4; do
    one=$(peak record --scale 2 --frames 1 -o "clip.$type")
    echo "  $type: one-frame recording ${one} KiB"
    for frames in 10 300; do
      used=$(peak record --scale 2 --frames "$frames" -o "clip.$type")
      echo "    record --frames $frames: ${used} KiB, $((used - one)) KiB beyond one frame's recording" \
        "($(awk -v g="$((used - one))" -v f="$frame" 'BEGIN { printf "%.2f", g / f }') x one frame)"
    done
  done
done
