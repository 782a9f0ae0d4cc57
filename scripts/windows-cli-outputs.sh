#!/usr/bin/env bash
# Checks that snapwick-cli.exe under Wine writes the very bytes the Linux snapwick-cli writes: for each
# virtual phone (both pixel formats, two sizes, the built-in picture and a JPEG picture read through the
# Windows build's own JPEG reader), each file type (bmp, jpg, png), with and without enlargement, to a file
# and to standard output. Both programs save through the same writers, so this also covers Save Dump's files.
# Then that a recording in each format reads the same in ffprobe.
# Usage: scripts/windows-cli-outputs.sh WINDOWS_CLI LINUX_CLI [work folder]
# Expects the Wine environment of scripts/test-windows.sh (WINEPREFIX and a running wineserver).
set -euo pipefail
windows_cli=$(realpath "$1")
linux_cli=$(realpath "$2")
work=$(realpath -m "${3:-$(dirname "$1")/cli-outputs}")
picture=$(realpath "$(dirname "$0")/../src/shell/resources/splash.jpg")

rm -rf "${work}"
mkdir -p "${work}"
cd "${work}"

# Each row: a name, then the options of the phone and of the capture.
cases=(
  "rgb565-128x160|--virtual-phone --virtual-size 128x160 --virtual-format 12"
  "rgb888-128x160|--virtual-phone --virtual-size 128x160 --virtual-format 13"
  "rgb565-240x320|--virtual-phone --virtual-size 240x320 --virtual-format 12"
  "rgb888-240x320-scale-3|--virtual-phone --virtual-size 240x320 --virtual-format 13 --scale 3"
  "rgb888-jpeg-picture|--virtual-phone --virtual-size 176x208 --virtual-format 13 --virtual-picture ${picture}"
  "rgb565-jpeg-picture|--virtual-phone --virtual-size 176x208 --virtual-format 12 --virtual-picture ${picture}"
)

failures=0
compared=0
# Compares the two files of one run; names the first difference.
same() {
  compared=$((compared + 1))
  if cmp "$1" "$2"; then
    return
  fi
  echo "DIFFERENT: $1 $2" >&2
  failures=$((failures + 1))
}

for row in "${cases[@]}"; do
  name=${row%%|*}
  read -r -a options <<<"${row#*|}"
  # Wine hands a Unix path to the program as it is; the program reads it on drive Z:, which is /.
  for ext in bmp jpg png; do
    wine "${windows_cli}" capture "${options[@]}" -o "windows-${name}.${ext}" >/dev/null
    "${linux_cli}" capture "${options[@]}" -o "linux-${name}.${ext}" >/dev/null
    same "windows-${name}.${ext}" "linux-${name}.${ext}"
  done
  # Standard output takes the bytes as they are: no line ends added on Windows.
  wine "${windows_cli}" capture "${options[@]}" --format bmp -o - >"windows-${name}-stdout.bmp" 2>/dev/null
  same "windows-${name}-stdout.bmp" "linux-${name}.bmp"
done

# Recordings: the same recording in each format, at a steady rate of a still display so that both programs
# record the same frames, reads the same in ffprobe: container, codec, size, pixel format, rate, frame count
# and duration. A GIF on standard output reads as the file does.
probe() {
  ffprobe -v error -count_frames -show_entries \
    stream=codec_name,profile,width,height,pix_fmt,r_frame_rate,nb_read_frames,duration:format=format_name,duration \
    -of default=noprint_wrappers=1 "$1" >"$1.probe"
}
record=(record --virtual-phone --virtual-size 128x160 --virtual-format 12 --fps 10 --frames 6 --scale 2)
for ext in png gif mp4 y4m; do
  wine "${windows_cli}" "${record[@]}" -o "windows-recording.${ext}" >/dev/null
  "${linux_cli}" "${record[@]}" -o "linux-recording.${ext}" >/dev/null
  probe "windows-recording.${ext}"
  probe "linux-recording.${ext}"
  same "windows-recording.${ext}.probe" "linux-recording.${ext}.probe"
done
wine "${windows_cli}" "${record[@]}" -o - >"windows-recording-stdout.gif" 2>/dev/null
probe "windows-recording-stdout.gif"
same "windows-recording-stdout.gif.probe" "linux-recording.gif.probe"
cat linux-recording.mp4.probe

echo "${compared} files compared, ${failures} different (in ${work})"
((failures == 0))
