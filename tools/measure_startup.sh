#!/usr/bin/env bash
# Start-up of an empty game: a game folder whose first script ends the game at once, run
# RUNS times from start to exit. Prints wall and CPU seconds and peak memory of each run
# (from /usr/bin/time -v) and their medians; with KIRROW_STARTUP_PHASES=1 also the start-up
# phases of the last run, which the engine writes to its debug output (standard error) as
# "start-up phase: NAME MS ms, resident MIB MiB" (the memory held at the phase's end).
#
# With KIRROW_STARTUP_LOOP=N a second game runs a script loop of N iterations
# ("bookmark", "var i += 1", "if (i < n) jump loop") before it ends; the loop's own time is
# its median less the empty game's. A script that reads 5000 lines in one turn without a wait
# is stopped as a potential infinite loop, so the loop yields with "wait 0" after every 2,000
# iterations (4,004 lines), as a game's long loop must; the peer's loop needs no yield.
#
# With KIRROW_STARTUP_PEER=1 the same games are also made for Debian's ONScripter
# (/usr/games/onscripter, package onscripter; it needs an X display, so run this script
# under xvfb-run) and each round runs the two programs one after the other, so that both
# see the same load. The ratios of the medians are printed at the end.
#
# Usage: tools/measure_startup.sh <staged game folder (build/stage/demo)> [runs]
# Pin it as the figures are compared: taskset -c 2-3 tools/measure_startup.sh ...
# The display comes from the environment: SDL_VIDEODRIVER=offscreen, or run it under
# xvfb-run.
set -euo pipefail

stage="${1:?staged game folder}"
runs="${2:-9}"
loop="${KIRROW_STARTUP_LOOP:-0}"
peer="${KIRROW_STARTUP_PEER:-0}"
onscripter=/usr/games/onscripter
[ -x "$stage/kirrow" ] || { echo "no kirrow in $stage" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (package time)" >&2; exit 1; }
if [ "$peer" = "1" ]; then
    [ -x "$onscripter" ] || { echo "$onscripter is needed (package onscripter)" >&2; exit 1; }
    [ -n "${DISPLAY:-}" ] || { echo "the peer needs an X display: run this under xvfb-run" >&2; exit 1; }
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/xdg"
mkdir -p "$XDG_DATA_HOME"

# make_kirrow_game NAME SCRIPT: a game folder with the engine, its command file and one script.
make_kirrow_game() {
    local game="$work/$1"
    mkdir -p "$game/Config" "$game/Data/Scripts"
    cp "$stage/kirrow" "$game/"
    cp "$stage/Config/commands.xml" "$game/Config/"
    # The sample game's fonts stay out: the empty game loads nothing.
    cat >"$game/settings.xml" <<XML
<?xml version="1.0"?>
<Wendmark>
	<Settings NovelTitle="$1" Width="1280" Height="720" CommandFile="commands.xml" lang="eng" />
	<GameSettings InitialScript="start.txt" Width="1280" Height="720" />
</Wendmark>
XML
    printf '%s' "$2" >"$game/Data/Scripts/start.txt"
    # A first run writes the settings keys and the save folders; the measured runs start
    # from the folder as a game's second start finds it.
    (cd "$game" && ./kirrow >/dev/null 2>&1) || true
}

# make_peer_game NAME SCRIPT: the same for ONScripter (a font and 0.txt).
make_peer_game() {
    local game="$work/$1"
    mkdir -p "$game"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$game/default.ttf"
    printf '%s' "$2" >"$game/0.txt"
}

games=(kirrow_empty)
make_kirrow_game kirrow_empty $'endGame\n'
if [ "$loop" -gt 0 ]; then
    games+=(kirrow_loop)
    make_kirrow_game kirrow_loop "var i = 0
bookmark turn
var n = i + 2000
if (n > $loop) var n = $loop
bookmark loop
var i += 1
if (i < n) jump loop
wait 0
if (i < $loop) jump turn
endGame
"
fi
if [ "$peer" = "1" ]; then
    games+=(peer_empty)
    make_peer_game peer_empty $'*define\ngame\n*start\nend\n'
    if [ "$loop" -gt 0 ]; then
        games+=(peer_loop)
        make_peer_game peer_loop "*define
game
*start
mov %0,0
*loop
add %0,1
if %0<$loop goto *loop
end
"
    fi
fi

# run_game NAME ROUND: one timed start-to-exit run, its figures appended to figures.NAME.
run_game() {
    local name="$1" round="$2" out="$work/time.$1.$2"
    case "$name" in
        kirrow_*) (cd "$work/$name" && /usr/bin/time -v -o "$out" timeout 120 ./kirrow >/dev/null 2>"$work/stderr.$name.$round") || true ;;
        peer_*) (SDL_AUDIODRIVER=dummy /usr/bin/time -v -o "$out" "$onscripter" --root "$work/$name" >/dev/null 2>&1) || true ;;
    esac
    local wall user sys rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s }' "$out")
    user=$(awk -F': ' '/User time/ { print $2 }' "$out")
    sys=$(awk -F': ' '/System time/ { print $2 }' "$out")
    rss=$(awk -F': ' '/Maximum resident/ { print $2 }' "$out")
    echo "$wall $(echo "$user + $sys" | bc) $rss" >>"$work/figures.$name"
    printf '%-12s run %d: wall %.3f s, cpu %.3f s, peak %.1f MiB\n' "$name" "$round" "$wall" \
        "$(echo "$user + $sys" | bc)" "$(echo "$rss / 1024" | bc -l)"
}

