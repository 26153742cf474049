#!/usr/bin/env bash
# The sample game's scenes as a player sees them, on a virtual X display, in two runs of the
# same folder. The first run takes a picture with P at the title, at the first stop of the
# dialogue, at the stranger's questions (the stranger's picture, the greeting over the
# stranger's head, "Stranger" as the speaker), of the backlog opened with B there (a panel
# over the whole scene, lines broken between words, a replay button beside Mira's voiced
# line), at the door of the house that the map scene walks Tobin to (which must show
# him on the door's cell, not where he started) and at the choice in the room (where the
# story saves to its autosave slot 7). At the choice the story's keys must work: F5 saves to
# the quick slot, B opens the backlog (its panel in a picture), S opens and closes the
# settings; then the window is closed. The second run opens "Load" at the title (a picture
# of the saves screen with both slots' small pictures, dates and chapters), clicks the
# autosave, reaches the same choice, answers "Go home" with a click and takes a picture of
# the ending's line, which reads the route back; then it quits at the title. Each picture is shrunk to a quarter and compared with its reference in
# tests/acceptance/reference/ within a small tolerance per channel, and kept whole in the
# build's test-output/ folder for a person to look at.
#
# The lines appear whole at once (vn_sysTextSpeed 0), so that a stop shows its whole text. A
# picture is taken once the scene stands as its reference shows it, as the log tells (the
# fades and walks it waits for have ended, the notice and the menus it must not show are
# gone), however slowly a busy machine plays it.
# With KIRROW_UPDATE_REFERENCES=1 the pictures become the new references, and the title's and
# the dialogue's (at half size) the README's screenshots in docs/.
#
# Usage: scenes.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
references="$here/reference"
docs="$here/../../docs"
kept="$(cd "$stage/../.." && pwd)/test-output"
mkdir -p "$kept"
# Largest difference allowed per channel, after shrinking by 4.
tolerance=16

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs on an X server of its own. Arguments: game folder, output folder, run (first or second).
set -uo pipefail
game="$1"; out="$2"; run="$3"
source "$(dirname "$0")/session_start.sh" 900

