#!/usr/bin/env bash
# The saves screen takes its first pick only, on a virtual X display: a key pressed right after
# a click on a slot neither changes the slot nor turns the pick into "Back". The copy plays as
# a busy machine does, a line of its scripts a frame, and the command of each slot button (and
# of "Back") holds the game for two seconds of its processor time once it has noted the pick
# ("Held", a Lua file), as a slow frame does, so that the key, pressed then, reaches the game in
# the frames right after the click. At the story's first stop, five rounds, each a click on a
# slot and a key in the hold after it:
#
#   quick menu | slot | key | the screen must
#   Save       | 4    | Esc | save in slot 4
#   Save       | 2    | 5   | save in slot 2 (slot 5 stays empty)
#   Load       | 4    | 2   | load slot 4
#   Load       | 2    | Esc | load slot 2
#   Save       | 6    | 6   | note that slot 6 was not saved (a folder stands where its file goes)
#
# and the log must hold no error before the last round, no "Back" ("Saves: -1") and no note of
# a slot that was not written; the game is closed as the window manager closes it and must exit
# with 0.
#
# Usage: saves_pick.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

write_session 900 <<'SESSION'
step() { echo "$1" >"$out/outcome.txt"; }
count() { grep -c -F -- "$1" "$log" 2>/dev/null; }
# The quick menu's "Save" and "Load", and the centres of the slots (two columns of four, the
# quick slot 0 at the top left).
declare -A menu_x=([save]=280 [load]=400)
slot_x() { echo $((430 + ($1 % 2) * 420)); }
slot_y() { echo $((145 + ($1 / 2) * 116)); }
# One round (see the script's head): the screen opens and shows, the slot is clicked, and the
# key is pressed once the slot's command holds the game; the round ends once the screen has
# closed and has answered: a save with its note (on the line that closes the screen), or a
# load (at the end of that frame), within a few frames. An answer that does not come is noted
# for the report, and the next round goes on.
opened=0
saves=0
loads=0
round() {
    local mode="$1" slot="$2" key="$3"
    opened=$((opened + 1))
    step "round $opened: no saves screen to $mode"
    taken="Saves opened to $mode" click_button_until "${menu_x[$mode]}" 697 "Saves opened to $mode" \
        "$(($(count "Saves opened to $mode") + 1))" &&
        wait_progress 60 in_log "Saves: quick slot " "$opened" && let_frames_pass || return 1
    step "round $opened: slot $slot was not clicked"
    press_xy "$(slot_x "$slot")" "$(slot_y "$slot")" && wait_logged "Held" "$opened" || return 1
    xdotool key --window "$window" "$key"
    step "round $opened: the saves screen did not close"
    wait_logged "Saves closed" "$opened" || return 1
    pointer_home
    if [ "$mode" = "save" ]; then
        saves=$((saves + 1))
        noted_soon " in slot " "$saves" || echo "round $opened: no note of a save" >>"$out/failed.txt"
    else
        loads=$((loads + 1))
        noted_soon "LOAD COMPLETE" "$loads" || echo "round $opened: no load" >>"$out/failed.txt"
    fi
}
to_first_stop && round save 4 Escape && round save 2 5 && round load 4 2 && round load 2 Escape &&
    round save 6 6 && step "ended"
close_game
SESSION

prepare pick
first_stop_noted
line_a_frame
write_hold "Held"
# The hold is the last part of each slot's and of Back's command. A command written without
# quotes ends at the next bar: it is quoted first, so that the hold is a part of it.
sed -i 's/ 31 \(datavar saves_pick = -\?[0-9]\) |/ 31 "\1" |/g' "$game/Data/Scripts/saves.txt"
hold_after saves.txt '"\(inputLock true | \)\?datavar saves_pick = -\?[0-9]' g
[ "$(grep -o -F 'lua hold.lua' "$game/Data/Scripts/saves.txt" | wc -l)" -eq 9 ] ||
    fail "saves.txt has not nine buttons that note the pick"
mkdir -p "$game/SaveData/saveslot6.mcdat"
run_session pick
while read -r broken; do
    fail "$broken"
done < <(cat "$out/failed.txt" 2>/dev/null)
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"

log="$game/debug.txt"
# The first pick of each round only: its save, or its load.
expect_in_order "$log" "Saves opened to save" "Held" "Saves: 4" "Saved in slot 4" \
    "Saves opened to save" "Held" "Saves: 2" "Saved in slot 2" \
    "Saves opened to load" "Held" "Saves: 4" "LOAD COMPLETE" \
    "Saves opened to load" "Held" "Saves: 2" "LOAD COMPLETE" \
    "Saves opened to save" "Held" "Saves: 6" "Not saved in slot 6"
! grep -q -x -F "Saves: -1" "$log" || fail "a key after a slot went back: $(grep -c -x -F "Saves: -1" "$log") times"
# What was saved: slots 2 and 4 (and the folder in slot 6's place), and nothing else.
saved="$(cd "$game/SaveData" 2>/dev/null && ls -d saveslot*.mcdat 2>/dev/null | tr '\n' ' ')"
[ "$saved" = "saveslot2.mcdat saveslot4.mcdat saveslot6.mcdat " ] || fail "the slots saved are '${saved}', not slots 2 and 4"
[ -d "$game/SaveData/saveslot6.mcdat" ] || fail "slot 6 was written over its folder"
notes="$(grep -E "^(Saved|Not saved) in slot " "$log" | tr '\n' ';')"
[ "$notes" = "Saved in slot 4;Saved in slot 2;Not saved in slot 6;" ] || fail "the notes of the saves are '$notes'"
# No error up to the last round (whose save fails) but the hold's own, when a busy machine
# stretched its two seconds of processor time past the bound of a Lua call.
last_round="$(grep -n -x -F "Saves opened to save" "$log" | sed -n 3p | cut -d: -f1)"
errors="$(head -n "${last_round:-1000000000}" "$log" |
    grep -E '^\(error\)|error\. invalid tokens|invalid calc expression|is not a boolean|load failed' |
    grep -v -x -F '(error) (CExternScriptMgr::Load) ' | head -n 5)"
[ -z "$errors" ] || fail "errors in the log: $errors"
# The loads brought back every command the saves hold: the game's scripts hold them all.
! grep -q -F "is not restored" "$log" || fail "a load left out commands: $(grep -F "is not restored" "$log" | head -n 3)"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: a key pressed right after a click on a slot changed nothing: slots 4 and 2 were saved and loaded as clicked, and slot 6, which could not be written, was noted as not saved"
