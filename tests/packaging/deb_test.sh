#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a scratch root and runs the installed
# snapwick-cli from there: the package must carry the programs, their manual pages, the desktop entry with
# its AppStream metadata and icons, the shell completion, the udev rule, and name the libraries it needs.
set -euo pipefail
build_dir=$1
scratch=$(mktemp -d "${build_dir}/deb-test.XXXXXX")
trap 'rm -rf "${scratch}"' EXIT

(cd "${scratch}" && cpack --config "${build_dir}/CPackConfig.cmake" -B "${scratch}/out" > cpack.log) ||
  { cat "${scratch}/cpack.log"; exit 1; }
deb=$(ls "${scratch}"/out/snapwick_*.deb)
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
         usr/share/fish/vendor_completions.d/snapwick-cli.fish usr/lib/udev/rules.d/60-snapwick.rules; do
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

version=$("${root}/usr/bin/snapwick-cli" --version)
[[ "${version}" == "snapwick-cli 2.0" ]] || fail "version: ${version}"
(cd "${scratch}" && "${root}/usr/bin/snapwick-cli" capture --virtual-phone -o shot.png > /dev/null)
[[ "$(head -c 8 "${scratch}/shot.png" | od -An -tx1 | tr -d ' \n')" == "89504e470d0a1a0a" ]] ||
  fail "the installed snapwick-cli wrote no PNG"
echo "package ${deb##*/}: contents, dependencies and an installed capture are right"
