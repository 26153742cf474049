#!/usr/bin/env bash
# Installs what is missing, builds Kirrow and runs the sample game (games/demo).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/build.sh" --target stage_demo
stage="${KIRROW_BUILD_DIR:-$root/build}/stage/demo"
cd "$stage"
exec ./kirrow "$@"
