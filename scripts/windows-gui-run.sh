#!/usr/bin/env bash
# Runs the real snapwick.exe under Wine on a virtual X server with the openbox window manager, driven with
# the virtual phone as a user would: shoots the splash, checks that the main window keeps its fixed size,
# does File > Connect and Dump, shoots the main window,
# saves the dump as PNG with Save Dump, opens Help > About and shoots it, records an MP4 with Settings >
# Recording and View > Record and shoots that, and ends with File > Exit. The
# saved PNG must be byte for byte the file that the Linux snapwick-cli writes for the same phone.
# Usage: scripts/windows-gui-run.sh SNAPWICK_EXE LINUX_CLI [output folder, default screenshots beside the exe's build]
# Expects the Wine environment of scripts/test-windows.sh (WINEPREFIX); starts its own wineserver user.
set -euo pipefail
self=$(realpath "$0")
program=$(realpath "$1")
linux_cli=$(realpath "$2")
out=$(realpath -m "${3:-$(dirname "$1")/../../screenshots}")
cd "$(dirname "$0")/.."

# The rest runs on a virtual X server of its own, managed by openbox.
if [[ -z "${SNAPWICK_GUI_RUN_ON_SERVER:-}" ]]; then
  rm -rf "${out}"
  mkdir -p "${out}"
  SNAPWICK_GUI_RUN_ON_SERVER=1 exec tests/shell/with-window-manager.sh "${self}" "${program}" "${linux_cli}" "${out}"
fi

# The phone the run connects to, the same for both programs.
phone=(--virtual-phone --virtual-size 176x208 --virtual-format 13)

app_pid=
cleanup() {
  if [[ -n "${app_pid}" ]]; then
    kill "${app_pid}" 2>/dev/null || true
    wait "${app_pid}" 2>/dev/null || true
  fi
}
trap cleanup EXIT

source scripts/window-driving.sh

# Waits until no visible window has the title $1.
window_gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "the window \"$1\" stayed" >&2
  return 1
}

# The message box captioned $1 is answered with Enter.
answer_box() {
  local box
  box=$(window_named "$1")
  sleep 0.5
  keys_to "${box}" Return
  window_gone "$1"
}

# Wine runs the program from its folder, so that Save Dump's dialog opens there.
saved=$(dirname "${program}")/gui-run-dump.png
rm -f "${saved}" "$(dirname "${program}")"/snapwick-*.mp4
(cd "$(dirname "${program}")" && exec wine "${program}" "${phone[@]}") &
app_pid=$!

splash=$(window_named splash)
sleep 1
shoot "${splash}" "${out}/splash.png"

main=$(window_named Snapwick)
sleep 1

# The window has a fixed size, and Wine tells the window manager so: its size hints hold equal smallest and
# largest sizes, and a request to resize it changes nothing.
read -r _ _ fixed_w fixed_h < <(inside_of "${main}")
hints=$(xprop -id "${main}" WM_NORMAL_HINTS)
grep -q "program specified minimum size: ${fixed_w} by ${fixed_h}" <<<"${hints}" &&
  grep -q "program specified maximum size: ${fixed_w} by ${fixed_h}" <<<"${hints}" ||
  { echo "the window manager is not told the window's fixed size ${fixed_w}x${fixed_h}: ${hints}" >&2; exit 1; }
xdotool windowsize "${main}" $((fixed_w + 200)) $((fixed_h + 150))
sleep 1
read -r _ _ now_w now_h < <(inside_of "${main}")
[[ "${now_w}x${now_h}" == "${fixed_w}x${fixed_h}" ]] ||
  { echo "the window was resized from ${fixed_w}x${fixed_h} to ${now_w}x${now_h}" >&2; exit 1; }
echo "The window keeps its size of ${fixed_w}x${fixed_h} under Wine"

keys_to "${main}" alt+f c
answer_box 'Connect status\.\.\.'

# Dump, with the keyboard: the button takes the focus with Tab from the JAVA box, which has it first.
keys_to "${main}" alt+f
xdotool key Escape
read -r x y w h < <(inside_of "${main}")
# The Dump button's centre sits 49 pixels from the left and 65 from the bottom of the window's inside.
xdotool mousemove $((x + 49)) $((y + h - 65)) click 1
sleep 2
xdotool mousemove $((x + w + 40)) $((y + 20))
sleep 0.5
shoot "${main}" "${out}/main-window.png"

# Save Dump: the button beside Dump. Wine's save dialog has no title; it is the window that takes the focus.
xdotool mousemove $((x + 168 + 36)) $((y + h - 65)) click 1
dialog=
for _ in $(seq 300); do
  dialog=$(xdotool getactivewindow 2>/dev/null || true)
  [[ -n "${dialog}" && "${dialog}" != "${main}" ]] && break
  dialog=
  sleep 0.1
done
[[ -n "${dialog}" ]] || { echo "no save dialog appeared" >&2; exit 1; }
sleep 1
# The name box has the focus; the type box follows it.
xdotool type --delay 50 "gui-run-dump"
xdotool key --delay 200 Tab End
sleep 0.5
shoot "${dialog}" "${out}/save-dialog.png"
xdotool key Return
for _ in $(seq 100); do [[ -s "${saved}" ]] && break; sleep 0.1; done
sleep 0.5

keys_to "${main}" alt+h a
about=$(window_named About)
sleep 1
shoot "${about}" "${out}/about.png"
keys_to "${about}" alt+F4
window_gone About

# Settings > Recording with MP4 picked, then View > Live and Record for two seconds: the video goes where
# Save Dump saved, and must be an H.264 MP4 that ffprobe reads.
keys_to "${main}" alt+s r
sleep 0.5
shoot "${main}" "${out}/menu-recording.png" 260
xdotool key m
sleep 0.3
keys_to "${main}" F5
sleep 1
keys_to "${main}" alt+v r
sleep 2
shoot "${main}" "${out}/recording.png"
keys_to "${main}" F5
sleep 1
videos=("$(dirname "${program}")"/snapwick-*.mp4)
[[ -s "${videos[0]}" ]] || { echo "View > Record wrote no MP4" >&2; exit 1; }
ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt -of compact "${videos[0]}" | tee "${out}/recording.probe"
grep -q "codec_name=h264|width=176|height=208|pix_fmt=yuv420p" "${out}/recording.probe"

keys_to "${main}" alt+f e
wait "${app_pid}"
app_pid=

# The window's file against the Linux program's for the same phone.
[[ -s "${saved}" ]] || { echo "Save Dump wrote no ${saved}" >&2; exit 1; }
cp "${saved}" "${out}/windows-save-dump.png"
"${linux_cli}" capture "${phone[@]}" --format png -o "${out}/linux-cli.png" >/dev/null
cmp "${out}/windows-save-dump.png" "${out}/linux-cli.png"
echo "Save Dump's PNG under Wine is byte for byte the Linux program's"
