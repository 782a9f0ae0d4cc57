#!/usr/bin/env bash
# Loads snapwick-cli's completion into each shell as the shell would and asks it for completions.
# Usage: completion_test.sh bash|zsh|fish COMPLETION_FILE
set -euo pipefail
shell=$1
file=$2
fail() { echo "FAIL: $*"; exit 1; }

# bash: bash-completion's helpers first, as bash-completion loads the file, then the completion function
# with COMP_WORDS and COMP_CWORD set as bash sets them. Each case: the words, then what COMPREPLY must hold.
test_bash() {
  local cases=(
    'snapwick-cli capture --f|--format'
    'snapwick-cli |list capture record'
    'snapwick-cli -|--virtual-phone --virtual-size --virtual-format --virtual-picture --virtual-link --virtual-animate --help --version'
    'snapwick-cli capture --format |bmp jpg png'
    'snapwick-cli capture --virtual-format 1|12 13'
    'snapwick-cli --virtual-phone list --|--virtual-phone --virtual-size --virtual-format --virtual-picture --virtual-link --virtual-animate'
    'snapwick-cli capture --j|--java'
    'snapwick-cli -o list |list capture record'
    'snapwick-cli record --fr|--frames --frames-folder'
    'snapwick-cli record --seconds 3 --j|--java'
    'snapwick-cli --virtual-phone --virtual-link |full-speed unlimited'
    'snapwick-cli capture --s|--scale'
    'snapwick-cli capture --scale |1 2 3 4 5 6 7 8'
    'snapwick-cli capture --c|--count --clipboard'
    'snapwick-cli capture --delay 3 --i|--interval'
    'snapwick-cli --delay 3 |list capture record'
  )
  local row words expected got
  for row in "${cases[@]}"; do
    words=${row%%|*}
    expected=${row#*|}
    got=$(bash --norc --noprofile -c '
      source /usr/share/bash-completion/bash_completion
      source "$1"
      read -ra COMP_WORDS <<< "$2"
      [[ $2 == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE=$2
      COMP_POINT=${#COMP_LINE}
      complete -p snapwick-cli > /dev/null
      _snapwick_cli snapwick-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      echo "${COMPREPLY[*]}"' bash "${file}" "${words}")
    [[ "${got}" == "${expected}" ]] || fail "bash completes '${words}' to '${got}', not '${expected}'"
  done
}

# fish: complete -C prints each candidate, a tab and its description.
# shellcheck disable=SC2016 # $argv is fish's, in fish's own script
test_fish() {
  local got
  got=$(fish --no-config -c 'source $argv[1]; complete -C "snapwick-cli capture --f"' "${file}" | cut -f1)
  [[ "${got}" == "--format" ]] || fail "fish completes 'snapwick-cli capture --f' to '${got}'"
  got=$(fish --no-config -c 'source $argv[1]; complete -C "snapwick-cli capture --format "' "${file}" |
    cut -f1 | tr '\n' ' ')
  [[ "${got}" == "bmp jpg png " ]] || fail "fish completes the formats to '${got}'"
  got=$(fish --no-config -c 'source $argv[1]; complete -C "snapwick-cli record --fr"' "${file}" |
    cut -f1 | tr '\n' ' ')
  [[ "${got}" == "--frames --frames-folder " ]] || fail "fish completes 'snapwick-cli record --fr' to '${got}'"
  got=$(fish --no-config -c 'source $argv[1]; complete -C "snapwick-cli capture --scale "' "${file}" |
    cut -f1 | tr '\n' ' ')
  [[ "${got}" == "1 2 3 4 5 6 7 8 " ]] || fail "fish completes the scales to '${got}'"
  got=$(fish --no-config -c 'source $argv[1]; complete -C "snapwick-cli capture --cl"' "${file}" | cut -f1)
  [[ "${got}" == "--clipboard" ]] || fail "fish completes 'snapwick-cli capture --cl' to '${got}'"
}

# zsh: an interactive zsh on a pseudo-terminal, with the file's folder first in fpath, completes the line
# with a tab and runs it.
test_zsh() {
  local folder got
  folder=$(mktemp -d)
  trap 'rm -rf "${folder}"' RETURN
  cp "${file}" "${folder}/_snapwick-cli"
  got=$(zsh -f "$(dirname "$0")/zsh_complete.zsh" "${folder}" snapwick-cli \
    'snapwick-cli capture --f' 'snapwick-cli li' 'snapwick-cli capture --format j' 'snapwick-cli rec' \
    'snapwick-cli record --sec' 'snapwick-cli capture --cl' 'snapwick-cli capture --sc' | tr '\n' '|')
  [[ "${got}" == "capture --format|list|capture --format jpg|record|record --seconds|capture --clipboard|capture --scale|" ]] ||
    fail "zsh completes 'snapwick-cli capture --f', 'snapwick-cli li', a format, record and the new options to '${got}'"
}

case "${shell}" in
  bash) test_bash ;;
  fish) test_fish ;;
  zsh) test_zsh ;;
  *) fail "no such shell: ${shell}" ;;
esac
echo "${shell} completes snapwick-cli"
