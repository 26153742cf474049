#!/usr/bin/env bash
# Start-up of an empty game: a game folder whose first script ends the game at once, run
# RUNS times from start to exit. Prints wall and CPU seconds and peak memory of each run
# (from /usr/bin/time -v) and their medians; with KIRROW_STARTUP_PHASES=1 also the start-up
# phases of the last run, which the engine writes to its debug output (standard error) as
# "start-up phase: NAME MS ms".
#
# Usage: tools/measure_startup.sh <staged game folder (build/stage/demo)> [runs]
# Pin it as the figures are compared: taskset -c 2-3 tools/measure_startup.sh ...
# The display comes from the environment: SDL_VIDEODRIVER=offscreen, or run it under
# xvfb-run.
set -euo pipefail

stage="${1:?staged game folder}"
runs="${2:-9}"
[ -x "$stage/kirrow" ] || { echo "no kirrow in $stage" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (package time)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
game="$work/empty"
mkdir -p "$game/Config" "$game/Data/Scripts"
cp "$stage/kirrow" "$game/"
cp "$stage/Config/commands.xml" "$game/Config/"
# The sample game's fonts stay out: the empty game loads nothing.
cat >"$game/settings.xml" <<'XML'
<?xml version="1.0"?>
<Wendmark>
	<Settings NovelTitle="Empty" Width="1280" Height="720" CommandFile="commands.xml" lang="eng" />
	<GameSettings InitialScript="start.txt" Width="1280" Height="720" />
</Wendmark>
XML
printf 'endGame\n' >"$game/Data/Scripts/start.txt"
export XDG_DATA_HOME="$work/xdg"
mkdir -p "$XDG_DATA_HOME"

# A first run writes the settings keys and the save folders; the measured runs start from
# the folder as a game's second start finds it.
(cd "$game" && ./kirrow >/dev/null 2>&1) || true

for i in $(seq 1 "$runs"); do
    (cd "$game" && /usr/bin/time -v -o "$work/time.$i" ./kirrow >/dev/null 2>"$work/stderr.$i") || true
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s }' "$work/time.$i")
    user=$(awk -F': ' '/User time/ { print $2 }' "$work/time.$i")
    sys=$(awk -F': ' '/System time/ { print $2 }' "$work/time.$i")
    rss=$(awk -F': ' '/Maximum resident/ { print $2 }' "$work/time.$i")
    echo "$wall $(echo "$user + $sys" | bc) $rss" >>"$work/figures"
    printf 'run %d: wall %.3f s, cpu %.3f s, peak %.1f MiB\n' "$i" "$wall" "$(echo "$user + $sys" | bc)" \
        "$(echo "$rss / 1024" | bc -l)"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf 'median: wall %.3f s, cpu %.3f s, peak %.1f MiB\n' \
    "$(cut -d' ' -f1 "$work/figures" | median)" "$(cut -d' ' -f2 "$work/figures" | median)" \
    "$(echo "$(cut -d' ' -f3 "$work/figures" | median) / 1024" | bc -l)"
if [ "${KIRROW_STARTUP_PHASES:-0}" = "1" ]; then
    # Loading the shared libraries before main, as the dynamic loader counts it.
    (cd "$game" && LD_DEBUG=statistics ./kirrow 2>&1 >/dev/null | grep -E "total startup time|number of relocations:" | head -n 2) || true
    echo "shared libraries loaded at start: $(ldd "$game/kirrow" | wc -l)"
    grep -F "start-up phase" "$work/stderr.$runs" || true
fi
