#!/usr/bin/env bash
# The sample game's menus opened at many moments of the story, on a virtual X display: the
# saves screen from the title; the settings (S) and the backlog (B) during the dialogue, where
# a click on the quick menu's "Settings" beneath the open backlog must do nothing and a right
# click closes it, and the saves screen to load (the quick menu's "Load"); a quick save (F5)
# at the stranger's questions; a quick save, the question of the quick menu's "Title"
# (answered "No") and the saves screen (the quick menu's "Save") while Tobin waits at the
# start of his walk (the copy holds him there until F12), then the title question again at the
# house (held open a while, then "No": the story waits beneath it), the settings and the
# backlog (with its "Close" button) as he walks on to the door, each opened and closed again; the
# settings and the backlog at the choice (the copy holds the story at the stranger's questions
# until F11); and a quick load (F9) at the ending, which must bring
# back Tobin at the start of his walk, walking on to the door. The story reads on by itself
# (the quick reading of common.sh) until the choice, which is answered with its key. After
# every menu the story must go on: Tobin reaches the door and the room, both endings are
# reached. Then two more stories are left through the quick menu's "Title" (answered "Yes"),
# one at the stranger's questions and one while Tobin waits on the map: neither may leave the
# stranger, his line, the village, Tobin or the door behind, as the title's next start and
# its quit find. The game is quit from the title. Each walk ends with Tobin on the door's
# cell and the door's text shown once. The log must hold no error line.
#
# Usage: menus_anytime.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs on an X server of its own. Arguments: game folder, output folder.
set -uo pipefail
game="$1"; out="$2"
source "$(dirname "$0")/session_start.sh" 1000

step() { echo "$1" >"$out/outcome.txt"; }
# Whole log lines only: the verbose lines of a command quote its text too.
count() { grep -c -x -F -- "$1" "$log" 2>/dev/null; }
# Waits (for 60 s of the game's processor time at most) until the log holds the whole line n
# times.
wait_line() { wait_logged "$@"; }
# Waits likewise until a line of the log begins with the text.
starts_a_line() { grep -q -E "^$1" "$log" 2>/dev/null; }
wait_start() { wait_progress 60 starts_a_line "$1"; }
# Clicks on until a line of the log begins with the text n times (see wait_progress).
continue_to() { wait_progress 120 continued_to "$1" "$2"; }
# One more than the times the log holds the whole line.
more() { echo "$(($(count "$1") + 1))"; }
# Presses the key (clicks at x, y) until the log holds the whole line n times (1 when not given).
key_until() { act_until "$2" "${3:-1}" xdotool key --window "$window" "$1"; }
click_until() { click_button_until "$@"; }
# The backlog's panel is there while the log's last word on it is "display".
backlog_open() {
    [ "$(grep -n -F -e "display backlog" -e "dismiss backlog" "$log" | tail -n 1 | grep -c "display backlog")" -eq 1 ]
}
backlog_closed() { ! backlog_open; }
# Opens the settings with S and closes them with S: the n-th time. The screen takes S once
# its script waits for its "Close".
settings_round() {
    open_settings_with_s "$1" &&
        wait_progress 60 holds_after "Settings opened" "parser wait event. _ParserState:WAIT_BTNSEL" &&
        let_frames_pass &&
        key_until s "Settings closed. Text speed: 0, music: 100, sound effects: 100, voices: 100" "$1"
}
# Waits until the saves screen has been built the n-th time: it takes its keys and clicks
# from then on.
saves_built() { [ "$(grep -c -E '^Saves: quick slot ' "$log" 2>/dev/null)" -ge "$1" ]; }
saves_listen() { wait_progress 60 saves_built "$1" && let_frames_pass; }
# Opens the backlog with B; a click on the quick menu's "Settings" beneath it opens nothing; a
# right click or its "Close" button closes it (each given again until the game took it), and
# the story has the input again once its panel has faded ("Backlog closed"). A menu closing
# fades out first: its screen space, where B is not bound, may still be on top for a moment,
# and B is pressed again then.
backlog_round() {
    local close="$1" settings closed dismissed
    closed="$(more "Backlog closed")"
    open_backlog_with_b "display backlog" "$(($(grep -c -F "display backlog" "$log") + 1))" || return 1
    settings="$(count "Settings opened")"
    click_place 880 697
    let_answer
    [ "$(count "Settings opened")" -eq "$settings" ] ||
        { echo "a click reached the quick menu under the backlog" >"$out/why.txt"; return 1; }
    backlog_open || return 1
    dismissed="$(($(grep -c -F "dismiss backlog" "$log") + 1))"
    if [ "$close" = "right" ]; then
        taken="loading new script:/scripts/backlog_close.txt" act_until_check in_log "dismiss backlog" "$dismissed" \
            click_place 640 300 3
    else
        act_until_check in_log "dismiss backlog" "$dismissed" press_xy 640 640
    fi
    local answered=$?
    pointer_home
    [ "$answered" -eq 0 ] && wait_progress 60 backlog_closed && wait_line "Backlog closed" "$closed"
}
# Reading by itself on: A switches it, so it is pressed again only once the game has answered
# the last press, and only while the last word is still "false".
auto_on() {
    local try
    for try in 1 2 3 4 5; do
        [ "$(grep -E '^Auto: ' "$log" | tail -n 1)" = "Auto: true" ] && return 0
        act_until "Auto: true" "$(more "Auto: true")" xdotool key --window "$window" a
    done
    [ "$(grep -E '^Auto: ' "$log" | tail -n 1)" = "Auto: true" ]
}