step() { echo "$1" >"$out/outcome.txt"; }
# P, then waits (see wait_progress) until the screenshot is there (the game writes it aside
# and renames it: it appears whole); it is kept as NAME.png.
shots() { ls "$game/Screenshots"/*.png 2>/dev/null | wc -l; }
more_shots_than() { [ "$(shots)" -gt "$1" ]; }
picture() {
    local name="$1" before shot
    before="$(shots)"
    xdotool key --window "$window" p
    wait_progress 60 more_shots_than "$before" || return 1
    shot="$(ls -t "$game/Screenshots"/*.png | head -n 1)"
    # Moved, not copied: a screenshot's name holds the second it was taken in, so the next
    # one within that second takes the same name, and only an empty folder shows it came.
    mv "$shot" "$out/$name.png"
}
# The backlog stands as its reference shows it once its panel covers the strip right of its
# lines and, with a voiced line on it, the replay button stands beside that line
# (backlog_checks.sh). The log does not say when the backlog's buttons have their pictures
# and places, so the picture says it: the picture NAME is taken until CHECK holds for it, a
# few frames apart, ten times at most.
source "$(dirname "$0")/backlog_checks.sh"
picture_once() {
    local name="$1" check="$2" try
    for try in 1 2 3 4 5 6 7 8 9 10; do
        picture "$name" || return 1
        "$check" "$out/$name.png" && return 0
        let_frames_pass 4
    done
}
# Clicks until the log holds the whole line, each click once the story waits for it and the
# last one's page has come (see continue_until).
click_until() { continue_until logged_times "$1"; }
stop="[Parser::ReadScriptBreak] _ParserState != PARSE_CONT. _ParserState:PARSE_FIN"
# How many lines of the log hold the text.
times() { grep -c -F -- "$1" "$log" 2>/dev/null; }
# Waits until lines of the log after the last one holding the text $1 hold each text after it.
wait_after() { wait_progress 60 holds_after "$@"; }
fin() { echo "[CTweenMgr::execTween] fin. name:$1, wanted-duration:$2ms"; }
# B opens the backlog (the n-th time); Esc closes it, and its panel and button go.
open_backlog() { open_backlog_with_b "display backlog" "$1"; }
close_backlog() {
    act_until "dismiss backlog" "$1" xdotool key --window "$window" Escape &&
        wait_progress 60 at_least "burying: backlog_shade (" "$1" && wait_progress 60 at_least "burying: backlog_close (" "$1"
}
at_least() { [ "$(times "$1")" -ge "$2" ]; }
# Presses the key until the log holds the text n times (see act_until_check).
key_until() { act_until_check at_least "$2" "$3" xdotool key --window "$window" "$1"; }

if [ "$run" = "first" ]; then
    step "no title"
    # The title's picture stands at once; its music fades in.
    wait_logged "Title screen" && let_frames_pass && picture title && {
        step "no start"
        start_story click
    } && {
        # The first stop: the characters have come in, the three lines stand in the textbox.
        step "no first stop"
        wait_logged "$stop" && let_frames_pass && picture dialogue
    } && {
        # The stranger's questions in English, under the stranger's greeting; then B opens
        # the backlog over them (every line so far, Mira's voiced one among them), and Esc
        # closes it.
        step "no stranger"
        click_until "Rows read: Where to, with that light?The bridge holds." && let_frames_pass && picture stranger
    } && {
        step "no backlog"
        open_backlog 1 && let_frames_pass && picture_once backlog backlog_stands && close_backlog 1
    } && {
        # The walk home: the clicks stop once the map scene has begun, the script walks Tobin
        # to the door, and the door's text stands in the textbox once his last step has ended.
        step "no walk"
        click_until "Map: the walk home" && wait_logged "Map: Tobin reached the door" &&
            wait_after "Map: the walk home" "$(fin tobin 320)" && let_frames_pass && picture walk
    } && {
        # The room's fades and Tobin's walk to his place end while the story reads on.
        step "no choice"
        click_until "Choice: cross the bridge or go home" &&
            wait_after "Map: the door is open" "$(fin back 800)" "$(fin girl 600)" "$(fin boy 600)" "$(fin boy 900)" &&
            let_frames_pass && picture choice
    } && {
        # The story's keys at the choice: F5 (the quick slot), while the scene stands as in the
        # picture just taken (its small picture is in the saves screen's), and its "Saved"
        # notice goes; B, then Esc; S twice.
        step "no F5 at the choice"
        key_until F5 "(save: overall. /savedata/saveslot0.xml)" 1 && wait_progress 60 at_least "burying: saved_notice (" 1
    } && {
        step "no backlog at the choice"
        open_backlog 2 && let_frames_pass && picture_once choice_backlog panel_covers && close_backlog 2
    } && {
        step "no settings at the choice"
        open_settings_with_s 1 && key_until s "Settings closed." 1
    } && step "closed"
    # Closed as the window manager closes it.
    signal_child TERM "$pid"
else
    step "no saves screen"
    # "Load" is clicked until the screen opens; its eight slots, each with its small picture,
    # may then take a while on a busy machine, and a second click there would land on a slot.
    # The pointer, at home, rests on "Back", which the reference shows lit: the picture waits
    # until the button has seen it (the screen may show a frame or more before).
    wait_logged "Title screen" && press_until click 438 l "Saves opened to load" &&
        wait_logged "Saves: quick slot true, autosave true" && wait_logged "Hover: saves_back" && let_frames_pass &&
        picture saves && {
        # The autosave, right in the last row of slots.
        step "no load"
        click_button_until 850 493 "Saves: 7" && wait_logged "LOAD COMPLETE "
    } && {
        step "no choice after the load"
        wait_logged "Choice: cross the bridge or go home" &&
            click_button_until 640 238 "Ending: the hero goes home, hesitant"
    } && {
        # The ending's line, once the choice and its menu have faded away and the line has
        # reached its stop, where its wait icon is drawn.
        step "no ending"
        wait_progress 60 at_least "burying: choice_dim (" 1 && wait_progress 60 at_least "burying: cqm_settings (" 1 &&
            wait_after "Ending: the hero goes home, hesitant" "$stop" && let_frames_pass && picture ending
    } && {
        step "no end"
        click_until "The end"
    } && {
        step "no quit"
        quit_game click 2
    } && step "ended"
fi
end_session
SESSION
chmod +x "$work/session.sh"
cp "$here/session_start.sh" "$work/"

# The backlog's panel hides the scene: the strip right of its lines is all panel; and a voiced
# line has its replay button (its blue face) left of the lines. Counted in pixels of the
# picture given; the session waits with them (written for it to backlog_checks.sh).
media_check="$here/media_check.py"
panel_strip() { "$media_check" colour "$1" 1140 80 120 560 12,14,32 10 2>/dev/null; }
replay_face() { "$media_check" colour "$1" 150 60 70 600 36,44,84 8 2>/dev/null; }
panel_covers() { [ "$(panel_strip "$1")" = "$((120 * 560))" ]; }
replay_beside() {
    local face
    face="$(replay_face "$1")"
    [ "${face:-0}" -ge 200 ]
}
backlog_stands() { panel_covers "$1" && replay_beside "$1"; }
{
    printf 'media_check=%q\n' "$media_check"
    declare -f panel_strip replay_face panel_covers replay_beside backlog_stands
} >"$work/backlog_checks.sh"

# session RUN EXPECTED_OUTCOME: one run in the case's folder, its output in $work/RUN.
session() {
    local out="$work/$1"
    mkdir -p "$out"
    on_x_server "$work/session.sh" "$game" "$out" "$1" ||
        fail "the $1 session could not run"
    local outcome
    outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
    [ "$outcome" = "$2" ] || fail "$1 run: outcome '$outcome'; stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
    [ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "$1 run: exit code $(cat "$out/exitcode.txt" 2>/dev/null)"
    cp "$game/debug.txt" "$out/debug.txt" 2>/dev/null
}

# check RUN NAME: the picture kept and compared with its reference (or made the reference).
# What a picture's comparison leaves out (x, y, width, height of the shrunk picture): the
# autosave's small picture on the saves screen is the scene at the moment the story saved,
# where a character may still be on the way in, further on a busy machine.
declare -A left_out=([saves]="164 111 44 25")
check() {
    local grab="$work/$1/$2.png"
    if [ ! -f "$grab" ]; then
        fail "no picture '$2' in the $1 run"
        return
    fi
    cp "$grab" "$kept/scenes_$2.png"
    echo "picture: $kept/scenes_$2.png"
    if [ "${KIRROW_UPDATE_REFERENCES:-}" = "1" ]; then
        "$here/media_check.py" shrink "$grab" "$references/$2.png" 4
        return
    fi
    local report
    report="$("$here/media_check.py" compare "$grab" "$references/$2.png" 4 "$tolerance" ${left_out[$2]:-})" ||
        fail "picture '$2' against $references/$2.png: $report"
}

prepare scenes
sed -i '1i systemvar vn_sysTextSpeed = 0' "$game/Data/Scripts/start.txt"
# The saves screen shows each save's date; a fixed text in its place keeps the picture the same
# from run to run.
sed -i 's/^datavar vn_save_time_format = .*/datavar vn_save_time_format = "saved"/' "$game/Data/Scripts/start.txt"
# A slow frame of a busy machine (Held) just before the stranger's page stops: the click that
# continued the page before it must not be followed by another before the stranger's page
# has come, or that one passes it (the stranger's picture then shows the next page). The frame
# lasts one to two seconds of the clock, well within the 5 s a Lua run may take, however
# little of the processor a busy machine gives the game.
printf '%s\n' 'krLog("Held")' 'local start = os.time()' 'while os.time() - start < 2 do end' \
    >"$game/Data/Scripts/hold.lua"
sed -i '0,/^note "Rows read: /s//lua hold.lua\n&/' "$game/Data/Scripts/scene1.txt"
grep -q -x -F 'lua hold.lua' "$game/Data/Scripts/scene1.txt" || fail "scene1.txt has no line 'note \"Rows read: ...\"'"

session first closed
expect_in_order "$work/first/debug.txt" "Title screen" "Title: start" "Dialogue read" "Map: the walk home" \
    "Map: Tobin reached the door" "Map: the door is open" "Chapter 2: the crossroads" "SAVE COMPLETE" \
    "Choice: cross the bridge or go home" "(save: overall. /savedata/saveslot0.xml)" "Settings opened" "Settings closed"
[ -f "$game/SaveData/saveslot7.png" ] || fail "no save in the autosave slot 7 after the first run"
[ -f "$game/SaveData/saveslot0.png" ] || fail "no quick save after F5 at the choice"
for name in title dialogue backlog stranger walk choice choice_backlog; do
    check first "$name"
done
# The backlog's panel hides the scene in both pictures, and the voiced line has its replay
# button.
for name in backlog choice_backlog; do
    [ -f "$work/first/$name.png" ] || continue
    panel_covers "$work/first/$name.png" ||
        fail "$name: $(panel_strip "$work/first/$name.png") of $((120 * 560)) pixels right of the lines are the panel"
done
if [ -f "$work/first/backlog.png" ]; then
    replay_beside "$work/first/backlog.png" ||
        fail "no replay button beside the voiced line: $(replay_face "$work/first/backlog.png") pixels of its face"
fi
# The stranger's greeting stands clear of the speaker's name: nothing but the textbox's
# backing and the name's letters in the name's row, and the greeting's letters (white) in
# its own row above the stranger.
if [ -f "$work/first/stranger.png" ]; then
    greeting="$("$here/media_check.py" colour "$work/first/stranger.png" 500 232 290 36 255,255,255 40 2>/dev/null)"
    [ "${greeting:-0}" -ge 150 ] || fail "no greeting over the stranger: ${greeting:-no} white pixels"
fi
# Tobin's coat in the picture at the door: on the door's cell (15, 3) of the map's 64-pixel
# cells, none left on the cell he started from (2, 5).
coat_on() {
    "$here/media_check.py" colour "$work/first/walk.png" $(($1 * 64)) $(($2 * 64)) 64 64 60,110,170 12 2>/dev/null
}
if [ -f "$work/first/walk.png" ]; then
    at_door="$(coat_on 15 3)"
    at_start="$(coat_on 2 5)"
    [ "${at_door:-0}" -ge 400 ] || fail "Tobin is not at the door: ${at_door:-no} pixels of his coat on its cell"
    [ "${at_start:-1}" -eq 0 ] || fail "Tobin is still where he started: ${at_start:-no} pixels of his coat there"
fi

rm -f "$game/debug.txt"
session second ended
expect_in_order "$work/second/debug.txt" "Title screen" "Title: load" "Saves: quick slot true, autosave true" \
    "Saves: 7" "LOAD COMPLETE" "Choice: cross the bridge or go home" \
    "Ending: the hero goes home, hesitant" "The end" "Title screen" "Dialog: Quit the game?" \
    "[ExecuteEndGame] APPLICATION MODE) endGame."
# The route's line comes from a variable checker of the main screen space, which counts again
# only once the choice is closed: it may follow the ending's first line, so it is looked for
# after the choice alone.
expect_in_order "$work/second/debug.txt" "LOAD COMPLETE" "Choice: cross the bridge or go home" "Route: home"
# The second run never passed the start of the story.
! grep -q -x -F "Dialogue read" "$work/second/debug.txt" || fail "the second run read the story from its start"
for name in saves ending; do
    check second "$name"
done
if grep -q -E '^\(error\)' "$work/first/debug.txt" "$work/second/debug.txt"; then
    fail "error lines in the log: $(grep -h -E '^\(error\)' "$work/first/debug.txt" "$work/second/debug.txt" | head -n 3)"
fi

if [ "${KIRROW_UPDATE_REFERENCES:-}" = "1" ] && [ "$failures" -eq 0 ]; then
    "$here/media_check.py" shrink "$work/first/title.png" "$docs/title.png" 2
    "$here/media_check.py" shrink "$work/first/dialogue.png" "$docs/dialogue.png" 2
    echo "references and docs/ pictures written"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the title, the dialogue, the walk to the door, the choice, the saves screen and the ending looked as their references, Tobin stood on the door's cell, the save of the first run was loaded in the second, and the game was quit at the title"
