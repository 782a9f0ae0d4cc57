#!/usr/bin/env bash
# Builds the static libraries that the Windows program encodes recordings with, for x86_64-w64-mingw32 with
# the posix thread model (as Qt's build in scripts/build-windows-deps.sh), from Debian's sources of the
# versions this machine has for Linux:
#   giflib         libgif.a                          GIF files
#   libimagequant  libimagequant.a (the C library)   a GIF frame's 256 colours
#   x264           libx264.a (8-bit, with its asm)   H.264
#   FFmpeg         libavformat.a, libavcodec.a, libavutil.a: only the mp4 muxer, the libx264 encoder and the
#                  file protocol, which is all an MP4 recording takes
# The result is installed into one prefix in a cache outside the clone, keyed by those versions, the
# compiler and this script, so it is built once per machine: when the prefix is already complete this only
# prints it. Its lib/pkgconfig has a .pc file for each library; their --static flags link them fully.
#
# Usage: scripts/build-windows-media.sh [--print-prefix]
#   --print-prefix  only print where the prefix is or will be; build nothing
# The prefix is the only line written to stdout (progress goes to stderr), so other scripts can take it with
#   prefix=$(scripts/build-windows-media.sh)
# SNAPWICK_WINDEPS_CACHE names the folder that holds the prefixes (default /var/cache/snapwick), as for
# scripts/build-windows-deps.sh. Root is needed only to install missing packages and to write to the default
# cache folder.
#
# cmake/windows-qt.cmake finds the prefix (SNAPWICK_WINDOWS_MEDIA, or this script's --print-prefix) and
# cmake/MediaLibraries.cmake makes the targets Snapwick::Gif, Snapwick::ImageQuant and Snapwick::Video of it.
set -euo pipefail

script=$(realpath "${BASH_SOURCE[0]}")
cache_root=${SNAPWICK_WINDEPS_CACHE:-/var/cache/snapwick}
stamp_name=.snapwick-complete

triple=x86_64-w64-mingw32
cc=${triple}-gcc-posix

build_packages=(
  dpkg-dev make nasm perl pkg-config xz-utils
  gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
)

# The binary packages whose source packages are built, in the order they are built.
source_of_gif=libgif-dev
source_of_imagequant=libimagequant-dev
source_of_x264=libx264-dev
source_of_ffmpeg=libavcodec-dev

log() { echo "== [$(date +%T), ${SECONDS}s] $*" >&2; }
die() {
  echo "build-windows-media: $*" >&2
  exit 1
}

# The heavy steps yield to the other work sharing this machine's cores.
heavy() { nice -n 15 "$@"; }
jobs=$(($(nproc) < 2 ? $(nproc) : 2))

is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The version of a binary package that is installed, or else the one apt would install.
binary_version() {
  if is_installed "$1"; then
    dpkg-query -W -f='${Version}' "$1"
  else
    apt-cache policy "$1" | awk '$1 == "Candidate:" && $2 != "(none)" { print $2 }'
  fi
}

# The version of the source package a binary package was built from (without a binNMU suffix).
source_version_of() {
  local version
  version=$(binary_version "$1")
  [[ -n ${version} ]] || die "apt knows no version of $1; run apt-get update"
  echo "${version%+b[0-9]*}"
}