step "no title"
wait_line "Title screen" && {
    # The saves screen from the title: "Load", then Esc goes back to the title's buttons.
    step "no saves screen from the title"
    press_until click 438 l "Saves opened to load"
} && {
    saves_listen 1 && key_until Escape "Saves closed" && wait_line "Title screen" 2
} && {
    step "no start"
    key_until Return "Title: start"
} && {
    step "no settings in the dialogue"
    wait_line "Dialogue read" && settings_round 1
} && {
    step "no backlog in the dialogue"
    backlog_round right
} && {
    # The quick menu's "Load" opens the saves screen; Esc goes back to the story.
    step "no saves screen to load in the dialogue"
    click_until 400 697 "Saves opened to load" 2 && saves_listen 2 && key_until Escape "Saves closed" 2
} && {
    # The stranger waits with the questions (F11) for the quick save that precedes the walk.
    step "no quick save at the stranger's questions"
    wait_start "Rows read: " && key_until F5 "SAVE COMPLETE " "$(more "SAVE COMPLETE ")" &&
        key_until F11 "Stranger: going on"
} && {
    # A quick save as Tobin sets off: the one the ending loads. He waits for it (F12).
    step "no quick save on the walk"
    wait_line "Map: the walk home" && key_until F5 "SAVE COMPLETE " "$(more "SAVE COMPLETE ")"
} && {
    # The quick menu's "Title" asks first; "No" keeps the story. The choice's menu has no
    # "Title", and its "Save" is elsewhere.
    step "no title question on the walk"
    click_until 1000 697 "Dialog: Return to the title?" &&
        key_until n "Dialog answered" "$(more "Dialog answered")"
} && {
    step "no saves screen on the walk"
    click_until 280 697 "Saves opened to save" && saves_listen 3 && key_until Escape "Saves closed" 3
} && {
    # Tobin walks on to the door under the next menus.
    step "Tobin did not set off"
    key_until F12 "Map: walking on"
} && {
    # The question again once he has walked to the house, left open while the game goes on
    # for a while: the story waits beneath it (its pause there would end meanwhile), and after
    # "No" he walks up to the door.
    step "no title question as Tobin walks"
    wait_line "Map: at the house" && click_until 1000 697 "Dialog: Return to the title?" 2 &&
        let_answer && let_answer && key_until n "Dialog answered" "$(more "Dialog answered")"
} && {
    step "no settings on the walk"
    settings_round 2
} && {
    step "no backlog on the walk"
    backlog_round button
} && {
    step "Tobin never reached the door"
    wait_line "Map: the door is open"
} && {
    step "no room"
    wait_line "Room reached"
} && {
    step "no settings at the choice"
    wait_line "Choice: cross the bridge or go home" && settings_round 3
} && {
    step "no backlog at the choice"
    backlog_round right
} && {
    step "no bridge ending"
    key_until 1 "Ending: the hero crosses the bridge"
} && {
    # The ending waits for a click: F9 brings back Tobin on his way to the door instead.
    step "the quick save was not loaded"
    key_until F9 "LOAD COMPLETE "
} && {
    # The choice turned reading by itself off: A turns it on again.
    step "no reading by itself after the load"
    auto_on
} && {
    # The load brings back Tobin waiting at the start of his walk.
    step "the story did not go on after the load"
    key_until F12 "Map: walking on" 2 && wait_line "Map: Tobin reached the door" 2 && wait_line "Map: the door is open" 2 &&
        wait_line "Room reached" 2 && wait_line "Choice: cross the bridge or go home" 2
} && {
    step "no home ending"
    key_until 2 "Ending: the hero goes home, hesitant"
} && {
    # One key continues the ending's text ("The end"); the title follows by itself, and a key
    # pressed once it is there would start the story again.
    step "no title after the ending"
    key_until Return "The end" "$(more "The end")" && wait_line "Title screen" 3
} && {
    # The quick menu's "Title" at the stranger's questions of a new story, answered "Yes".
    step "no title from the first scene"
    key_until Return "Title: start" 2 && continue_to "Rows read: " 3 &&
        click_until 1000 697 "Dialog: Return to the title?" 3 && key_until y "Title screen" 4
} && {
    # And while Tobin waits on the map of the next one (the copy holds him there).
    step "no title from the walk"
    key_until Return "Title: start" 3 && continue_to "Rows read: " 4 && key_until F11 "Stranger: going on" 2 &&
        continue_to "Map: the walk home" 2 &&
        click_until 1000 697 "Dialog: Return to the title?" 4 && key_until y "Title screen" 5
} && {
    step "no quit"
    quit_game key 5
} && step "ended"
end_session
SESSION
chmod +x "$work/session.sh"
cp "$(dirname "${BASH_SOURCE[0]}")/session_start.sh" "$work/"

