#!/usr/bin/env bash
# Every menu of the sample game opened over Tobin's walk home and closed again once his first
# leg has ended beneath it, on a virtual X display: the quick menu's "Title" question
# (answered "No"), the settings (S), the backlog (B) and the saves screen (the quick menu's
# "Save", left with Esc), one walk each. The copy walks him four times in a row, each first leg
# slow enough that the menu opens while he walks, and logs when that leg begins and ends. After
# each menu he must walk on up to the door: every walk ends with him on the door's cell, its
# text shown once, and the log holds neither an error line nor a refused second start of the
# door's script. The story reads on by itself (the quick reading of common.sh).
#
# Usage: walk_menus.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

write_session 1100 <<'SESSION'

step() { echo "$1" >"$out/outcome.txt"; }
more() { echo "$(($(grep -c -x -F -- "$1" "$log" 2>/dev/null) + 1))"; }
key_until() { act_until "$2" "$3" xdotool key --window "$window" "$1"; }
click_until() { click_button_until "$@"; }
# The n-th walk: waits until its first leg has begun, opens the menu with the command given,
# waits until the leg has ended beneath the open menu, closes the menu, and waits until the
# walk has ended.
walk_under() {
    local n="$1" name="$2" opened="$3" closed="$4"
    shift 4
    step "walk $n: the first leg did not begin"
    wait_logged "Map: the first leg begins" "$n" || return 1
    step "walk $n: no $name"
    "open_$name" "$opened" "$(more "$opened")" || return 1
    # The leg lasts 13 s of the game's own time, and the game draws on every core there is
    # (four and a half cores' worth on eight): the 60 s of processor time of a plain wait
    # were used up before the leg could end (walk 4, the saves screen drawn over the walk).
    step "walk $n: the first leg did not end under the $name"
    wait_progress 240 logged_times "Map: the first leg ends" "$n" || return 1
    step "walk $n: the $name did not close"
    "close_$name" "$closed" "$(more "$closed")" || return 1
    step "walk $n: the walk did not end after the $name"
    wait_logged "Map: the door is open" "$n"
}
open_question() { click_until 1000 697 "$@"; }
close_question() { key_until n "$@"; }
open_settings() { open_settings_with_s "$2"; }
close_settings() { key_until s "$@"; }
open_backlog() { open_backlog_with_b "$@"; }
close_backlog() { key_until Escape "$@"; }
# The click on "Save" is not clicked again once the screen's script has begun: its click sound
# is buried only after the screen closes, and a second click, made after the pointer went home
# onto "Back" of a screen just shown on a busy machine, pressed "Back".
open_saves() { taken="Saves opened to save" click_until 280 697 "$@"; }
close_saves() { key_until Escape "$@"; }

step "no title"
start_story Return &&
    walk_under 1 question "Dialog: Return to the title?" "Dialog answered" &&
    walk_under 2 settings "Settings opened" \
        "Settings closed. Text speed: 0, music: 100, sound effects: 100, voices: 100" &&
    walk_under 3 backlog "Backlog opened" "Backlog closed" &&
    walk_under 4 saves "Saves: quick slot false, autosave false" "Saves closed" &&
    step "ended"
close_game
SESSION

prepare walk
read_by_itself
# A player is there: the title waits for "Start", and the question waits for an answer.
sed -i 's/^datavar unattended = true$/datavar unattended = false/' "$game/Data/Scripts/start.txt"
# The walk home four times over.
sed -i 's/^script map.txt walk$/datavar walks = 0\nbookmark walk_again\n&\ndatavar walks += 1\nif (walks < 4) jump start.txt walk_again/' \
    "$game/Data/Scripts/start.txt"
grep -q -x -F 'bookmark walk_again' "$game/Data/Scripts/start.txt" || fail "start.txt has no line 'script map.txt walk'"
# Each first leg takes a second a cell (13 s in all), and says when it begins and ends.
sed -i 's/^walkSpeed tobin 160$/walkSpeed tobin 1000/' "$game/Data/Scripts/map.txt"
sed -i 's/^tileMoveX tobin 15$/tileMoveX tobin 15 "note \\"Map: the first leg begins\\"" "note \\"Map: the first leg ends\\""/' \
    "$game/Data/Scripts/map.txt"
grep -q -F 'Map: the first leg ends' "$game/Data/Scripts/map.txt" || fail "map.txt has no line 'tileMoveX tobin 15'"
grep -q -x -F 'walkSpeed tobin 1000' "$game/Data/Scripts/map.txt" || fail "map.txt has no line 'walkSpeed tobin 160'"
# Where Tobin stands once the walk is over.
sed -i 's/^note "Map: the door is open"$/note "Map: Tobin stands at {{krTileX(\\"tobin\\")}} {{krTileY(\\"tobin\\")}}"\n&/' \
    "$game/Data/Scripts/map.txt"
grep -q -F 'note "Map: Tobin stands at ' "$game/Data/Scripts/map.txt" || fail "map.txt has no line 'note \"Map: the door is open\"'"
run_session walk
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"

log="$game/debug.txt"
# Each menu opened after its walk's first leg began and closed after it ended (the saves
# screen says so when it starts; the others once they show).
expected=()
for menu in "Dialog: Return to the title?|Dialog answered" \
    "Settings opened|Settings closed. Text speed: 0" "Backlog opened|Backlog closed" \
    "Saves opened to save|Saves closed"; do
    expected+=("Map: the first leg begins" "${menu%|*}" "Map: the first leg ends" "${menu#*|}" "Map: Tobin reached the door"
        "Map: the door is open")
done
expect_in_order "$log" "${expected[@]}"
# Every walk ended with Tobin on the door's cell, the door's text shown once.
[ "$(grep -c -x -F "Map: Tobin stands at 15 3" "$log")" -eq 4 ] ||
    fail "Tobin after his walks: $(grep -F "Map: Tobin stands at " "$log" | tr '\n' ' ')"
[ "$(grep -c -x -F "Map: Tobin reached the door" "$log")" -eq 4 ] ||
    fail "the door's text came $(grep -c -x -F "Map: Tobin reached the door" "$log") times in four walks"
if grep -q -F "already exists + running. prevent load" "$log"; then
    fail "a script was started twice: $(grep -F "already exists + running. prevent load" "$log" | head -n 1)"
fi
if grep -q -E '^\(error\)' "$log"; then
    fail "error lines in the log: $(grep -E '^\(error\)' "$log" | head -n 3)"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the title question, the settings, the backlog and the saves screen each opened over a walk and closed once its first leg had ended, and each walk ended with Tobin at the door, its text shown once"
