#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Snapwick. Needs root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang-format clang-tidy clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libxcb1-dev libjpeg62-turbo-dev zlib1g-dev libusb-1.0-0-dev
  libgif-dev libimagequant-dev libavcodec-dev libavformat-dev libavutil-dev
  umockdev libumockdev-dev
  ffmpeg
  xvfb xauth x11-apps x11-utils xclip openbox imagemagick xdotool fonts-wine fonts-dejavu-core
  g++-mingw-w64-x86-64-posix wine wine64 nsis
  dpkg-dev file unzip
  help2man lintian appstream desktop-file-utils man-db librsvg2-bin bash-completion zsh fish
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
