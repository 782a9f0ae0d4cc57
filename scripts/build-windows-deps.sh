#!/usr/bin/env bash
# Builds the static Qt 6 (Core, Gui, Widgets, Test) and libjpeg-turbo that the Windows program links, for
# x86_64-w64-mingw32 with the posix thread model, from Debian's sources of the versions this machine has for
# Linux (the cross build runs Qt's host tools from /usr, which must be the same Qt version). The result is
# installed into a cache outside the clone, keyed by those versions, the compiler and this script, so it is
# built once per machine: when the prefix is already complete this only prints it.
#
# Usage: scripts/build-windows-deps.sh [--print-prefix]
#   --print-prefix  only print where the prefix is or will be; build nothing
# The prefix is the only line written to stdout (progress goes to stderr), so other scripts can take it with
#   prefix=$(scripts/build-windows-deps.sh)
# SNAPWICK_WINDEPS_CACHE names the folder that holds the prefixes (default /var/cache/snapwick).
# Root is needed only to install missing packages and to write to the default cache folder.
#
# A CMake project for Windows finds Qt and libjpeg in the prefix through Qt's toolchain file, which loads ours:
#   -DCMAKE_TOOLCHAIN_FILE=<prefix>/lib/cmake/Qt6/qt.toolchain.cmake
#   -DQT_CHAINLOAD_TOOLCHAIN_FILE=<clone>/cmake/mingw-w64.cmake
#   -DZLIB_USE_STATIC_LIBS=ON   (zlib comes from libz-mingw-w64-dev, which also has a DLL)
# Only the windows platform plugin is linked by default; others need qt_import_plugins().
set -euo pipefail

script=$(realpath "${BASH_SOURCE[0]}")
repo_toolchain=$(dirname "${script}")/../cmake/mingw-w64.cmake
cache_root=${SNAPWICK_WINDEPS_CACHE:-/var/cache/snapwick}
stamp_name=.snapwick-complete

build_packages=(
  cmake ninja-build nasm dpkg-dev perl xz-utils
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
  qt6-base-dev
)

log() { echo "== [$(date +%T), ${SECONDS}s] $*" >&2; }
die() {
  echo "build-windows-deps: $*" >&2
  exit 1
}

# The heavy steps yield to the other work sharing this machine's cores.
heavy() { nice -n 15 "$@"; }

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