# 7:5.1.9-0+deb12u1 -> 5.1.9-0+deb12u1 -> 5.1.9 (the name of the unpacked source folder).
without_epoch_and_revision() {
  local version=${1#*:}
  echo "${version%-*}"
}

read_versions() {
  gif_version=$(source_version_of "${source_of_gif}")
  imagequant_version=$(source_version_of "${source_of_imagequant}")
  x264_version=$(source_version_of "${source_of_x264}")
  ffmpeg_version=$(source_version_of "${source_of_ffmpeg}")
  gif_upstream=$(without_epoch_and_revision "${gif_version}")
  imagequant_upstream=$(without_epoch_and_revision "${imagequant_version}")
  x264_upstream=$(without_epoch_and_revision "${x264_version}")
  ffmpeg_upstream=$(without_epoch_and_revision "${ffmpeg_version}")
}

# Everything besides this script that decides what the build produces.
versions() {
  echo "giflib ${gif_version}"
  echo "libimagequant ${imagequant_version}"
  echo "x264 ${x264_version}"
  echo "ffmpeg ${ffmpeg_version}"
  echo "gcc-mingw-w64-x86-64-posix $(binary_version gcc-mingw-w64-x86-64-posix)"
  echo "binutils-mingw-w64-x86-64 $(binary_version binutils-mingw-w64-x86-64)"
  echo "mingw-w64-x86-64-dev $(binary_version mingw-w64-x86-64-dev)"
  echo "nasm $(binary_version nasm)"
}

# /var/cache/snapwick/mingw-media-gif5.2.1-liq2.17.0-x264r3095-ffmpeg5.1.9-<hash>
prefix_path() {
  local key x264_revision
  key=$({
    cat "${script}"
    versions
  } | sha256sum | cut -c1-10)
  # 0.164.3095+gitbaee400 -> r3095, the number x264 counts its versions by.
  x264_revision=${x264_upstream%%+*}
  x264_revision=r${x264_revision##*.}
  echo "${cache_root}/mingw-media-gif${gif_upstream}-liq${imagequant_upstream}-x264${x264_revision}-ffmpeg${ffmpeg_upstream}-${key}"
}

install_missing_packages() {
  local missing=() p
  for p in "${build_packages[@]}"; do
    is_installed "${p}" || missing+=("${p}")
  done
  ((${#missing[@]})) || return 0
  ((EUID == 0)) || die "missing packages (run as root to install them): ${missing[*]}"
  log "installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The archives apt installs the packages from (FFmpeg's may come from the security archive); the sources
# are fetched from the same ones.
archive_uris() {
  local p
  for p in "${source_of_gif}" "${source_of_imagequant}" "${source_of_x264}" "${source_of_ffmpeg}"; do
    apt-cache policy "${p}" | awk '$2 ~ "://" { sub("/+$", "", $2); print $2 }'
  done | sort -u
}

# Prints the deb-src twins of this machine's deb entries for the given archives, one-line and deb822 style.
source_entries_one_line() {
  local files=() file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f ${file} ]] && files+=("${file}")
  done
  ((${#files[@]})) || return 0
  awk -v uris="$1" '
    BEGIN { n = split(uris, list, " "); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    $1 == "deb" {
      f = 2
      if ($f ~ /^\[/) { while ($f !~ /\]$/) f++; f++ }
      uri = $f; sub("/+$", "", uri)
      if (uri in wanted) { sub(/^[ \t]*deb/, "deb-src"); print }
    }' "${files[@]}"
}
source_entries_deb822() {
  local files=(/etc/apt/sources.list.d/*.sources)
  [[ -e ${files[0]} ]] || return 0
  awk -v uris="$1" '
    BEGIN { RS = ""; ORS = "\n\n"; n = split(uris, list, " "); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    {
      binary = 0; matching = 0
      lines = split($0, line, "\n")
      for (i = 1; i <= lines; i++) {
        if (line[i] ~ /^Types:/ && (" " line[i] " ") ~ /[ \t]deb[ \t]/) binary = 1
        if (line[i] ~ /^URIs:/) {
          count = split(substr(line[i], 6), uri, " ")
          for (j = 1; j <= count; j++) { sub("/+$", "", uri[j]); if (uri[j] in wanted) matching = 1 }
        }
      }
      if (binary && matching) { sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }
    }' "${files[@]}"
}

# Fetches and unpacks (with Debian's patches applied) the four source packages into the current folder.
# apt works on a private sources list and package lists here, so the machine's own apt state is never
# touched, even if this is interrupted.
fetch_sources() {
  local apt_dir=$1/apt uris
  uris=$(archive_uris | tr '\n' ' ')
  [[ -n ${uris} ]] || die "apt does not know where ${source_of_ffmpeg} comes from; run apt-get update"
  mkdir -p "${apt_dir}/lists/partial" "${apt_dir}/sources.list.d"
  source_entries_one_line "${uris}" >"${apt_dir}/sources.list.d/snapwick-src.list"
  source_entries_deb822 "${uris}" >"${apt_dir}/sources.list.d/snapwick-src.sources"
  local apt_private=(
    -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="${apt_dir}/sources.list.d"
    -o Dir::State::Lists="${apt_dir}/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root
  )
  apt-get "${apt_private[@]}" update -qq
  apt-get "${apt_private[@]}" source -qq "giflib=${gif_version}" "libimagequant=${imagequant_version}" \
    "x264=${x264_version}" "ffmpeg=${ffmpeg_version}"
}

# giflib's Makefile builds the library, its tools and their manuals; only libgif.a is made here. Debian's
# patches add GifQuantizeBuffer back, as the Linux library has it.
build_gif() {
  local source=$1 prefix=$2
  heavy make -C "${source}" -j "${jobs}" libgif.a CC="${cc}" AR="${triple}-ar" OFLAGS=-O2
  install -D -m 644 "${source}/libgif.a" "${prefix}/lib/libgif.a"
  install -D -m 644 "${source}/gif_lib.h" "${prefix}/include/gif_lib.h"
  cat >"${prefix}/lib/pkgconfig/gif.pc" <<EOF
prefix=${prefix}
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: gif
Description: giflib, static for ${triple}
Version: ${gif_upstream}
Libs: -L\${libdir} -lgif
Cflags: -I\${includedir}
EOF
}

# libimagequant's configure writes config.mk for its Makefile; only the static library is made. SSE is part
# of x86-64; OpenMP is left out (Debian's Linux build has it), so that nothing needs libgomp.
build_imagequant() {
  local source=$1 prefix=$2
  (cd "${source}" && ./configure --prefix="${prefix}" --enable-sse CC="${cc}")
  heavy make -C "${source}" -j "${jobs}" libimagequant.a imagequant.pc AR="${triple}-ar" ARFLAGS=rcs
  install -D -m 644 "${source}/libimagequant.a" "${prefix}/lib/libimagequant.a"
  install -D -m 644 "${source}/libimagequant.h" "${prefix}/include/libimagequant.h"
  install -D -m 644 "${source}/imagequant.pc" "${prefix}/lib/pkgconfig/imagequant.pc"
}

# x264 as a static library with its assembly (nasm), 8-bit only: the recordings are 8-bit, and 10-bit would
# double the build. Its own win32 threads need no pthread library.
build_x264() {
  local source=$1 prefix=$2
  (cd "${source}" && CC="${cc}" heavy ./configure --prefix="${prefix}" \
    --host="${triple}" --cross-prefix="${triple}-" \
    --disable-cli --enable-static --enable-strip --disable-opencl --bit-depth=8 \
    --disable-avs --disable-swscale --disable-lavf --disable-ffms --disable-gpac --disable-lsmash)
  heavy make -C "${source}" -j "${jobs}"
  heavy make -C "${source}" install
}

# FFmpeg with nothing but what an MP4 recording takes: libavformat's mp4 muxer writing to a file, and
# libavcodec's libx264 encoder. Autodetection is off, so that nothing else on the machine is picked up;
# Win32 threads, which it would have detected, are asked for by name. pkg-config sees only the prefix,
# where it finds x264.
build_ffmpeg() {
  local source=$1 build=$2 prefix=$3
  mkdir -p "${build}"
  (cd "${build}" && PKG_CONFIG_LIBDIR="${prefix}/lib/pkgconfig" PKG_CONFIG_PATH='' heavy "${source}/configure" \
    --prefix="${prefix}" \
    --target-os=mingw32 --arch=x86_64 --enable-cross-compile \
    --cross-prefix="${triple}-" --cc="${cc}" \
    --pkg-config=pkg-config --pkg-config-flags=--static \
    --enable-static --disable-shared --disable-debug \
    --disable-everything --disable-programs --disable-doc --disable-network --disable-autodetect \
    --enable-w32threads \
    --enable-gpl --enable-libx264 --enable-encoder=libx264 --enable-muxer=mp4 --enable-protocol=file \
    --disable-swscale --disable-swresample --disable-avdevice --disable-avfilter --disable-postproc)
  # configure leaves out what it cannot build without a word: the two that matter must be in the lists.
  grep -q 'ff_libx264_encoder' "${build}/libavcodec/codec_list.c" || die "FFmpeg was configured without libx264"
  grep -q 'ff_mp4_muxer' "${build}/libavformat/muxer_list.c" || die "FFmpeg was configured without the mp4 muxer"
  PKG_CONFIG_LIBDIR="${prefix}/lib/pkgconfig" PKG_CONFIG_PATH='' heavy make -C "${build}" -j "${jobs}"
  heavy make -C "${build}" install
}

check_prefix() {
  local prefix=$1 file
  for file in include/gif_lib.h lib/libgif.a lib/pkgconfig/gif.pc \
    include/libimagequant.h lib/libimagequant.a lib/pkgconfig/imagequant.pc \
    include/x264.h lib/libx264.a lib/pkgconfig/x264.pc \
    include/libavformat/avformat.h include/libavcodec/avcodec.h include/libavutil/avutil.h \
    lib/libavformat.a lib/libavcodec.a lib/libavutil.a \
    lib/pkgconfig/libavformat.pc lib/pkgconfig/libavcodec.pc lib/pkgconfig/libavutil.pc; do
    [[ -e ${prefix}/${file} ]] || die "the build installed no ${prefix}/${file}"
  done
}

build_into() {
  local prefix=$1 work
  work=$(mktemp -d "${TMPDIR:-/tmp}/snapwick-winmedia.XXXXXX")
  # shellcheck disable=SC2064 # the folder is fixed now
  trap "rm -rf '${work}'" EXIT

  # Whatever an interrupted build left behind is redone from scratch.
  rm -rf "${prefix}"
  mkdir -p "${prefix}/lib/pkgconfig" "${prefix}/include"

  # Work inside the temporary folder, so that no relative path of the builds lands in the caller's folder.
  cd "${work}"
  log "fetching giflib ${gif_version}, libimagequant ${imagequant_version}, x264 ${x264_version}" \
    "and ffmpeg ${ffmpeg_version}"
  fetch_sources "${work}"
  log "building giflib"
  build_gif "${work}/giflib-${gif_upstream}" "${prefix}"
  log "building libimagequant"
  build_imagequant "${work}/libimagequant-${imagequant_upstream}" "${prefix}"
  log "building x264"
  build_x264 "${work}/x264-${x264_upstream}" "${prefix}"
  log "building FFmpeg"
  build_ffmpeg "${work}/ffmpeg-${ffmpeg_upstream}" "${work}/build-ffmpeg" "${prefix}"
  check_prefix "${prefix}"

  {
    versions
    echo "built $(date -Is) in ${SECONDS}s"
  } >"${prefix}/${stamp_name}.tmp"
  mv "${prefix}/${stamp_name}.tmp" "${prefix}/${stamp_name}"
  log "done"
}

main() {
  if [[ ${1:-} == --print-prefix ]]; then
    read_versions
    prefix_path
    return
  fi
  [[ $# -eq 0 ]] || die "usage: $0 [--print-prefix]"

  # Everything but the prefix goes to stderr.
  exec 3>&1 >&2
  install_missing_packages
  read_versions
  local prefix
  prefix=$(prefix_path)
  if [[ ! -e ${prefix}/${stamp_name} ]]; then
    mkdir -p "${cache_root}" || die "cannot create ${cache_root} (run as root or set SNAPWICK_WINDEPS_CACHE)"
    # One build per prefix at a time; a second caller waits and then finds it complete.
    exec 9>"${prefix}.lock"
    flock 9
    [[ -e ${prefix}/${stamp_name} ]] || build_into "${prefix}"
  fi
  echo "${prefix}" >&3
}

main "$@"
