# shellcheck shell=bash
# Makes the CMake builds started from here on compile through ccache (sourced, not run): the cache lives
# outside the checkout, in /var/cache/snapwick/ccache beside the Windows libraries where that can be
# written (as root, or once made writable for the user), else in the user's cache folder. Nothing happens
# when ccache is not installed.
if command -v ccache >/dev/null; then
  if mkdir -p /var/cache/snapwick/ccache 2>/dev/null && [[ -w /var/cache/snapwick/ccache ]]; then
    export CCACHE_DIR=/var/cache/snapwick/ccache
  else
    export CCACHE_DIR=${XDG_CACHE_HOME:-${HOME}/.cache}/snapwick/ccache
  fi
  # Paths in the checkout count relative to it, so that another clone's objects are found too.
  CCACHE_BASEDIR=$(git rev-parse --show-toplevel 2>/dev/null || pwd)
  export CCACHE_BASEDIR CCACHE_NOHASHDIR=true
  # Three configurations, the Windows one, the fuzzers and the sanitizers: room for all of them.
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
