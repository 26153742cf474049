#!/usr/bin/env bash
# The sample game's screens give the input back to the story as soon as they are answered, and
# its backlog takes input as soon as it opens, on a virtual X display, at the first stops of
# the story. Two copies:
#
# held: the copy reads a line of its scripts a frame, as a busy machine does, and the line that
#   notes a screen's answer (the yes/no box's "Dialog answered", the settings' "Settings
#   closed.", the saves screen's "Saves: -1" of "Back") and the line that starts the backlog's
#   screen space hold the game for two seconds of its processor time, as a slow frame does
#   ("Held", a Lua file). A click on the textbox during the hold after "No" to "Return to the
#   title?", after the settings' "Close" and after the saves screen's "Back" must continue the
#   story in the frames that follow; a right click during the hold after the quick menu's
#   "Log" must close the backlog; and a second click on "Log" once the backlog shows (a slow
#   double click) must leave it open.
# faded: the backlog's and the settings' fade-outs last 5 s: a click on the textbox right after
#   Esc closed the backlog, and right after S closed the settings, must continue the story
#   while the screen fades out over it.
#
# Usage: screens_answered.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

write_session 900 <<'SESSION'
copy="$(basename "$game")"
step() { echo "$1" >"$out/outcome.txt"; }
# A check of the case given that failed, for the report: the session goes on with the next.
check() {
    local case="$1"
    shift
    "$@" || echo "$case" >>"$out/failed.txt"
}
count() { grep -c -F -- "$1" "$log" 2>/dev/null; }
# Whether a click has continued the story (its script at the bottom of the stack) since the
# count given.
continued="Execute_continueRead::TRIGGER READSCRIPT (parser idx: 0)"
read_on_since() { [ "$(count "$continued")" -gt "$1" ]; }
# A click on the textbox (the pointer moved there first): the story reads on, within the
# game's time to answer it, and then waits at its next stop (story_waits).
story_takes_click() {
    local before
    before="$(count "$continued")"
    xdotool mousemove --window "$window" 640 560 mousedown --window "$window" 1 mouseup --window "$window" 1
    wait_progress 20 read_on_since "$before"
    local taken=$?
    pointer_home
    [ "$taken" -eq 0 ] && wait_progress 60 story_waits
}
# noted_soon (session_start.sh) waits a few frames at most: a screen that gives the input back
# on the line that takes its answer notes its close within a frame or two of the answer; one
# that holds the input through its fade-out (5 s in the faded copy) notes it only after that,
# and the click that follows comes during its fade.
# Runs the input given, then waits until the game is held once more than before it.
holds=0
held_after() {
    "$@" && holds=$((holds + 1)) && wait_logged "Held" "$holds"
}
# The backlog's panel is there while the log's last word on it is "display".
backlog_shown() {
    [ "$(grep -F -e "display backlog" -e "dismiss backlog" "$log" | tail -n 1)" = "display backlog" ]
}
# Esc until the backlog has been dismissed n times, and its script has ended n times. No Esc
# once it has been dismissed that often: its script reads on a line a frame here, and an Esc
# that comes before that script ends met its keys still bound and closed it once more.
backlog_closed() {
    if ! in_log "dismiss backlog" "$1"; then
        act_until_check in_log "dismiss backlog" "$1" xdotool key --window "$window" Escape || return 1
    fi
    wait_logged "Backlog closed" "$1"
}
to_first_stop && if [ "$copy" = "held" ]; then
    {
        # "No" to the title's question, held on the line that notes the answer.
        step "no title question"
        click_button_until 1000 697 "Dialog: Return to the title?"
    } && {
        step "no answer"
        held_after click_button_until 640 424 "Dialog answered"
    } && {
        check "a click after \"No\" did not reach the story" story_takes_click
        # The settings' "Close", held on the line that notes the close.
        step "no settings"
        open_settings_with_s && wait_progress 60 holds_after "Settings opened" "parser wait event. _ParserState:WAIT_BTNSEL"
    } && {
        step "no close of the settings"
        held_after click_button_until 640 420 "Settings: close"
    } && {
        check "a click after the settings' \"Close\" did not reach the story" story_takes_click
        # The saves screen's "Back" (Esc), held on the line that notes it.
        step "no saves screen"
        click_button_until 400 697 "Saves opened to load" &&
            wait_progress 60 in_log "Saves: quick slot false, autosave false" && let_frames_pass
    } && {
        step "Esc did not go back from the saves screen"
        held_after act_until "Saves: -1" 1 xdotool key --window "$window" Escape
    } && {
        check "a click after the saves screen's \"Back\" did not reach the story" story_takes_click
        # "Log", held on the backlog's first line, and a right click then.
        step "no backlog from \"Log\""
        held_after press_xy 520 697
    } && {
        xdotool mousemove --window "$window" 640 300 click --window "$window" 3
        check "a right click after \"Log\" did not close the backlog" wait_progress 20 in_log "dismiss backlog"
        step "the backlog did not close"
        backlog_closed 1
    } && {
        # "Log" clicked again once the backlog shows (its first line holds the game).
        step "no backlog from \"Log\" again"
        held_after press_xy 520 697 && wait_progress 60 in_log "display backlog" 2
    } && {
        xdotool mousedown --window "$window" 1
        xdotool mouseup --window "$window" 1
        let_answer
        pointer_home
        check "a second click on \"Log\" closed the backlog" eval '[ "$(count "dismiss backlog")" -eq 1 ] && backlog_shown'
        step "the backlog did not close again"
        # (Closed already when the check failed.)
        if backlog_shown; then backlog_closed 2; fi
    } && step "ended"
