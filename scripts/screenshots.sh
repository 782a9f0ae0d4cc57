#!/usr/bin/env bash
# Takes screenshots of the real program under a virtual X server with the openbox window manager (the one the
# desktop tests use), driven with the virtual phone: the splash, the Connect and Dissconnect boxes, the main
# window after File > Connect and Dump, the About box and the Java mode notice, each with the frame the
# window manager drew around it, and the whole screen while About is up.
# Then, after File > Connect and Dump, its Edit menu, Settings > Enlargement and Settings > Recording open,
# and what Copy puts on the clipboard at 3x; then the live view with its frame rate and a recording of it. The virtual phone
# answers at the speed of a full-speed USB link, so the rate is a real one.
# Usage: scripts/screenshots.sh [output folder] [program]
#   output folder  default build/screenshots
#   program        default the snapwick of build/dev, else of build/ci (cmake --preset dev or ci)
set -euo pipefail
self=$(realpath "$0")
out=$(realpath -m "${1:-$(dirname "$0")/../build/screenshots}")
program=${2:+$(realpath -m "$2")}
cd "$(dirname "$0")/.."

if [[ -z "$program" ]]; then
  for preset in dev ci; do
    program=$PWD/build/$preset/src/shell/snapwick
    [[ -x "$program" ]] && break
  done
fi
[[ -x "$program" ]] || { echo "snapwick not built: cmake --build --preset dev --target snapwick" >&2; exit 1; }
mkdir -p "$out"

# The rest runs on a virtual X server of its own, managed by openbox.
if [[ -z "${SNAPWICK_SCREENSHOTS_ON_SERVER:-}" ]]; then
  SNAPWICK_SCREENSHOTS_ON_SERVER=1 exec tests/shell/with-window-manager.sh "$self" "$out" "$program"
fi

# The recording goes into this home's pictures folder, removed at the end.
HOME=$(mktemp -d)
export HOME
mkdir -p "$HOME/Pictures"

app_pid=
cleanup() {
  if [[ -n "$app_pid" ]]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$HOME"
}
trap cleanup EXIT

source scripts/window-driving.sh

# Shoots the box captioned $1 and answers it with Enter.
shoot_box() {
  local box
  box=$(window_named "$1")
  sleep 0.5
  shoot "$box" "$out/$2"
  keys_to "$box" Return
  sleep 0.5
}

"$program" --virtual-phone --virtual-link full-speed --virtual-animate &
app_pid=$!

splash=$(window_named splash)
sleep 1
shoot "$splash" "$out/splash.png"

main=$(window_named Snapwick)
sleep 0.5
keys_to "$main" alt+f c
shoot_box 'Connect status\.\.\.' connect-box.png

# Press Dump: the client area is the bottom 449 pixels of the window's inside, the button's centre at
# (49, 384) in it.
read -r x y w h < <(inside_of "$main")
xdotool mousemove $((x + 49)) $((y + h - 449 + 384)) click 1
sleep 1.5
xdotool mousemove $((x + w + 40)) $((y + 20))
sleep 0.3
shoot "$main" "$out/main-window.png"

# The sharing menus, each shot with room to the right of the window for the open menu.
keys_to "$main" alt+e
sleep 0.5
shoot "$main" "$out/menu-edit.png" 160
xdotool key Escape
keys_to "$main" alt+s e
sleep 0.5
shoot "$main" "$out/menu-enlargement.png" 160
# 3x, then Edit > Copy with its key: the clipboard holds the picture, each phone pixel 3 x 3.
xdotool key 3
keys_to "$main" ctrl+c
sleep 0.5
xclip -selection clipboard -t image/png -o >"$out/clipboard-3x.png"
echo "$out/clipboard-3x.png"
# Settings > Recording, then GIF picked in it: the recording below is a GIF at 3x.
keys_to "$main" alt+s r
sleep 0.5
shoot "$main" "$out/menu-recording.png" 260
xdotool key g
sleep 0.3

# View > Live (F5): frames back to back, the rate in the group's caption; then View > Record for a while,
# into a GIF.
keys_to "$main" F5
sleep 3
shoot "$main" "$out/live.png"
keys_to "$main" alt+v r
sleep 2
shoot "$main" "$out/recording.png"
keys_to "$main" alt+v r
keys_to "$main" F5
sleep 0.5
shoot "$main" "$out/live-stopped.png"
ls "$HOME/Pictures"

keys_to "$main" alt+h a
about=$(window_named About)
sleep 0.5
shoot "$about" "$out/about.png"
# The whole screen: the main window's frame at its place, About centred on it.
import -window root "$out/desktop-with-about.png"
echo "$out/desktop-with-about.png"
keys_to "$about" alt+F4
sleep 0.5

keys_to "$main" alt+f d
shoot_box 'Connection status\.\.\.' dissconnect-box.png

keys_to "$main" alt+s j
shoot_box 'JAVA AutoScreen option :' java-notice.png

keys_to "$main" alt+f e
wait "$app_pid"
app_pid=
