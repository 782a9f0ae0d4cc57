#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 on the static Qt and libjpeg of
# scripts/build-windows-deps.sh and the static media libraries of scripts/build-windows-media.sh (each built
# once per machine into a cache; as root on a fresh machine) and checks
# them under Wine: the tests on the real Win32 registry, file and pipe calls; snapwick-cli.exe's files against
# the Linux snapwick-cli's, byte for byte; snapwick.exe driven on a virtual X server, with screenshots; and
# the programs' imports. Then packs the ZIP and, with NSIS, the installer, and installs and uninstalls it.
# Usage: scripts/test-windows.sh [build directory, default build/windows]
# The Linux snapwick-cli that the files are compared with is build/ci's, brought up to date here.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
jobs=$(nproc)

scripts/install-deps.sh
SNAPWICK_WINDOWS_DEPS=$(scripts/build-windows-deps.sh)
SNAPWICK_WINDOWS_MEDIA=$(scripts/build-windows-media.sh)
export SNAPWICK_WINDOWS_DEPS SNAPWICK_WINDOWS_MEDIA

# A build folder made against other prefixes (older builds of the libraries) starts afresh: CMake keeps
# the places of the packages and libraries it found in its cache.
if [[ -f ${build}/CMakeCache.txt ]] &&
  ! { grep -q -x -F "SNAPWICK_WINDOWS_DEPS:PATH=${SNAPWICK_WINDOWS_DEPS}" "${build}/CMakeCache.txt" &&
    grep -q -x -F "SNAPWICK_WINDOWS_MEDIA:PATH=${SNAPWICK_WINDOWS_MEDIA}" "${build}/CMakeCache.txt"; }; then
  rm -rf "${build}/CMakeCache.txt" "${build}/CMakeFiles"
fi
# The windows preset: everything, cross-built with mingw-w64 and linked statically.
cmake --preset windows -B "${build}"
cmake --build "${build}" -j "${jobs}"

# Each program is one file that imports only the system's DLLs: no Qt, C++ runtime, libjpeg, zlib, giflib,
# libimagequant, x264 or FFmpeg DLL (bcrypt is Windows' own: FFmpeg's libavutil takes random seeds from it).
for exe in "${build}/src/shell/snapwick.exe" "${build}/src/cli/snapwick-cli.exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "${exe}" | awk '/DLL Name:/ {print $3}')
  if grep -v -i -x -E 'advapi32|authz|bcrypt|comdlg32|d3d9|d3d11|dwmapi|dxgi|gdi32|imm32|kernel32|msvcrt|netapi32|ole32|oleaut32|setupapi|shcore|shell32|shlwapi|user32|userenv|uxtheme|version|winmm|ws2_32|wtsapi32|api-ms-win-[a-z0-9-]+' \
    <<<"$(sed 's/\.dll$//I' <<<"${dlls}")"; then
    echo "$(basename "${exe}") imports a DLL that is not the system's (above)" >&2
    exit 1
  fi
  echo "$(basename "${exe}") imports only system DLLs:" ${dlls}
done

# A Wine prefix of the build's own.
source scripts/wine-prefix.sh
use_wine_prefix "${build}"
# One persistent server for every test program (each would otherwise start its own and wait seconds for it),
# warmed up once outside ctest, without which the first tests can hang.
wineserver -p
wine cmd /c exit

# Left out under Wine, each for its reason (the GoogleTest programs run whole here, see tests/CMakeLists.txt):
excluded=(
  # Wine has no symbolic links (CreateSymbolicLinkW is not implemented); Windows has them.
  'AutoNameTest.AFreeNameInAFolderPassesOverFilesFoldersAndLinksThatLeadNowhere'
)
GTEST_FILTER="-$(IFS=':'; echo "${excluded[*]}")" ctest --test-dir "${build}" --output-on-failure -j "${jobs}"

# What snapwick.exe answers before it opens a window, under Qt's offscreen platform, which has the fonts of
# the folder given (Wine hands WINEQT_* variables on as QT_*, and drops those named QT_* themselves).
version=$(awk -F= '/^CMAKE_PROJECT_VERSION:/ {print $2}' "${build}/CMakeCache.txt")
expect_answer() {
  local want_status=$1 want_text=$2 said status=0
  shift 2
  said=$(WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu' \
    wine "${build}/src/shell/snapwick.exe" "$@" 2>&1) || status=$?
  if [[ ${status} != "${want_status}" || ${said} != *"${want_text}"* ]]; then
    echo "snapwick.exe $*: status ${status} (not ${want_status}), said: ${said}" >&2
    exit 1
  fi
}
expect_answer 0 "snapwick ${version}" --version
expect_answer 0 "Usage: snapwick [OPTION]..." --help
expect_answer 2 'snapwick: unknown option "--bogus"' --bogus
expect_answer 2 "need --virtual-phone" --virtual-size 10x10
expect_answer 2 "--virtual-format wants 12 or 13" --virtual-phone --virtual-format 14

# The Linux program that the Windows program's files must match, built from the same sources.
linux_cli=build/ci/src/cli/snapwick-cli
[[ -f build/ci/CMakeCache.txt ]] || cmake --preset ci
cmake --build --preset ci --target snapwick-cli -j "${jobs}"
scripts/windows-cli-outputs.sh "${build}/src/cli/snapwick-cli.exe" "${linux_cli}" "${build}/cli-outputs"
# The window's run needs a Wine whose desktop was started on its X server: the server of the tests ends first.
wineserver -k
wineserver -w
scripts/windows-gui-run.sh "${build}/src/shell/snapwick.exe" "${linux_cli}" "${build}/screenshots"

rm -f "${build}"/snapwick-*-windows-x64.{zip,exe}
(cd "${build}" && cpack)
# The ZIP holds the two programs, the README and the LICENSE in one folder, and its stripped programs run.
zip=$(echo "${build}"/snapwick-*-windows-x64.zip)
folder=$(basename "${zip}" .zip)
unpacked=${build}/package-check
rm -rf "${unpacked}"
unzip -q "${zip}" -d "${unpacked}"
diff <(cd "${unpacked}" && find . -type f | sort) \
  <(printf "./${folder}/%s\n" LICENSE README.md snapwick-cli.exe snapwick.exe)
wine "${unpacked}/${folder}/snapwick-cli.exe" --version
if command -v makensis >/dev/null; then
  [[ -s ${zip%.zip}.exe ]] || { echo "CPack made no installer" >&2; exit 1; }
  scripts/windows-installer-run.sh "${zip%.zip}.exe" "${build}/installer-run"
fi
ls -l "${build}"/snapwick-*-windows-x64.*
