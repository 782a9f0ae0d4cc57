#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with warnings as errors, and runs every test: once
# in an optimised build, once under AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows build's
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "=== formatting ==="
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

for preset in ci asan; do
  echo "=== ${preset} build ==="
  cmake --preset "${preset}"
  cmake --build --preset "${preset}" -j "${jobs}"
  ctest --preset "${preset}" -j "${jobs}"
done

echo "=== Windows cross build under Wine ==="
scripts/test-windows.sh
