#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset, clang) and runs one of them for a long time over its seed corpus.
# Usage: scripts/fuzz.sh NAME [SECONDS] [--merge] [-- libFuzzer flags]
#   NAME     dump, enumeration, mask, writers, options or picture_loader (fuzz/NAME_fuzzer.cpp)
#   SECONDS  how long to run, 600 unless given
#   --merge  afterwards, add the new inputs that reach new code to fuzz/corpus/NAME
# New inputs and crashing inputs go to a scratch folder outside the tree, kept between runs:
# ${SNAPWICK_FUZZ_SCRATCH:-${TMPDIR:-/tmp}/snapwick-fuzz}/NAME. The checks of the faults listed in
# fuzz/known-faults are skipped unless SNAPWICK_FUZZ_KNOWN_FAULTS says otherwise (empty: check them all).
# Example: scripts/fuzz.sh mask 480 -- -runs=10000000
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n '3,7p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

(($#)) || usage
name=$1
shift
seconds=600
merge=false
if (($#)) && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
if (($#)) && [[ $1 == --merge ]]; then
  merge=true
  shift
fi
if (($#)); then
  [[ $1 == -- ]] || usage
  shift
fi
[[ -f fuzz/${name}_fuzzer.cpp ]] || { echo "No fuzz target '${name}'" >&2; usage; }

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "fuzz_${name}"

scratch=${SNAPWICK_FUZZ_SCRATCH:-${TMPDIR:-/tmp}/snapwick-fuzz}/${name}
mkdir -p "${scratch}/corpus"
corpus=fuzz/corpus/${name}
flags=(-max_total_time="${seconds}" -print_final_stats=1 -artifact_prefix="${scratch}/")
[[ -f fuzz/${name}.dict ]] && flags+=(-dict="fuzz/${name}.dict")
export SNAPWICK_FUZZ_KNOWN_FAULTS=${SNAPWICK_FUZZ_KNOWN_FAULTS-$(grep -v '^#' fuzz/known-faults | paste -sd, -)}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "fuzz_${name} for ${seconds} s; new inputs and crashes in ${scratch}"
"build/fuzz/fuzz/fuzz_${name}" "${flags[@]}" "$@" "${scratch}/corpus" "${corpus}"

if ${merge}; then
  "build/fuzz/fuzz/fuzz_${name}" -merge=1 "${corpus}" "${scratch}/corpus"
fi
