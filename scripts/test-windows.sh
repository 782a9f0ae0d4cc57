#!/usr/bin/env bash
# Cross-builds Snapwick for 64-bit Windows with mingw-w64 and runs its tests under Wine, on the real Win32
# registry and file calls. Usage: scripts/test-windows.sh [build directory, default build/windows]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/windows}

scripts/install-deps.sh

# No Qt, libjpeg or zlib exist for the target here: the cross build holds the core and its tests.
cmake -S . -B "${build}" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="${root}/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSNAPWICK_WERROR=ON \
  -DSNAPWICK_BUILD_EXPORT=OFF \
  -DSNAPWICK_BUILD_SHELL=OFF \
  -DSNAPWICK_BUILD_CLI=OFF \
  -DSNAPWICK_BUILD_USB=OFF \
  -DSNAPWICK_BUILD_BENCH=OFF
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