prepare menus
read_by_itself
# Tobin sets off on his walk only once F12 is pressed: the quick save, the title question and
# the saves screen come while he is on the map, however slowly a busy machine lets the
# session act, and his walk to the door comes after them.
sed -i 's/^wait 700$/empty walk_hold 0 0 0\nkeyDown f12 "delayedDestroy walk_hold 0"\nwait 700\nwait obj_destroy walk_hold\nnote "Map: walking on"/' \
    "$game/Data/Scripts/map.txt"
grep -q -x -F 'wait obj_destroy walk_hold' "$game/Data/Scripts/map.txt" || fail "map.txt has no line 'wait 700'"
# Once at the house, before he walks up to the door, Tobin stops for 2 s: the title question
# comes there, and stays open longer.
sed -i '0,/^wait tween_finish tobin$/s//&\nnote "Map: at the house"\nwait 2000/' "$game/Data/Scripts/map.txt"
grep -q -x -F 'note "Map: at the house"' "$game/Data/Scripts/map.txt" || fail "map.txt has no line 'wait tween_finish tobin'"
# Where Tobin stands once the door's text was read: on the door's cell, however the menus fell.
sed -i 's/^note "Map: the door is open"$/&\nnote "Map: Tobin stands at {{krTileX(\\"tobin\\")}} {{krTileY(\\"tobin\\")}}"/' \
    "$game/Data/Scripts/map.txt"
