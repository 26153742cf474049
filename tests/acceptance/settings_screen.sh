#!/usr/bin/env bash
# The sample game's settings screen on a virtual X display: S opens it at the first stop of
# the dialogue, the text-speed trackbar shows the game's speed (30 ms a character), and
# dragging its knob to the right end makes it 100; S closes the screen, and the story,
# continued by clicks and answered with its first button, ends by itself with exit code 0.
# The new speed is the game's: it is kept in settings.xml.
#
# Usage: settings_screen.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs inside xvfb-run. Arguments: game folder, output folder.
set -uo pipefail
game="$1"; out="$2"
log="$game/debug.txt"
cd "$game"
env -u SDL_VIDEODRIVER LIBGL_ALWAYS_SOFTWARE=1 timeout -s KILL 90 ./kirrow >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!
window="$(timeout 20 xdotool search --sync --name '^Demo' 2>/dev/null | head -n 1)"
if [ -z "$window" ]; then
    echo "no window" >"$out/outcome.txt"
    kill -KILL "$pid" 2>/dev/null
    exit 0
fi
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool mousemove --window "$window" 640 600

logged() { grep -q -F -- "$1" "$log" 2>/dev/null; }
wait_until() {
    local text="$1" until=$((SECONDS + 30))
    while ! logged "$text"; do
        [ "$SECONDS" -lt "$until" ] && kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
}
click_until() {
    local text="$1" until=$((SECONDS + 30))
    while ! logged "$text"; do
        [ "$SECONDS" -lt "$until" ] && kill -0 "$pid" 2>/dev/null || return 1
        xdotool click --window "$window" 1
        sleep 0.3
    done
}
step() { echo "$1" >"$out/outcome.txt"; }

step "no settings screen"
wait_until "Parser created. filepath: /scripts/start.txt" && sleep 1 && {
    xdotool key --window "$window" s
    wait_until "Text speed: 30"
} && {
    # The knob stands at 30 of 0 to 100 along the 200 pixels from x 528: drag it past the end.
    sleep 0.5
    xdotool mousemove --window "$window" 600 380 mousedown 1
    for x in 640 700 760 800; do
        sleep 0.1
        xdotool mousemove --window "$window" "$x" 380
    done
    sleep 0.2
    xdotool mouseup 1
    step "the knob did not move the speed"
    wait_until "Text speed: 100"
} && {
    xdotool mousemove --window "$window" 640 600
    xdotool key --window "$window" s
    step "no first choice"
    click_until "Choice: cross the bridge or go home"
} && {
    xdotool mousemove --window "$window" 640 278
    sleep 0.3
    xdotool click --window "$window" 1
    step "no ending"
    wait_until "The end"
} && step "ended"
until=$((SECONDS + 20))
while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$until" ]; do
    sleep 0.2
done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
echo "$?" >"$out/exitcode.txt"
SESSION
chmod +x "$work/session.sh"

prepare settings
out="$work/settings.out"
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$work/session.sh" "$game" "$out" || fail "xvfb-run could not run the session"
outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
[ "$outcome" = "ended" ] || fail "outcome '$outcome'; stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"

log="$game/debug.txt"
grep -q -F "Ending: the hero crosses the bridge" "$log" || fail "the story did not take the bridge"
grep -A 1 -F '<vnvar name="vn_sysTextSpeed"' "$game/settings.xml" 2>/dev/null | grep -q '100' ||
    fail "settings.xml does not keep the speed 100: $(grep -A 1 -F 'vn_sysTextSpeed' "$game/settings.xml" 2>/dev/null | head -n 2)"
if grep -q -E '^\(error\)' "$log"; then
    fail "error lines in the log: $(grep -E '^\(error\)' "$log" | head -n 3)"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: S opened the settings, the trackbar set the text speed to 100, S closed them and the story ended"