else
    {
        # Esc closes the backlog; a click on the textbox as its panel starts to fade.
        step "no backlog"
        open_backlog_with_b "display backlog" 1 && let_frames_pass
    } && {
        step "Esc did not close the backlog"
        act_until_check in_log "dismiss backlog" 1 xdotool key --window "$window" Escape
    } && {
        # The click comes once the backlog's script has read the line after the close (the
        # frame between the close and that line is still the backlog's).
        noted_soon "Backlog closed"
        check "a click as the backlog faded did not reach the story" story_takes_click
        # S closes the settings; a click on the textbox as they start to fade.
        step "the backlog did not end"
        wait_logged "Backlog closed" && wait_progress 60 story_waits
    } && {
        step "no settings"
        open_settings_with_s && wait_progress 60 holds_after "Settings opened" "parser wait event. _ParserState:WAIT_BTNSEL" &&
            let_frames_pass
    } && {
        step "S did not close the settings"
        act_until "Settings: close" 1 xdotool key --window "$window" s
    } && {
        # As with the backlog: the close button's note comes a frame before the settings'
        # script reads the line it answers.
        noted_soon "Settings closed."
        check "a click as the settings faded did not reach the story" story_takes_click
        step "ended"
    }
fi
close_game
SESSION

# A failure for each case the session found failing.
cases_failed() {
    local broken
    while read -r broken; do
        fail "$broken"
    done < <(cat "$out/failed.txt" 2>/dev/null)
}
# What the log says when a click continues the story (see the session).
continued="Execute_continueRead::TRIGGER READSCRIPT (parser idx: 0)"
# Both copies: the lines appear whole at once, and the first stop of the story is noted.
copy_for() {
    prepare "$1"
    first_stop_noted
}
copy_for held
line_a_frame
write_hold "Held"
hold_after dialog.txt '^note "Dialog answered"'
hold_after settings.txt 'note "Settings closed\. [^"]*"'
hold_after saves.txt '^note "Saves: [^"]*"'
hold_after backlog_open.txt '^screenSpaceStart backlog | pauseLowerScripts true'
run_session held
cases_failed
log="$game/debug.txt"
expect_in_order "$log" "Story: first stop" "Dialog: Return to the title?" "Dialog answered" "Settings opened" \
    "Settings closed." "Saves opened to load" "Saves: -1" "display backlog" "dismiss backlog" "Backlog closed" \
    "display backlog" "dismiss backlog" "Backlog closed"
[ "$(grep -c -x -F "Title screen" "$log")" -eq 1 ] || fail "\"No\" went back to the title"

copy_for faded
sed -i 's/^\(.*fadeout backlog_shade, backlog_close\) 150$/\1 5000/' "$game/Data/Scripts/backlog_close.txt"
sed -i 's/\( settings_\[dptsmev\]\.\* 0\) 200/\1 5000/' "$game/Data/Scripts/settings.txt"
grep -q -F 'backlog_close 5000' "$game/Data/Scripts/backlog_close.txt" || fail "backlog_close.txt does not fade the panel out over 150 ms"
grep -q -F 'settings_[dptsmev].* 0 5000' "$game/Data/Scripts/settings.txt" || fail "settings.txt does not fade the screen out over 200 ms"
run_session faded
cases_failed
log="$game/debug.txt"
expect_in_order "$log" "Story: first stop" "display backlog" "dismiss backlog" "Backlog closed" "Settings opened" \
    "Settings: close" "Settings closed."

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: clicks right after the title question's \"No\", the settings' \"Close\", the saves screen's \"Back\" and the backlog's close reached the story, a right click soon after \"Log\" closed the backlog, and a second click on \"Log\" left it open"
