#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, managed by openbox, the way a desktop shows the windows:
# with frames, title bars and the window manager's placement. Exits with the command's exit code.
# Usage: with-window-manager.sh command [argument...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

# Everything of this run lives in a short folder of its own, whatever the depth of the build folder.
work=$(mktemp -d /tmp/snapwick-wm.XXXXXX)
chmod 700 "$work"
xvfb_pid=
wm_pid=
cleanup() {
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The server picks a free display itself and reports its number. Two servers that start at the same moment
# can both find the same display free, and then one of them cannot be reached: so runs side by side start
# their servers one at a time, each holding the lock until its server answers. Without -noreset the server
# resets when that first client leaves, and a client that comes during the reset is turned away.
# At 100 dots per inch, Xvfb's usual, openbox draws its titles larger than Qt, which counts 96, reckons.
exec {start_lock}>"/tmp/snapwick-xvfb-start-$(id -u).lock"
flock "$start_lock"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 100 -nolisten tcp -noreset 3>"$work/display" {start_lock}>&- \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
xprop -root >/dev/null 2>&1 || { echo "Xvfb does not answer on $DISPLAY:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
exec {start_lock}>&-

# The window manager reads the configuration given here and nothing from the user's home.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
openbox --config-file "$here/openbox-rc.xml" >"$work/openbox.log" 2>&1 &
wm_pid=$!
# Openbox is ready once it names its check window on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  { echo "openbox did not start:" >&2; cat "$work/openbox.log" >&2; exit 1; }

# This desktop has no session bus. Saying so keeps Qt from looking for one, during which libdbus leaks, and
# from starting one where dbus-launch is installed.
export DBUS_SESSION_BUS_ADDRESS=disabled:
status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
