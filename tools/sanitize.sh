#!/usr/bin/env bash
# Builds Kirrow with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs
# the whole test suite there, headless as test.sh does. Any sanitizer report fails its test.
# Extra arguments go to ctest (for example `tools/sanitize.sh -R Log -j3`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-asan"
"$root/tools/install-deps.sh"

# A report ends the process with a failing status; leaks are checked at exit, less the GL
# driver's own (see the suppression file). Set before the build, since test discovery runs
# the instrumented programs too.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitize-lsan.supp:print_suppressions=0"

sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
if [ ! -f "$build/build.ninja" ]; then
  # -O1 keeps stack traces whole and the instrumented suite quick enough; NDEBUG as in
  # build/. The benchmarks are left out: the suite does not run them.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
    "-DCMAKE_C_FLAGS=$sanitize" "-DCMAKE_CXX_FLAGS=$sanitize" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" -DKIRROW_BUILD_BENCH=OFF
fi
# The build step reads its parallelism from KIRROW_SANITIZE_JOBS (Ninja's default otherwise).
KIRROW_BUILD_DIR="$build" "$root/tools/build.sh" ${KIRROW_SANITIZE_JOBS:+-j "$KIRROW_SANITIZE_JOBS"}

# Every test runs headless: no display, software GL, silent audio, UTC, private data folder.
export SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null TZ=UTC
unset DISPLAY
export XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
cd "$build"
ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