for i in $(seq 1 "$runs"); do
    for name in "${games[@]}"; do run_game "$name" "$i"; done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# med NAME COLUMN: the median of one column of a game's figures.
med() { cut -d' ' -f"$2" "$work/figures.$1" | median; }
for name in "${games[@]}"; do
    printf '%-12s median: wall %.3f s, cpu %.3f s, peak %.1f MiB\n' "$name" "$(med "$name" 1)" \
        "$(med "$name" 2)" "$(echo "$(med "$name" 3) / 1024" | bc -l)"
done
if [ "$loop" -gt 0 ]; then
    printf 'kirrow loop of %d: %.3f s wall beyond the empty game\n' "$loop" \
        "$(echo "$(med kirrow_loop 1) - $(med kirrow_empty 1)" | bc -l)"
    # The loop must have run to its end: the last run's log holds one jump per iteration but
    # the last, the jumps to the next turn among them (a loop stopped short never ends its
    # game, and is no figure).
    jumps=$(grep -c "warp_to_bookmark\] jumping" "$work/kirrow_loop/debug.txt" || true)
    [ "$jumps" = "$((loop - 1))" ] || { echo "the loop jumped $jumps times, not $((loop - 1))" >&2; exit 1; }
fi
if [ "$peer" = "1" ]; then
    printf 'kirrow / peer, empty game: wall %.2fx, cpu %.2fx, peak %.2fx\n' \
        "$(echo "$(med kirrow_empty 1) / $(med peer_empty 1)" | bc -l)" \
        "$(echo "$(med kirrow_empty 2) / $(med peer_empty 2)" | bc -l)" \
        "$(echo "$(med kirrow_empty 3) / $(med peer_empty 3)" | bc -l)"
    if [ "$loop" -gt 0 ]; then
        printf 'peer loop of %d: %.3f s wall beyond the empty game\n' "$loop" \
            "$(echo "$(med peer_loop 1) - $(med peer_empty 1)" | bc -l)"
    fi
fi
if [ "${KIRROW_STARTUP_PHASES:-0}" = "1" ]; then
    game="$work/kirrow_empty"
    # Loading the shared libraries before main, as the dynamic loader counts it.
    (cd "$game" && LD_DEBUG=statistics ./kirrow 2>&1 >/dev/null | grep -E "total startup time|number of relocations:" | head -n 2) || true
    echo "shared libraries loaded at start: $(ldd "$game/kirrow" | wc -l)"
    grep -F "start-up phase" "$work/stderr.kirrow_empty.$runs" || true
    # Where the peak memory is: the resident size of each mapping of a game waiting at its
    # first line, largest first. The GL driver's own code (libLLVM, the dri driver) is the
    # floor any program drawing through Mesa's software renderer pays.
    make_kirrow_game kirrow_wait $'wait 3000\nendGame\n'
    (cd "$work/kirrow_wait" && exec ./kirrow >/dev/null 2>&1) &
    waiting=$!
    sleep 2
    echo "resident memory of a waiting game by mapping (KiB):"
    awk '/^[0-9a-f]+-/ { name = ($6 == "") ? "[anonymous]" : $6 } /^Rss:/ { r[name] += $2 }
         END { for (n in r) print r[n], n }' "/proc/$waiting/smaps" | sort -rn | head -n 12
    wait "$waiting" || true
fi
