#!/usr/bin/env bash
# The sample game's saves screen appears whole, on a virtual X display: the copy opens it to
# load at the story's first dialogue and takes a screenshot when its hidden parts are made (at
# its first opening) and another once the screen listens ("Saves: quick slot …"), then goes back.
# The first picture must show nothing of the screen (neither its panel between the slot
# columns nor the face of slot 0), the second all of it. The game waits on its log.
#
# Usage: saves_whole.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

write_session 500 <<'SESSION'
echo "no saves screen" >"$out/outcome.txt"
wait_logged "Saves: half built" && wait_logged "Saves: listening" && wait_logged "Saves closed" &&
    echo "ended" >"$out/outcome.txt"
close_game
SESSION

prepare saves
read_by_itself
# The saves screen opens at the first dialogue's end.
sed -i 's/^~note "Dialogue read"$/&\nscript saves.txt pick "load"/' "$game/Data/Scripts/start.txt"
grep -q -x -F 'script saves.txt pick "load"' "$game/Data/Scripts/start.txt" || fail "start.txt has no line '~note \"Dialogue read\"'"
# A picture when the hidden parts are made, and one once the screen listens and has been drawn
# (a picture is the last frame drawn; they are a second apart, as one a second is kept); then
# back to the story.
sed -i 's/^if (krExistsObj("saves_panel") == false) script slot.txt build$/&\nscreenshot\nnote "Saves: half built"\nwait 1100/' \
    "$game/Data/Scripts/saves.txt"
sed -i 's/^wait buttonSelect saves_$/note "Saves: listening"\nwait 300\nscreenshot\ntouchStateForce saves_back 2\n&/' \
    "$game/Data/Scripts/saves.txt"
grep -q -x -F 'note "Saves: half built"' "$game/Data/Scripts/saves.txt" || fail "saves.txt builds nothing ahead"
grep -q -x -F 'note "Saves: listening"' "$game/Data/Scripts/saves.txt" || fail "saves.txt does not wait for a slot"
run_session saves

mapfile -t pictures < <(ls "$game/Screenshots/"*.png 2>/dev/null | sort)
if [ "${#pictures[@]}" -ne 2 ]; then
    fail "${#pictures[@]} screenshots, not 2"
else
    # The panel (dimmed, as the screen shows it) in the strip between the two columns of
    # slots, and the face of slot 0.
    panel() { "$here/media_check.py" colour "$1" 634 295 12 10 13,15,23 3 2>/dev/null; }
    slot0() { "$here/media_check.py" colour "$1" 240 165 160 25 36,44,84 3 2>/dev/null; }
    half="${pictures[0]}" whole="${pictures[1]}"
    [ "$(panel "$half")" = "0" ] || fail "half built: $(panel "$half") pixels of the panel show"
    [ "$(slot0 "$half")" = "0" ] || fail "half built: $(slot0 "$half") pixels of slot 0 show"
    [ "$(panel "$whole")" = "120" ] || fail "listening: $(panel "$whole") of 120 pixels of the panel show"
    [ "$(slot0 "$whole")" = "4000" ] || fail "listening: $(slot0 "$whole") of 4000 pixels of slot 0 show"
fi
log="$game/debug.txt"
expect_in_order "$log" "Saves opened to load" "Saves: half built" "Saves: listening" "Saves: -1" "Saves closed"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the saves screen showed nothing while half built and all of itself once it listened"
