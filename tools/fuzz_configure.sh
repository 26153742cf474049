#!/usr/bin/env bash
# Configures a fuzz build folder with clang-14, for tools/fuzz.sh and tools/fuzz_check.sh: the
# fuzz programs (KIRROW_FUZZ=ON), no tests or benchmarks, -O1 with line tables only (sanitized
# code builds much faster so, and stack traces still name file and line). A folder configured
# before is configured again, which picks up sources added or removed since.
#
#   tools/fuzz_configure.sh <build folder>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DKIRROW_FUZZ=ON -DKIRROW_BUILD_TESTS=OFF -DKIRROW_BUILD_BENCH=OFF >/dev/null
else
  cmake "$build" >/dev/null
fi
