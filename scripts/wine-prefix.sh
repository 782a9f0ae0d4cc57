# shellcheck shell=bash
# Sets up a Wine prefix of a run's own, for the scripts that run the Windows programs (sourced, not run), so
# that runs neither share nor spoil a user's registry.

# Makes $1/wineprefix the prefix of the Wine programs started from here on, and ready to use; the Wine
# server of that prefix is stopped when the script exits.
use_wine_prefix() {
  WINEPREFIX="$(cd "$1" && pwd)/wineprefix"
  export WINEPREFIX
  export WINEDEBUG=-all
  # No .NET or HTML engine to install, and no debugger: with winedbg a crashing program could exit 0 and pass.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  trap 'wineserver -k 2>/dev/null || true' EXIT
  wineboot -i
  wineserver -w
}
