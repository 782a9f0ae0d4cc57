#!/usr/bin/env bash
# Installs what is missing, builds Snapwick and starts it with the virtual phone in the device list.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
exec build/release/src/shell/snapwick --virtual-phone "$@"
