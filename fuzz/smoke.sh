#!/bin/sh
# A short fuzzing run for the test command: the target over its seed corpus, then a fixed number of inputs
# from a fixed seed, so that a run is the same every time. New inputs go to a fresh scratch folder, never
# into the tree. Usage: smoke.sh FUZZER CORPUS SCRATCH [libFuzzer flags]
set -eu
fuzzer=$1 corpus=$2 scratch=$3
shift 3
rm -rf "${scratch}"
mkdir -p "${scratch}/new"
dictionary="$(dirname "$0")/$(basename "${corpus}").dict"
[ -f "${dictionary}" ] && set -- "-dict=${dictionary}" "$@"
exec "${fuzzer}" -seed=1 -runs=2000 -print_final_stats=1 "-artifact_prefix=${scratch}/" "$@" \
  "${scratch}/new" "${corpus}"
