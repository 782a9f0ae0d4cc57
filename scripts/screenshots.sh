#!/usr/bin/env bash
# Takes screenshots of the real program under a virtual X server, driven with the virtual phone: the splash,
# the main window after File > Connect and Dump, its Edit menu and Settings > Enlargement open, what Copy puts
# on the clipboard at 3x, and the About box.
# Usage: scripts/screenshots.sh [output folder] [program]
#   output folder  default build/screenshots
#   program        default build/h-shell/src/shell/snapwick, else the first snapwick found under build/
set -euo pipefail
out=$(realpath -m "${1:-$(dirname "$0")/../build/screenshots}")
program=${2:+$(realpath -m "$2")}
cd "$(dirname "$0")/.."

if [[ -z "$program" ]]; then
  program=build/h-shell/src/shell/snapwick
  [[ -x "$program" ]] || program=$(find build -path '*/src/shell/snapwick' -type f -perm -u+x | head -n 1)
fi
[[ -x "$program" ]] || { echo "snapwick not built; build the snapwick target first" >&2; exit 1; }
mkdir -p "$out"

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
unset QT_QPA_PLATFORM

# The server picks a free display itself and reports its number, so that runs side by side never collide.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$runtime/display" >/dev/null 2>&1 &
xvfb_pid=$!
app_pid=
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
for _ in $(seq 100); do [[ -s "$runtime/display" ]] && break; sleep 0.1; done
[[ -s "$runtime/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$runtime/display")

# The visible window whose title is exactly $1, waiting for it to appear.
window_named() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [[ -n "$id" ]] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window \"$1\" appeared" >&2
  return 1
}

# Saves the part of the screen that the window covers.
shoot() {
  local id=$1 file=$2 X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$file"
  echo "$file"
}

# Saves the part of the screen that the window covers and, to its right, room for its open menus.
shoot_with_menus() {
  local id=$1 file=$2 X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "$((WIDTH + 160))x${HEIGHT}+${X}+${Y}" +repage "$file"
  echo "$file"
}

# Gives the window the keyboard and types.
keys_to() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id"
  sleep 0.3
  xdotool key --delay 150 "$@"
}

"$program" --virtual-phone &
app_pid=$!

splash=$(window_named splash)
sleep 1
shoot "$splash" "$out/splash.png"

main=$(window_named Snapwick)
sleep 0.5
keys_to "$main" alt+f c
box=$(window_named 'Connect status\.\.\.')
keys_to "$box" Return
sleep 0.5

# Press Dump: the client area is the bottom 449 pixels of the window, the button's centre at (49, 384) in it.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 49)) $((Y + HEIGHT - 449 + 384)) click 1
sleep 1.5
xdotool mousemove $((X + WIDTH + 40)) $((Y + 20))
sleep 0.3
shoot "$main" "$out/main-window.png"

# The sharing menus: Edit, then Settings > Enlargement with its sizes.
keys_to "$main" alt+e
sleep 0.5
shoot_with_menus "$main" "$out/menu-edit.png"
xdotool key Escape
keys_to "$main" alt+s e
sleep 0.5
shoot_with_menus "$main" "$out/menu-enlargement.png"
# 3x, then Edit > Copy with its key: the clipboard holds the picture, each phone pixel 3 x 3.
xdotool key 3
keys_to "$main" ctrl+c
sleep 0.5
xclip -selection clipboard -t image/png -o >"$out/clipboard-3x.png"
echo "$out/clipboard-3x.png"

keys_to "$main" alt+h a
about=$(window_named About)
sleep 0.5
shoot "$about" "$out/about.png"
