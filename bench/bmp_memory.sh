#!/usr/bin/env bash
# Peak memory of snapwick-cli writing a BMP of a 4096 x 4096 virtual phone, from /usr/bin/time: at
# --scale 1 and at --scale 8 (a 32768 x 32768 picture, a file of 2 or 3 GB), into a file and to standard
# output. The rows go out as they are enlarged, so --scale 8 should take about what --scale 1 takes: the
# capture's own memory. The file is written into a temporary folder, which needs 3 GB free.
# Usage: bench/bmp_memory.sh [snapwick-cli, default build/release/src/cli/snapwick-cli]
set -euo pipefail
program=$(realpath "${1:-$(dirname "$0")/../build/release/src/cli/snapwick-cli}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Peak resident memory in KiB of one capture with the options given.
peak() {
  /usr/bin/time -f %M "$program" capture --virtual-phone --virtual-size 4096x4096 --virtual-format "$format" \
    --format bmp "$@" 2>&1 >/dev/null | tail -n 1
  rm -f shot.bmp
}

for format in 12 13; do
  for scale in 1 8; do
    echo "format $format, --scale $scale: into a file $(peak --scale "$scale" -o shot.bmp) KiB," \
      "to standard output $(peak --scale "$scale" -o -) KiB"
  done
done
