# Sourced by the sessions that run inside xvfb-run, after `set -uo pipefail` with the game
# folder as $game and the output folder as $out: starts the game in its folder under a time
# limit of $1 seconds and waits up to 20 s for its window. Sets log, pid and window, gives the
# window the focus and puts the pointer at (640, 600), away from the choice's buttons; without
# a window it records "no window" as the outcome and ends the session.
log="$game/debug.txt"
cd "$game"
env -u SDL_VIDEODRIVER LIBGL_ALWAYS_SOFTWARE=1 timeout -s KILL "$1" ./kirrow >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!
# Searched anew each pass: a search dies of an X error when a window goes away while it
# looks (SDL makes and drops helper windows at start).
window=""
until=$((SECONDS + 20))
while [ -z "$window" ] && [ "$SECONDS" -lt "$until" ] && kill -0 "$pid" 2>/dev/null; do
    window="$(xdotool search --name '^Demo' 2>/dev/null | head -n 1)"
    [ -n "$window" ] || sleep 0.1
done
if [ -z "$window" ]; then
    echo "no window" >"$out/outcome.txt"
    kill -KILL "$pid" 2>/dev/null
    exit 0
fi
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool mousemove --window "$window" 640 600
