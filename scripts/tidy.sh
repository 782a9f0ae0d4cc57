#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the core's sources and the headers they include, every
# finding an error. Usage: scripts/tidy.sh [build folder, default build/ci]
# The build folder gives the compile commands (every preset exports compile_commands.json when configured).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build/ci}")

# The folders checked, with all their subfolders; one that does not exist (yet) is passed over.
folders=(
  src/common
  src/phonelink
  src/capture
  src/export
  src/virtualphone
)
# The Win32 layer needs the Windows headers, which this compiler does not have.
excluded=src/phonelink/win32

database="${build}/compile_commands.json"
[[ -f "${database}" ]] || { echo "No ${database}: configure that build first (cmake --preset ci)" >&2; exit 1; }

files=()
for folder in "${folders[@]}"; do
  [[ -d "${folder}" ]] || continue
  while IFS= read -r -d '' file; do
    # A file the build does not compile has no compile command to check it with.
    if grep -qF "\"file\": \"${root}/${file}\"" "${database}"; then
      files+=("${file}")
    else
      echo "Not checked, as ${build} does not compile it: ${file}" >&2
    fi
  done < <(find "${folder}" -path "${excluded}" -prune -o -name '*.cpp' -print0 | sort -z)
done
((${#files[@]})) || { echo "No source files to check in ${folders[*]}" >&2; exit 1; }

# Findings in our own headers count too; the folder's name is matched as it stands, whatever it holds.
headers="^$(sed 's/[]\\$*+?(){}|.^[]/\\&/g' <<<"${root}")/src/"

# One file: its findings, printed in one piece so that runs side by side do not mix their lines. A clean run
# prints nothing, not even clang-tidy's count of the warnings it left out in headers not ours.
tidy_one() {
  local output
  if ! output=$(clang-tidy -p "${build}" --quiet --warnings-as-errors='*' --header-filter="${headers}" \
                  "$1" 2>&1); then
    grep -v ' warnings\? generated\.$' <<<"${output}"
    return 1
  fi
}
export -f tidy_one
export build headers

echo "clang-tidy over ${#files[@]} files"
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c 'tidy_one "$1"' tidy_one; then
  echo "clang-tidy found problems (above)" >&2
  exit 1
fi
