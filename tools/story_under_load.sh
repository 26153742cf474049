#!/usr/bin/env bash
# Plays the sample game's story (tests/acceptance/story_flow.sh) again and again on one CPU
# core shared with busy processes, to bring out timing faults that an idle machine hides:
# every run must pass, the route checker's line included. Not part of the CTest run: fifty
# runs take a quarter of an hour or more.
#
# Usage: tools/story_under_load.sh [runs (50)] [busy processes (2)] [core (0)]
# The staged game is taken from $KIRROW_BUILD_DIR/stage/demo (build/stage/demo by default);
# build it first (tools/build.sh).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KIRROW_BUILD_DIR:-$root/build}"
runs="${1:-50}"
busy="${2:-2}"
core="${3:-0}"
stage="$build/stage/demo"
[ -x "$stage/kirrow" ] || { echo "no staged game at $stage: build it first" >&2; exit 2; }
version="$(sed -n 's/^project(Kirrow VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

export TZ=UTC LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null KIRROW_VERSION="$version"
loads=()
stop_loads() {
    for pid in "${loads[@]}"; do
        kill "$pid" 2>/dev/null
    done
}
trap stop_loads EXIT
for ((i = 0; i < busy; ++i)); do
    taskset -c "$core" sh -c 'while :; do :; done' &
    loads+=("$!")
done

passed=0
failed=0
logs="$(mktemp -d)"
for ((run = 1; run <= runs; ++run)); do
    if taskset -c "$core" "$root/tests/acceptance/story_flow.sh" "$stage" >"$logs/run$run.txt" 2>&1; then
        passed=$((passed + 1))
        rm -f "$logs/run$run.txt"
    else
        failed=$((failed + 1))
        echo "run $run failed:" >&2
        grep -E '^(FAIL|NOTE)' "$logs/run$run.txt" >&2
    fi
done
echo "story under load ($busy busy processes on core $core): $passed of $runs runs passed"
[ "$failed" -eq 0 ] && rm -rf "$logs" || echo "the failed runs' output: $logs" >&2
[ "$failed" -eq 0 ]