# 1:2.1.5-2 -> 2.1.5-2 -> 2.1.5, 6.4.2+dfsg-10 -> 6.4.2+dfsg (the name of the unpacked source folder).
without_epoch_and_revision() {
  local version=${1#*:}
  echo "${version%-*}"
}

# Builds the same sources as Debian's packages for Linux: Qt's must match the host tools.
read_versions() {
  qt_version=$(source_version_of qt6-base-dev)
  jpeg_version=$(source_version_of libjpeg62-turbo-dev)
  qt_upstream=$(without_epoch_and_revision "${qt_version}")
  jpeg_upstream=$(without_epoch_and_revision "${jpeg_version}")
}

# Everything besides this script and the toolchain that decides what the build produces.
versions() {
  echo "qt6-base ${qt_version}"
  echo "libjpeg-turbo ${jpeg_version}"
  echo "g++-mingw-w64-x86-64-posix $(binary_version g++-mingw-w64-x86-64-posix)"
  echo "mingw-w64-x86-64-dev $(binary_version mingw-w64-x86-64-dev)"
}

prefix_path() {
  local key
  key=$({
    cat "${script}" "${repo_toolchain}"
    versions
  } | sha256sum | cut -c1-10)
  echo "${cache_root}/mingw-qt${qt_upstream%+*}-jpeg${jpeg_upstream%+*}-${key}"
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

# The archives apt installs Qt from; the sources are fetched from the same ones.
archive_uris() {
  apt-cache policy qt6-base-dev | awk '$2 ~ "://" { sub("/+$", "", $2); print $2 }' | sort -u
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

# Fetches and unpacks the two source packages into the current folder. apt works on a private sources list
# and package lists here, so the machine's own apt state is never touched, even if this is interrupted.
fetch_sources() {
  local apt_dir=$1/apt uris
  uris=$(archive_uris | tr '\n' ' ')
  [[ -n ${uris} ]] || die "apt does not know where qt6-base-dev comes from; run apt-get update"
  mkdir -p "${apt_dir}/lists/partial" "${apt_dir}/sources.list.d"
  source_entries_one_line "${uris}" >"${apt_dir}/sources.list.d/snapwick-src.list"
  source_entries_deb822 "${uris}" >"${apt_dir}/sources.list.d/snapwick-src.sources"
  local apt_private=(
    -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="${apt_dir}/sources.list.d"
    -o Dir::State::Lists="${apt_dir}/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root
  )
  apt-get "${apt_private[@]}" update -qq
  apt-get "${apt_private[@]}" source -qq "qt6-base=${qt_version}" "libjpeg-turbo=${jpeg_version}"
}

# libjpeg-turbo as a static libjpeg with its SIMD code (nasm), without the TurboJPEG API.
build_jpeg() {
  local source=$1 build=$2 prefix=$3
  heavy cmake -S "${source}" -B "${build}" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="${prefix}/share/snapwick/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="${prefix}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON
  heavy cmake --build "${build}" --parallel "$(nproc)"
  heavy cmake --install "${build}"
}

# Qt's host tools (moc, rcc, uic) come from Debian's Qt of the same version. Direct2D and OpenGL are off;
# DirectWrite 3 goes with them, since Qt 6.4 builds its DirectWrite 3 font database only with Direct2D while
# the windows platform plugin would still ask for it. Debian's +dfsg source has no wintab, hence no tablets.
build_qt() {
  local source=$1 build=$2 prefix=$3 multiarch
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  heavy cmake -S "${source}" -B "${build}" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="${prefix}/share/snapwick/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="${prefix}" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/${multiarch}/cmake" \
    -DBUILD_SHARED_LIBS=OFF -DFEATURE_static_runtime=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_pkg_config=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  heavy cmake --build "${build}" --parallel "$(nproc)"
  heavy cmake --install "${build}"
}

check_prefix() {
  local prefix=$1 file
  for file in lib/cmake/Qt6/Qt6Config.cmake lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake \
    lib/cmake/Qt6Test/Qt6TestConfig.cmake \
    plugins/platforms/libqwindows.a plugins/platforms/libqoffscreen.a plugins/platforms/libqminimal.a \
    plugins/styles/libqwindowsvistastyle.a lib/libjpeg.a include/jpeglib.h; do
    [[ -e ${prefix}/${file} ]] || die "the build installed no ${prefix}/${file}"
  done
}

build_into() {
  local prefix=$1 work
  work=$(mktemp -d "${TMPDIR:-/tmp}/snapwick-windeps.XXXXXX")
  # shellcheck disable=SC2064 # the folder is fixed now
  trap "rm -rf '${work}'" EXIT

  # Whatever an interrupted build left behind is redone from scratch.
  rm -rf "${prefix}"
  mkdir -p "${prefix}/share/snapwick"
  # The prefix keeps its own copy of the toolchain, which Qt's qt.toolchain.cmake goes on loading.
  cp "${repo_toolchain}" "${prefix}/share/snapwick/mingw-w64.cmake"

  # Work inside the temporary folder, so that no relative path of the builds lands in the caller's folder.
  cd "${work}"
  log "fetching qt6-base ${qt_version} and libjpeg-turbo ${jpeg_version}"
  fetch_sources "${work}"
  log "building libjpeg-turbo"
  build_jpeg "${work}/libjpeg-turbo-${jpeg_upstream}" "${work}/build-jpeg" "${prefix}"
  log "building Qt"
  build_qt "${work}/qt6-base-${qt_upstream}" "${work}/build-qt" "${prefix}"
  check_prefix "${prefix}"

  {
    versions
    echo "built $(date -Is)"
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
  [[ -f ${repo_toolchain} ]] || die "no toolchain file at ${repo_toolchain}"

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
