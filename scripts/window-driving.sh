# Helpers that drive and shoot windows on an X server with a window manager, for the scripts that run the
# real programs (sourced, not run): xdotool finds and drives the windows, ImageMagick's import shoots them.

# The visible window whose title is exactly $1 (a regular expression), waiting up to 30 s for it to appear.
# Only visible ones: Wine keeps hidden windows too.
window_named() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [[ -n "${id}" ]] && { echo "${id}"; return; }
    sleep 0.1
  done
  echo "no window \"$1\" appeared" >&2
  return 1
}

# Where the window's inside is on the screen: x y width height.
inside_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                           /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}'
}

# Saves the part of the screen that the window covers, with the frame the window manager drew around it,
# and $3 more pixels to its right (room for an open menu; none unless given).
shoot() {
  local id=$1 file=$2 extra=${3:-0} x y w h left right top bottom
  read -r x y w h < <(inside_of "${id}")
  IFS=', ' read -r left right top bottom < <(xprop -id "${id}" _NET_FRAME_EXTENTS | sed 's/.*= //')
  import -window root -crop "$((w + left + right + extra))x$((h + top + bottom))+$((x - left))+$((y - top))" \
    +repage "${file}"
  echo "${file}"
}

# Gives the window the keyboard and types.
keys_to() {
  local id=$1
  shift
  xdotool windowactivate --sync "${id}"
  sleep 0.3
  xdotool key --delay 150 "$@"
}
