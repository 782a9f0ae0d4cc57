#!/usr/bin/env bash
# Runs lintian on the Debian package. Every error and warning must be gone or overridden, with its reason, in
# the package's own override file (packaging/lintian-overrides); informational tags are shown but pass.
# Usage: lintian_test.sh DEB_DIR
set -euo pipefail
deb=$(ls "$1"/snapwick_*.deb)
# Overridden tags are shown as O: with their reasons. lintian's --fail-on would count them as findings too,
# so its status tells only whether it ran, and the tags are read from the report. lintian warns on standard
# error when run as root; that line is no finding.
report=$(lintian --display-info --pedantic --display-experimental --show-overrides --fail-on none "${deb}" \
  2> >(grep -v 'running with root privileges' >&2)) || { echo "FAIL: lintian did not run"; exit 1; }
echo "${report}"
if grep -q '^[EW]: ' <<< "${report}"; then
  echo "FAIL: lintian reports errors or warnings that packaging/lintian-overrides does not explain"
  exit 1
fi
echo "lintian: no errors or warnings left in ${deb##*/}"
