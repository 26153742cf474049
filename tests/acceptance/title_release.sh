#!/usr/bin/env bash
# The title's buttons let go where the player let them go, on a virtual X display: "Start"
# pressed (its click sound plays), then the pointer moved onto "Quit" and the button let go
# there while the game is held still, so that both reach it in one window of events, starts
# nothing and asks nothing. "Start" pressed again, the title's input locked (a key the copy
# binds, which also unlocks it 3 s later), the pointer moved away and the button let go:
# nothing runs, neither then nor once the lock has ended. A plain click on "Start" then
# starts the story.
#
# Usage: title_release.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

write_session 600 <<'SESSION'

step() { echo "$1" >"$out/outcome.txt"; }
# The left button pressed on "Start" and held, once the button has seen the pointer over it,
# until its click sound shows that it took the press.
press_start() {
    local from before
    pointer_home
    let_frames_pass
    from="$(log_lines)"
    xdotool mousemove --window "$window" 640 "$title_start_y" ||
        step "$(cat "$out/outcome.txt") (xdotool could not move the pointer)"
    wait_progress 20 hovered_after "$from" || {
        step "$(cat "$out/outcome.txt"): the pointer over it was not noted (log lines $from to $(log_lines))"
        return 1
    }
    before="$(grep -c -F -- "vn_title_start_clickedSound" "$log" 2>/dev/null)"
    xdotool mousedown --window "$window" 1
    wait_progress 20 in_log "vn_title_start_clickedSound" "$((before + 1))" || {
        # For the report: the window the press went to, the windows of the game's name and
        # the one with the keyboard focus.
        local named focus
        named="$(xdotool search --name '^Demo' 2>/dev/null | tr '\n' ' ')"
        focus="$(xdotool getwindowfocus 2>/dev/null)"
        step "$(cat "$out/outcome.txt") (pressed in window $window; windows named Demo: ${named}focus: $focus)"
        return 1
    }
}
# Runs the command given while the game is held still (SIGSTOP), so that the events it sends
# reach the game together, in one window of events, as a slow frame gathers them.
in_one_window() {
    local code
    own_child "$pid" && follow_game || return 1
    kill -STOP "$game_pid" || return 1
    "$@"
    code=$?
    kill -CONT "$game_pid"
    return "$code"
}
picked() { grep -q -x -E "Title: (start|quit|load)|Dialog: Quit the game\?" "$log" 2>/dev/null; }

step "no title"
wait_logged "Title screen" && {
    step "Start took no press"
    press_start
} && {
    step "a press on Start let go on Quit picked something"
    in_one_window xdotool mousemove --window "$window" 640 "$title_quit_y" mouseup --window "$window" 1
    let_answer
    ! picked
} && {
    step "Start took no second press"
    press_start
} && {
    step "the title's input was not locked"
    xdotool key --window "$window" x
    wait_logged "Title: input locked"
} && {
    step "a press on Start let go away from it under the lock picked something"
    pointer_home
    let_frames_pass
    xdotool mouseup --window "$window" 1
    wait_logged "Title_input_unlocked" && let_answer && ! picked
} && {
    step "a click on Start did not start the story"
    start_story click
} && step "ended"
close_game
SESSION

prepare title
# X locks the title's input, and a timer unlocks it 3 s later (a locked screen runs none of
# its keys); another one notes the unlock then.
sed -i 's/^setButtonGroup title_$/&\nkeyDown x "inputLock true | note \\"Title: input locked\\" | timer title_unlock 3000 inputLock false | timer title_unlocked 3000 note Title_input_unlocked"/' \
    "$game/Data/Scripts/start.txt"
grep -q -F 'Title_input_unlocked' "$game/Data/Scripts/start.txt" || fail "start.txt has no line 'setButtonGroup title_'"
run_session title
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"
log="$game/debug.txt"
expect_in_order "$log" "Title screen" "Title: input locked" "Title_input_unlocked" "Title: start"
[ "$(grep -c -x -F "Title: start" "$log")" -eq 1 ] || fail "the story started $(grep -c -x -F "Title: start" "$log") times"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: a press on Start let go on Quit, or away from Start under an input lock, picked nothing; a click on Start started the story"
