#!/usr/bin/env bash
# Renders both manual pages as man shows them and checks their sections and options. Any warning of groff's
# about the pages fails the test.
# Usage: man_test.sh PAGES_DIR (the build's packaging folder, holding snapwick.1.gz and snapwick-cli.1.gz)
set -euo pipefail
pages=$1
fail() { echo "FAIL: $*"; exit 1; }

# Prints the page as text, or fails when it cannot be rendered cleanly.
render() {
  local page=$1 text warnings
  warnings=$(mktemp)
  text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "${pages}/${page}.1.gz" 2> "${warnings}") ||
    fail "man cannot render ${page}.1.gz"
  [[ ! -s "${warnings}" ]] || { cat "${warnings}"; rm -f "${warnings}"; fail "groff warns about ${page}.1.gz"; }
  rm -f "${warnings}"
  printf '%s\n' "${text}"
}

expect_lines() {
  local page=$1 text=$2
  shift 2
  local line
  for line in "$@"; do
    grep -qxF -- "${line}" <<< "${text}" || fail "${page}(1) lacks the line '${line}'"
  done
}

text=$(render snapwick)
expect_lines snapwick "${text}" \
  "NAME" "       snapwick - capture the display of a Nokia Series 40 phone over USB" \
  "SYNOPSIS" "       snapwick [OPTION]..." "DESCRIPTION" "   Virtual phone (no hardware needed):" \
  "       --virtual-phone" "       --virtual-size WxH" "       --virtual-format 12|13" \
  "       --virtual-picture FILE" "       --version" "FILES" "       /usr/lib/udev/rules.d/60-snapwick.rules" \
  "SEE ALSO" "       snapwick-cli(1)"
grep -q '^snapwick 2.0  ' <<< "${text}" || fail "snapwick(1) does not name version 2.0 in its footer"

text=$(render snapwick-cli)
expect_lines snapwick-cli "${text}" \
  "NAME" "SYNOPSIS" "       snapwick-cli list [--virtual-phone ...]" "DESCRIPTION" "   Commands:" \
  "   Capture options:" "       -o, --output FILE" "       --format bmp|jpg|png" "       --virtual-phone" \
  "       -h, --help" "EXAMPLES" "FILES" "SEE ALSO" "       snapwick(1)"
grep -q '^       snapwick-cli capture \[-o FILE\]' <<< "${text}" ||
  fail "snapwick-cli(1) lacks the capture synopsis"
grep -q '^snapwick-cli 2.0  ' <<< "${text}" || fail "snapwick-cli(1) does not name version 2.0 in its footer"
echo "both manual pages render cleanly with their sections and options"
