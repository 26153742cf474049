#!/usr/bin/env bash
# Counts the GoogleTest cases the last test run ran, from the results each shard writes to
# the build's test-results/ folder: cases run, failed and skipped, in all and per program.
# Usage: tools/test_cases.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${KIRROW_BUILD_DIR:-$root/build}}"
results="$build/test-results"
[ -d "$results" ] || { echo "no test results in $results (run the tests first)" >&2; exit 1; }
# Each file's first <testsuites …> element holds the counts of its shard.
for file in "$results"/*.xml; do
    name="$(basename "$file" .xml)"
    head -n 3 "$file" | grep -o '<testsuites [^>]*>' |
        sed -E 's/.* tests="([0-9]+)" failures="([0-9]+)" disabled="([0-9]+)".*/\1 \2 \3/' |
        awk -v name="${name%.*}" '{ print name, $1, $2, $3 }'
done | awk '
    { run[$1] += $2; failed[$1] += $3; disabled[$1] += $4; total += $2; totalFailed += $3; totalDisabled += $4 }
    END {
        for (p in run) printf "  %-28s %5d run, %d failed, %d disabled\n", p, run[p], failed[p], disabled[p] | "sort"
        close("sort")
        printf "test cases: %d run, %d failed, %d disabled\n", total, totalFailed, totalDisabled
    }'
