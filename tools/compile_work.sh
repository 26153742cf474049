#!/usr/bin/env bash
# Prints the compile work of a build from ninja's log: the job-seconds of the compile and
# link steps (the latest run of each step), how many there were, and the slowest steps.
# A guard to read, not a check: it fails nothing. A change that doubles the work or puts a
# new unit at the top of the list shows here.
#
# Usage: tools/compile_work.sh [build folder] [how many slow steps, default 20]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${KIRROW_BUILD_DIR:-$root/build}}"
top="${2:-20}"
log="$build/.ninja_log"
[ -f "$log" ] || { echo "no ninja log at $log (build first)" >&2; exit 1; }
# Lines after the header: start end mtime output hash (milliseconds). A step built several
# times counts once, with its latest time.
awk -v top="$top" '
    /^#/ { next }
    { took[$4] = ($2 - $1) / 1000.0 }
    END {
        for (out in took) {
            kind = out ~ /\.o$/ ? "compile" : (out ~ /\.gch$/ ? "header" : "other")
            total += took[out]; count++
            sum[kind] += took[out]; n[kind]++
        }
        printf "job-seconds: %.0f in %d steps (compile %.0f in %d, precompiled headers %.0f in %d, links and others %.0f in %d)\n",
            total, count, sum["compile"], n["compile"], sum["header"], n["header"], sum["other"], n["other"]
        for (out in took) printf "%.1f\t%s\n", took[out], out | "sort -rn | head -n " top
    }' "$log"
