#!/usr/bin/env bash
# The sample game's settings screen, on a virtual X display: after the title's "Start", S at
# the story's first stop opens it, the slider's knob dragged to its right end sets the text
# speed to 0 (the whole line at once), S closes it, and the story still waits at its stop
# until a click. The slider writes the system variable, which the close of the window keeps
# in settings.xml.
#
# Usage: settings_screen.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs inside xvfb-run. Arguments: game folder, output folder.
set -uo pipefail
game="$1"; out="$2"
source "$(dirname "$0")/session_start.sh" 60

count() { grep -c -x -F -- "$1" "$log" 2>/dev/null; }
# Presses the key until the text is in the log at least n times (at most 20 s).
key_until() {
    local key="$1" text="$2" n="$3" until=$((SECONDS + 20))
    while [ "$(count "$text")" -lt "$n" ]; do
        [ "$SECONDS" -lt "$until" ] && kill -0 "$pid" 2>/dev/null || return 1
        xdotool key --window "$window" "$key"
        sleep 0.5
    done
}
# The speed checker's lines for 0 (a number the slider wrote, as 0.000000).
at_zero() { grep -c -x -E 'Text speed: 0(\.0+)?' "$log" 2>/dev/null; }
# Waits until the log shows the speed 0 (at most 3 s).
wait_log() {
    local until=$((SECONDS + 3))
    while [ "$(at_zero)" -lt 1 ]; do
        [ "$SECONDS" -lt "$until" ] || return 1
        sleep 0.1
    done
}
step() { echo "$1" >"$out/outcome.txt"; }

# Enter at the title starts the story; its first stop: the textbox's three lines, waiting
# for the player.
step "no start"
start_story Return && {
    sleep 2
    step "no settings screen"
    key_until s "Settings opened" 1
} && {
    # The knob starts at the speed of settings.xml (30 ms of 80 to 0): 62.5 % along the
    # groove from x 470 to 690. It is dragged past the right end, where the speed is 0; a
    # drag the game did not follow (a busy machine draws few frames) is tried again.
    step "the slider did not reach 0"
    for attempt in 1 2 3; do
        sleep 0.5
        # Where the knob stands: at the last speed the log shows, else at 30.
        speed="$(grep -o -x 'Text speed: [0-9.]*' "$log" | tail -n 1 | cut -d' ' -f3)"
        knob="$(awk -v s="${speed:-30}" 'BEGIN { printf "%d", 470 + 220 * (1 - s / 80) + 0.5 }')"
        xdotool mousemove --window "$window" "$knob" 360
        sleep 0.6
        xdotool mousedown --window "$window" 1
        sleep 0.4
        for x in 630 660 690 720; do
            xdotool mousemove --window "$window" "$x" 360
            sleep 0.2
        done
        sleep 0.3
        xdotool mouseup --window "$window" 1
        sleep 0.4
        xdotool mousemove --window "$window" 640 600
        wait_log && break
    done
    [ "$(at_zero)" -ge 1 ]
} && {
    step "settings screen not closed"
    key_until s "Settings closed. Text speed: 0" 1
} && {
    # Closed, the story still waits at its stop: nothing further is read without a click.
    sleep 1
    step "the story went on without a click"
    [ "$(count "Dialogue read")" -eq 0 ]
} && {
    step "no continue after the settings"
    until=$((SECONDS + 20))
    while [ "$(count "Dialogue read")" -lt 1 ] && [ "$SECONDS" -lt "$until" ]; do
        xdotool click --window "$window" 1
        sleep 0.3
    done
    [ "$(count "Dialogue read")" -ge 1 ]
} && step "closed"
# SIGTERM closes the game as a closed window does: the settings are written.
kill -TERM "$pid" 2>/dev/null
wait "$pid"
echo "$?" >"$out/exitcode.txt"
SESSION
chmod +x "$work/session.sh"
cp "$(dirname "${BASH_SOURCE[0]}")/session_start.sh" "$work/"

prepare settings
out="$work/settings.out"
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$work/session.sh" "$game" "$out" || fail "xvfb-run could not run the session"
outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
[ "$outcome" = "closed" ] || fail "outcome '$outcome'; stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"

log="$game/debug.txt"
speed="$(grep -A 1 -F '<vnvar name="vn_sysTextSpeed"' "$game/settings.xml" | grep -o 'number="[^"]*"')"
[ "$speed" = 'number="0"' ] || fail "settings.xml keeps the text speed as $speed, expected 0"
if grep -q -E '^\(error\)' "$log"; then
    fail "error lines in the log: $(grep -E '^\(error\)' "$log" | head -n 3)"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the settings screen opened with S, its slider set the text speed to 0, S closed it and the story waited for a click"
