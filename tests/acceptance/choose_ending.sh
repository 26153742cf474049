#!/usr/bin/env bash
# Plays the staged sample game as a player would, on a virtual X display, with the keys and
# the mouse: each stop of the story is continued by a click, by Enter or by Space, and the
# choice at the crossroads is answered with a click on one of its two buttons. Each case
# checks the path of the
# story's log lines in debug.txt; one waits past 5 s at the choice and checks the hint in
# the window title first.
#
# Usage: choose_ending.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# ---- One session under Xvfb ------------------------------------------------------------------

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs inside xvfb-run: starts the game, continues each stop with one way of continuing
# until the choice is open, waits (when asked), answers, waits for the end, closes.
# Arguments: game folder, output folder, continue (click, Return or space), answer (bridge or
# home: the button clicked), seconds to wait at the choice.
set -uo pipefail
game="$1"; out="$2"; continue_with="$3"; answer="$4"; linger="$5"
source "$(dirname "$0")/session_start.sh" 60

logged() { grep -q -F -- "$1" "$log" 2>/dev/null; }
# Presses the continue input until the text is in the log (at most 30 s).
continue_until() {
    local text="$1" until=$((SECONDS + 30))
    while ! logged "$text"; do
        [ "$SECONDS" -lt "$until" ] && kill -0 "$pid" 2>/dev/null || return 1
        if [ "$continue_with" = "click" ]; then
            xdotool click --window "$window" 1
        else
            xdotool key --window "$window" "$continue_with"
        fi
        sleep 0.3
    done
}
wait_until() {
    local text="$1" until=$((SECONDS + 30))
    while ! logged "$text"; do
        [ "$SECONDS" -lt "$until" ] && kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
}

if ! continue_until "Choice: cross the bridge or go home"; then
    echo "no choice" >"$out/outcome.txt"
elif [ "$linger" -gt 0 ] && ! { sleep "$linger"; xdotool getwindowname "$window" >"$out/title.txt"; }; then
    echo "no title" >"$out/outcome.txt"
else
    # The buttons' centres: "Cross the bridge" above "Go home".
    if [ "$answer" = "bridge" ]; then y=278; else y=358; fi
    xdotool mousemove --window "$window" 640 "$y"
    sleep 0.3
    xdotool click --window "$window" 1
    if wait_until "The end"; then
        echo "ended" >"$out/outcome.txt"
    else
        echo "no end" >"$out/outcome.txt"
    fi
fi
# Each ending closes the game by itself; a game still open after 20 s is asked to close.
until=$((SECONDS + 20))
while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$until" ]; do
    sleep 0.2
done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
echo "$?" >"$out/exitcode.txt"
SESSION
chmod +x "$work/session.sh"
cp "$(dirname "${BASH_SOURCE[0]}")/session_start.sh" "$work/"

# play CASE CONTINUE ANSWER LINGER: one session on a fresh copy; its output in $work/CASE.
play() {
    prepare "$1"
    out="$work/$1.out"
    mkdir -p "$out"
    xvfb-run -a -s "-screen 0 1920x1080x24" "$work/session.sh" "$game" "$out" "$2" "$3" "$4" ||
        fail "xvfb-run could not run the session"
    outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
    [ "$outcome" = "ended" ] || fail "outcome '$outcome'; stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
    [ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"
}

# Each text must be found in the log after the one before it. (The "Route: …" line comes from
# a variable checker of the main screen space, which counts again only once the choice is
# closed, so it may follow the ending's first line: it is checked after the choice alone.)
expect_path() {
    local after=0 at text
    for text in "$@"; do
        at="$(tail -n "+$((after + 1))" "$game/debug.txt" 2>/dev/null | grep -n -F -m 1 -- "$text" | cut -d: -f1)"
        if [ -z "$at" ]; then
            fail "'$text' not in the log after line $after"
            return
        fi
        after=$((after + at))
    done
}

expect_not() {
    ! grep -q -F -- "$1" "$game/debug.txt" 2>/dev/null || fail "'$1' in the log"
}

start_of_story=("Dialogue read" "Route: none" "Chapter 1: the evening" "Back from the first scene. Courage: 3"
    "Chapter 2: the crossroads" "Choice: cross the bridge or go home")

# ---- Clicks, then key 1: the bridge ------------------------------------------------------------

play bridge click bridge 0
expect_path "${start_of_story[@]}" "Ending: the hero crosses the bridge" "The end"
expect_path "Choice: cross the bridge or go home" "Route: bridge"
expect_not "the hero goes home"

# ---- Enter, then key 2: home ----------------------------------------------------------------------

play home Return home 0
expect_path "${start_of_story[@]}" "Ending: the hero goes home, hesitant" "The end"
expect_path "Choice: cross the bridge or go home" "Route: home"
expect_not "the hero crosses the bridge"

# ---- Space, a pause at the choice, then key 1 -------------------------------------------------------

play hint space bridge 6
grep -q -F -- " - Click a choice - Kirrow" "$work/hint.out/title.txt" 2>/dev/null ||
    fail "no hint in the title: '$(cat "$work/hint.out/title.txt" 2>/dev/null)'"
expect_path "${start_of_story[@]}" "Ending: the hero crosses the bridge" "The end"
expect_path "Choice: cross the bridge or go home" "Route: bridge"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: clicks, Enter and Space continued the story, keys 1 and 2 chose its ending, and the hint came after 5 s"
