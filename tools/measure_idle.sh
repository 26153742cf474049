#!/usr/bin/env bash
# CPU use of a game that waits for a click with nothing moving: the sample game at its first
# stop and a game of a single waiting text line, each with cpu_low_usage_mode at LEVEL (set
# by the script's first line). Each game is started, left SETTLE seconds to reach its stop,
# then its CPU time (user + system, /proc/PID/stat) over SECONDS seconds is printed as a share
# of one core.
#
# Usage: tools/measure_idle.sh <staged game folder (build/stage/demo)> [level] [seconds] [settle]
# Pin it as the figures are compared: taskset -c 2-3 tools/measure_idle.sh ...
# The display comes from the environment: SDL_VIDEODRIVER=offscreen, or run it under
# xvfb-run.
set -euo pipefail

stage="${1:?staged game folder}"
level="${2:-1}"
seconds="${3:-10}"
settle="${4:-4}"
[ -x "$stage/kirrow" ] || { echo "no kirrow in $stage" >&2; exit 1; }

work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/xdg"
mkdir -p "$XDG_DATA_HOME"
pid=""
ticks="$(getconf CLK_TCK)"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure NAME: runs $work/NAME's kirrow and prints its share of one core.
measure() {
    local name="$1" game="$work/$1"
    (cd "$game" && exec ./kirrow >/dev/null 2>&1) &
    pid=$!
    sleep "$settle"
    kill -0 "$pid" 2>/dev/null || { echo "$name: the game ended before the measure" >&2; return 1; }
    local before after
    before=$(cpu_ticks "$pid")
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    printf '%s (cpu_low_usage_mode %s): %.1f %% of one core over %s s\n' "$name" "$level" \
        "$(echo "($after - $before) * 100 / ($ticks * $seconds)" | bc -l)" "$seconds"
}

# The sample game, waiting at its first stop.
cp -r "$stage" "$work/demo"
rm -rf "$work/demo/SaveData" "$work/demo/debug.txt"
# The level replaces the one the sample sets itself.
sed -i "/^cpu_low_usage_mode /d" "$work/demo/Data/Scripts/start.txt"
sed -i "1i cpu_low_usage_mode $level" "$work/demo/Data/Scripts/start.txt"
measure demo

# One line of text in a textbox, waiting for a click.
cp -r "$stage" "$work/line"
rm -rf "$work/line/SaveData" "$work/line/debug.txt" "$work/line/Data/Scripts/"*
cat >"$work/line/Data/Scripts/start.txt" <<SCRIPT
cpu_low_usage_mode $level
keyDown l.click continueRead
textbox tb 140 490 10 1000 180 DejaVuSans.ttf 28
useTextbox tb
"A single line waits for a click.
SCRIPT
measure line
