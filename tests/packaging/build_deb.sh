#!/usr/bin/env bash
# Builds the Debian package from the build tree into a folder of its own, for the tests that look at it.
# Usage: build_deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
build_dir=$1
out=$2
rm -rf "${out}"
mkdir -p "${out}"
(cd "${out}" && cpack --config "${build_dir}/CPackConfig.cmake" -B "${out}" > cpack.log) ||
  { cat "${out}/cpack.log"; exit 1; }
ls "${out}"/snapwick_*.deb
