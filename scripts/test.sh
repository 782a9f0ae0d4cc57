#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with warnings as errors, runs clang-tidy over the
# core (files unchanged since found clean are passed over), and runs every test: once in an optimised build,
# once under AddressSanitizer and UndefinedBehaviorSanitizer (all but the include rules and the Debian
# package, which run none of our code), and the Windows build's under Wine; builds snapwick-cli and the core
# without the Qt window and runs snapwick-cli's tests there; then each fuzz target briefly over its seed
# corpus.
# Every stage runs even when one before it failed, so that one run shows all that is wrong; the script ends
# non-zero, naming the stages that failed.
set -uo pipefail
cd "$(dirname "$0")/.."

# Without the tools nothing else can run.
SECONDS=0
scripts/install-deps.sh || exit
installed_in=${SECONDS}

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
failed=()
times=()

# Compiled objects are kept across runs by ccache, in a cache folder outside the checkout beside the Windows
# libraries (or the user's own cache folder where that one cannot be written), for every build of every
# preset, the Windows one included. Paths below the checkout are hashed relative to it, so that clones in
# other folders share the objects.
source scripts/ccache-setup.sh

# Runs a stage: its name, then its command. Prints how long it took.
stage() {
  local name=$1 started=${SECONDS}
  shift
  echo "=== ${name} ==="
  if ! "$@"; then
    echo "=== ${name} FAILED ===" >&2
    failed+=("${name}")
  fi
  times+=("$(printf '%5d s  %s' $((SECONDS - started)) "${name}")")
  echo "=== ${name}: $((SECONDS - started)) s ==="
}

formatting() {
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}

build_and_test() {
  cmake --preset "$1" ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache} &&
    cmake --build --preset "$1" -j "${jobs}" && ctest --preset "$1" -j "${jobs}"
}

stage "formatting" formatting
stage "ci build and tests" build_and_test ci
stage "clang-tidy" scripts/tidy.sh build/ci
stage "asan build and tests" build_and_test asan
stage "snapwick-cli without the shell" build_and_test cli-only
stage "Windows cross build under Wine" scripts/test-windows.sh
stage "fuzz build and smoke runs" build_and_test fuzz

echo "Stage times:"
printf '%5d s  %s\n' "${installed_in}" "installing what was missing"
printf '%s\n' "${times[@]}"
printf '%5d s  %s\n' "${SECONDS}" "the whole run"
ccache --show-stats 2>/dev/null | grep -E -i '^(cacheable calls|  hits|hits|misses|cache size)' || true

if ((${#failed[@]})); then
  echo "Failed stages:" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "All stages passed"
