#!/usr/bin/env bash
# The script loop in a running game: a game folder whose first script runs the
# "bookmark" / "var" / "if ... jump" loop ITERATIONS times and then ends the game, against an
# empty game that ends at once, each started RUNS times from start to exit at the game's
# 60 frames a second. Prints the wall seconds of every run, the medians and the loop's own
# time (loop game minus empty game). FPS sets the games' render rate (render_fps), so that
# frames that do not fit their budget can be tried as well.
#
# Usage: tools/measure_script_loop.sh <staged game folder (build/stage/demo)> [runs] [iterations] [fps]
# Pin it as the figures are compared: taskset -c 2-3 tools/measure_script_loop.sh ...
# The display comes from the environment: SDL_VIDEODRIVER=offscreen, or run it under
# xvfb-run.
set -euo pipefail

stage="${1:?staged game folder}"
runs="${2:-5}"
iterations="${3:-100000}"
fps="${4:-60}"
limit=120
[ -x "$stage/kirrow" ] || { echo "no kirrow in $stage" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/xdg"
mkdir -p "$XDG_DATA_HOME"

# make_game NAME SCRIPT: a game folder with the staged program and command file whose first
# script is SCRIPT, drawn at FPS.
make_game() {
    local game="$work/$1"
    mkdir -p "$game/Config" "$game/Data/Scripts"
    cp "$stage/kirrow" "$game/"
    cp "$stage/Config/commands.xml" "$game/Config/"
    cat >"$game/settings.xml" <<XML
<?xml version="1.0"?>
<Wendmark>
	<Settings NovelTitle="$1" Width="1280" Height="720" CommandFile="commands.xml" lang="eng" render_fps="$fps" />
	<GameSettings InitialScript="start.txt" Width="1280" Height="720" />
</Wendmark>
XML
    printf '%b' "$2" >"$game/Data/Scripts/start.txt"
    # A first run writes the settings keys and the save folders.
    (cd "$game" && timeout "$limit" ./kirrow >/dev/null 2>&1) || true
}

make_game empty 'endGame\n'
make_game loop "var i = 0\nbookmark loop\nvar i += 1\nif (i < $iterations) jump loop\nendGame\n"

wall() {
    local start end
    start=$(date +%s.%N)
    # A script stopped by the read-line limit never ends its game: the time limit ends it.
    (cd "$work/$1" && timeout "$limit" ./kirrow >/dev/null 2>&1) || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

for i in $(seq 1 "$runs"); do
    e=$(wall empty)
    l=$(wall loop)
    echo "$e $l" >>"$work/figures"
    printf 'run %d: empty %.3f s, loop %.3f s\n' "$i" "$e" "$l"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
e=$(cut -d' ' -f1 "$work/figures" | median)
l=$(cut -d' ' -f2 "$work/figures" | median)
printf 'median: empty %.3f s, loop %.3f s, the loop of %d iterations at %d fps %.3f s\n' "$e" "$l" "$iterations" "$fps" \
    "$(echo "$l - $e" | bc -l)"
# The loop must have run to its end: the last run's log has one jump per iteration but the last.
jumps=$(grep -c "warp_to_bookmark\] jumping" "$work/loop/debug.txt" || true)
[ "$jumps" = "$((iterations - 1))" ] || { echo "the loop jumped $jumps times, not $((iterations - 1))" >&2; exit 1; }
