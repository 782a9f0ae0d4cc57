#!/usr/bin/env bash
# Runs the Windows installer under Wine the way an unattended install does (/S), in a Wine prefix of its own,
# and checks what a user gets: both programs, the README and the LICENSE in "Program Files\Snapwick", a Start
# menu entry that starts snapwick.exe, an entry in the list of installed programs, and an installed
# snapwick-cli.exe that runs. Then runs the uninstaller the same way and checks that all of it is gone.
# Usage: scripts/windows-installer-run.sh INSTALLER.exe WORK-FOLDER
set -euo pipefail
installer=$(realpath "$1")
work=$2

fail() {
  echo "windows-installer-run: $*" >&2
  exit 1
}

rm -rf "${work}"
mkdir -p "${work}"
source "$(dirname "$0")/wine-prefix.sh"
use_wine_prefix "${work}"

program_folder="${WINEPREFIX}/drive_c/Program Files/Snapwick"
menu_folder="${WINEPREFIX}/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Snapwick"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Snapwick'

# The installer and the uninstaller hand their work on to other processes: wait for the Wine server to empty.
wine "${installer}" /S
wineserver -w

diff <(cd "${program_folder}" && find . -type f | sort) \
  <(printf './%s\n' LICENSE README.md Uninstall.exe snapwick-cli.exe snapwick.exe) ||
  fail "the install folder holds other files than the ones above"
strings "${menu_folder}/Snapwick.lnk" | grep -q -x -F 'C:\Program Files\Snapwick\snapwick.exe' ||
  fail "the Start menu entry does not start C:\\Program Files\\Snapwick\\snapwick.exe"
[[ -f "${menu_folder}/Uninstall.lnk" ]] || fail "the Start menu has no entry for the uninstaller"
entry=$(wine reg query "${uninstall_key}")
for value in 'DisplayName +REG_SZ +Snapwick$' 'UninstallString +REG_SZ +"C:\\Program Files\\Snapwick\\Uninstall.exe"'; do
  grep -q -E "${value}" <<<"${entry//$'\r'/}" || fail "the list of installed programs lacks ${value}: ${entry}"
done
installed_version=$(wine 'C:\Program Files\Snapwick\snapwick-cli.exe' --version)
[[ ${installed_version//$'\r'/} == "snapwick-cli "* ]] || fail "the installed snapwick-cli.exe said: ${installed_version}"
echo "installed: $(cd "${program_folder}" && echo *), Start menu entry, uninstall entry; ${installed_version}"

wine "${program_folder}/Uninstall.exe" /S
wineserver -w
[[ ! -e ${program_folder} ]] || fail "the uninstaller left $(cd "${program_folder}" && echo *)"
[[ ! -e ${menu_folder} ]] || fail "the uninstaller left the Start menu folder"
if wine reg query "${uninstall_key}" >/dev/null 2>&1; then
  fail "the uninstaller left ${uninstall_key}"
fi
echo "uninstalled: install folder, Start menu folder and uninstall entry removed"
