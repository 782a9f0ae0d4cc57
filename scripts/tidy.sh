#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the core's sources and the headers they include, every
# finding an error. Usage: scripts/tidy.sh [build folder, default build/ci]
# The build folder gives the compile commands (every preset exports compile_commands.json when configured).
# A file found clean is not checked again while nothing it was checked with has changed: its compile command,
# every file it includes (from the build's dependency log, so after a build), clang-tidy, .clang-tidy and
# this script. The results live beside the compiled objects' cache (scripts/ccache-setup.sh).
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

if mkdir -p /var/cache/snapwick/tidy 2>/dev/null && [[ -w /var/cache/snapwick/tidy ]]; then
  results=/var/cache/snapwick/tidy
else
  results=${XDG_CACHE_HOME:-${HOME}/.cache}/snapwick/tidy
  mkdir -p "${results}"
fi

# What a file was checked with, as one name per file ("file key"); a file whose object has no entry in the
# dependency log gets none and is always checked. Paths in the checkout and the build count relative to
# them, so that clones in other folders share the results.
file_keys() {
  local material
  material=$(mktemp -d)
  # "source object command" for each file checked, from the compile commands.
  awk -v root="${root}/" '
    /"command":/ { command = $0; sub(/^ *"command": "/, "", command); sub(/",$/, "", command) }
    /"file":/ {
      file = $0; sub(/^ *"file": "/, "", file); sub(/"$/, "", file); sub(/",$/, "", file)
      if (index(file, root) != 1) next
      object = command; sub(/.* -o /, "", object); sub(/ .*/, "", object)
      print substr(file, length(root) + 1), object, command
    }' "${database}" >"${material}/commands"
  # "object dependency" pairs, and the content hash of each dependency.
  ninja -C "${build}" -t deps 2>/dev/null | awk '
    /^[^ ].*: #deps/ { object = $1; sub(/:$/, "", object); next }
    /^    / { sub(/^ +/, ""); print object, $0 }' >"${material}/deps"
  awk '{print $2}' "${material}/deps" | sort -u | (cd "${build}" && xargs -r sha256sum) >"${material}/hashes"
  local common
  common=$( (clang-tidy --version; cat .clang-tidy scripts/tidy.sh; echo "${headers#"^${root}"}") | sha256sum)
  mkdir "${material}/keys"
  awk -v root="${root}/" -v build="${build}/" -v common="${common}" -v out="${material}/keys" '
    function replaced(text, what, by,   at, done) {
      done = ""
      while ((at = index(text, what)) > 0) {
        done = done substr(text, 1, at - 1) by
        text = substr(text, at + length(what))
      }
      return done text
    }
    FILENAME ~ /hashes$/ { hash = $1; $1 = ""; sub(/^ +/, ""); hashOf[$0] = hash; next }
    FILENAME ~ /deps$/ { list[$1] = list[$1] "\n" $2 " " hashOf[$2]; next }
    {
      source = $1; object = $2; $1 = ""; $2 = ""
      if (!(object in list)) next
      command = replaced(replaced($0, build, "@build/"), root, "@/")
      name = source; gsub(/\//, "%", name)
      print common "\n" command list[object] > (out "/" name)
      close(out "/" name)
    }' "${material}/hashes" "${material}/deps" "${material}/commands"
  (cd "${material}/keys" && find . -type f -print0 | xargs -0 -r sha256sum) |
    awk '{name = $2; sub(/^\.\//, "", name); gsub(/%/, "/", name); print name, $1}'
  rm -rf "${material}"
}

# One file: its findings, printed in one piece so that runs side by side do not mix their lines. A clean run
# prints nothing, not even clang-tidy's count of the warnings it left out in headers not ours; with a key,
# it is remembered.
tidy_one() {
  local file=$1 key=${2:-} output
  if ! output=$(clang-tidy -p "${build}" --quiet --warnings-as-errors='*' --header-filter="${headers}" \
                  "${file}" 2>&1); then
    grep -v ' warnings\? generated\.$' <<<"${output}"
    return 1
  fi
  [[ -z ${key} ]] || touch "${results}/${key}"
}
export -f tidy_one
export build headers results

declare -A key_of
while read -r file key; do
  key_of[${file}]=${key}
done < <(file_keys)
pending=()
for file in "${files[@]}"; do
  key=${key_of[${file}]:-}
  if [[ -n ${key} && -e ${results}/${key} ]]; then
    continue
  fi
  pending+=("${file}" "${key}")
done

echo "clang-tidy over ${#files[@]} files, $((${#files[@]} - ${#pending[@]} / 2)) of them unchanged since found clean"
if ((${#pending[@]})) &&
  ! printf '%s\0' "${pending[@]}" | xargs -0 -n 2 -P "$(nproc)" bash -c 'tidy_one "$1" "$2"' tidy_one; then
  echo "clang-tidy found problems (above)" >&2
  exit 1
fi