grep -q -F 'note "Map: Tobin stands at ' "$game/Data/Scripts/map.txt" || fail "map.txt has no line 'note \"Map: the door is open\"'"
# The stranger's first questions likewise stay until F11, so that the menus before them and
# the quick save at them come there, not later in a story that reads on by itself.
sed -i '0,/^note "Rows read: /s/^note "Rows read: .*$/&\nempty stranger_hold 0 0 0\nkeyDown f11 "delayedDestroy stranger_hold 0"\nwait obj_destroy stranger_hold\nnote "Stranger: going on"/' \
    "$game/Data/Scripts/scene1.txt"
grep -q -x -F 'wait obj_destroy stranger_hold' "$game/Data/Scripts/scene1.txt" || fail "scene1.txt has no 'Rows read' note"
# A player is there: the title waits for "Start" and the choice for an answer.
sed -i 's/^datavar unattended = true$/datavar unattended = false/' "$game/Data/Scripts/start.txt"
# Whether any of the first scene's or the walk's objects is left when the title is left.
left_over='note "Left over: {{krExistsObj(\"stranger|greeting|village.*|tobin|door.*\")}}"'
sed -i "s/^note \"Title: \(start\|quit\)\"\$/&\n${left_over//\\/\\\\}/" "$game/Data/Scripts/start.txt"
[ "$(grep -c -x -F "$left_over" "$game/Data/Scripts/start.txt")" -eq 2 ] || fail "start.txt has no 'Title: start' or 'Title: quit' note"
out="$work/menus.out"
mkdir -p "$out"
on_x_server "$work/session.sh" "$game" "$out" || fail "the session could not run"
outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
[ "$outcome" = "ended" ] ||
    fail "outcome '$outcome' $(cat "$out/why.txt" 2>/dev/null); stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"

log="$game/debug.txt"
expected=(
    "Saves opened to load"
    "Title: start"
    "Settings opened"
    "Settings closed. Text speed: 0, music: 100, sound effects: 100, voices: 100"
    "display backlog"
    "dismiss backlog"
    "Backlog closed"
    "SAVE COMPLETE"
    "Stranger: going on"
    "Map: the walk home"
    "Saves opened to save"
    "Map: walking on"
    "Map: at the house"
    "Dialog: Return to the title?"
    "Map: Tobin reached the door"
    "Map: the door is open"
    "Room reached"
    "Choice: cross the bridge or go home"
    "Ending: the hero crosses the bridge"
    "LOAD COMPLETE"
    "Map: walking on"
    "Map: Tobin reached the door"
    "Map: the door is open"
    "Room reached"
    "Ending: the hero goes home, hesitant"
    "Title: start"
    "Rows read: "
    "Dialog: Return to the title?"
    "Title: start"
    "Map: the walk home"
    "Dialog: Return to the title?"
    "Title: quit"
    "Dialog: Quit the game?"
)
expect_in_order "$log" "${expected[@]}"
# The first start, the start after the endings, the start after "Title" from the first scene
# and the quit after "Title" from the walk found nothing of the scenes left.
[ "$(grep -c -x -F "Left over: false" "$log")" -eq 4 ] ||
    fail "objects of the scenes left at the title: $(grep -F "Left over: " "$log" | tr '\n' ' ')"
# Each walk ended with Tobin on the door's cell, and the door's text came once a walk.
[ "$(grep -c -x -F "Map: Tobin stands at 15 3" "$log")" -eq 2 ] ||
    fail "Tobin after his walks: $(grep -F "Map: Tobin stands at " "$log" | tr '\n' ' ')"
[ "$(grep -c -x -F "Map: Tobin reached the door" "$log")" -eq 2 ] ||
    fail "the door's text came $(grep -c -x -F "Map: Tobin reached the door" "$log") times in two walks"
if grep -q -E '^\(error\)' "$log"; then
    fail "error lines in the log: $(grep -E '^\(error\)' "$log" | head -n 3)"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the saves screen at the title, the settings, the backlog and the saves screen in the dialogue, a quick save at the stranger's questions, a quick save, the saves screen, the settings, the backlog and the title question on the walk, the settings and the backlog at the choice and a quick load of the walk at the ending: the story went on after each, to both endings, and "Title" from the first scene and from the walk left nothing of them behind"
