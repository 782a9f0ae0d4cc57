#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root and runs the installed programs from there: the package must
# carry the programs, their manual pages, the desktop entry with its AppStream metadata and icons, the shell
# completion, the udev rule and Debian's documentation, and name the libraries it needs.
# Usage: deb_test.sh DEB_DIR
set -euo pipefail
deb=$(ls "$1"/snapwick_*.deb)
scratch=$(mktemp -d "$1/unpacked.XXXXXX")
trap 'rm -rf "${scratch}"' EXIT
root="${scratch}/root"
dpkg-deb -x "${deb}" "${root}"

fail() { echo "FAIL: $*"; exit 1; }
app=io.github.snapwick.Snapwick
for f in usr/bin/snapwick usr/bin/snapwick-cli \
         usr/share/man/man1/snapwick.1.gz usr/share/man/man1/snapwick-cli.1.gz \
         "usr/share/applications/${app}.desktop" "usr/share/metainfo/${app}.metainfo.xml" \
         usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/${app}.png \
         "usr/share/icons/hicolor/scalable/apps/${app}.svg" \
         usr/share/bash-completion/completions/snapwick-cli usr/share/zsh/vendor-completions/_snapwick-cli \
         usr/share/fish/vendor_completions.d/snapwick-cli.fish \
         usr/share/doc/snapwick/copyright usr/share/doc/snapwick/changelog.Debian.gz \
         usr/share/lintian/overrides/snapwick usr/lib/udev/rules.d/60-snapwick.rules; do
  [[ -f "${root}/${f}" ]] || fail "the package lacks ${f}"
done
grep -q 'ATTR{idVendor}=="0421"' "${root}/usr/lib/udev/rules.d/60-snapwick.rules" || fail "udev rule"
for page in snapwick snapwick-cli; do
  gzip --test "${root}/usr/share/man/man1/${page}.1.gz" || fail "${page}.1.gz is not gzipped"
done
# The metadata together with the desktop entry and icons it names, as a software centre reads them.
appstreamcli validate-tree --no-net "${root}" || fail "AppStream metadata in the package tree"

depends=$(dpkg-deb -f "${deb}" Depends)
for lib in libqt6widgets6 libqt6gui6 libjpeg62-turbo zlib1g libusb-1.0-0; do
  [[ "${depends}" == *"${lib}"* ]] || fail "Depends lacks ${lib}: ${depends}"
done
debian_version=$(dpkg-deb -f "${deb}" Version)
changelog_version=$(zcat "${root}/usr/share/doc/snapwick/changelog.Debian.gz" | sed -n '1s/^snapwick (\(.*\)) .*/\1/p')
[[ "${changelog_version}" == "${debian_version}" ]] ||
  fail "the changelog's version ${changelog_version} is not the package's ${debian_version}"

version=$("${root}/usr/bin/snapwick-cli" --version)
[[ "${version}" == "snapwick-cli 2.0" ]] || fail "version: ${version}"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "${root}/usr/bin/snapwick" --version)
[[ "${version}" == "snapwick 2.0" ]] || fail "version: ${version}"
(cd "${scratch}" && "${root}/usr/bin/snapwick-cli" capture --virtual-phone -o shot.png > /dev/null)
[[ "$(head -c 8 "${scratch}/shot.png" | od -An -tx1 | tr -d ' \n')" == "89504e470d0a1a0a" ]] ||
  fail "the installed snapwick-cli wrote no PNG"
echo "package ${deb##*/}: contents, dependencies and an installed capture are right"
