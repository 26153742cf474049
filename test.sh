#!/usr/bin/env bash
# Installs what is missing, builds Kirrow with its tests and benchmarks, and runs the tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
build="${KIRROW_BUILD_DIR:-$root/build}"
# Every test runs headless: no display, software GL, silent audio, UTC, private data folder.
export SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null TZ=UTC
unset DISPLAY
export XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
cd "$build"
ctest --output-on-failure --timeout 120 -j "$(nproc)" "$@"
