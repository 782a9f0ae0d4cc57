#!/usr/bin/env bash
# Cross-builds Snapwick for 64-bit Windows with mingw-w64 and runs its tests under Wine, on the real Win32
# registry and file calls. Usage: scripts/test-windows.sh [build directory, default build/windows]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}

scripts/install-deps.sh

# The windows preset: the core and its tests, cross-built with mingw-w64.
cmake --preset windows -B "${build}"
cmake --build "${build}" -j "$(nproc)"

# A Wine prefix of the build's own, so runs neither share nor spoil a user's registry.
WINEPREFIX="$(cd "${build}" && pwd)/wineprefix"
export WINEPREFIX
export WINEDEBUG=-all
# No .NET or HTML engine to install, and no debugger: with winedbg a crashing test could exit 0 and pass.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i
wineserver -w
# One persistent server for every test program (each would otherwise start its own and wait seconds for it),
# warmed up once outside ctest, without which the first tests can hang.
wineserver -p
wine cmd /c exit

ctest --test-dir "${build}" --output-on-failure -j "$(nproc)"
