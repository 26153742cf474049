#!/usr/bin/env bash
# Configures and builds Kirrow in build/ (RelWithDebInfo, Ninja, ccache).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KIRROW_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
# Clones and worktrees share cached objects: the build folder's path and the absolute
# prefix map (the relative one gives __FILE__ its stable form) stay out of the hash. CCACHE_DIR
# set above makes ccache read that folder's ccache.conf, not the user's, so these are set here.
export CCACHE_NOHASHDIR=1
export CCACHE_IGNOREOPTIONS="-fmacro-prefix-map=*"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# KIRROW_WERROR=ON (as CI sets it) or OFF switches warnings as errors; the build folder
# keeps the last choice.
if [ -n "${KIRROW_WERROR:-}" ]; then
  cmake -S "$root" -B "$build" -DKIRROW_WERROR="$KIRROW_WERROR" >/dev/null
fi
cmake --build "$build" "$@"
