#!/usr/bin/env bash
# The thumbnail sides a script gives the save commands, in the staged sample game on a
# virtual X display, under a limit of 8 GB of address space: the copy's first lines save with
# sides far longer than GL can hold as a texture ("quickSave 100000 100000" once asked for
# 40 GB and aborted the program; "save 6 50000 50000" did under the limit), and then with
# sides of 0 and below. The long sides fail each save as a thumbnail that cannot be made
# does: the error line, located in saveSaveData, and no file of the slot; the game goes on to
# the next line. A side of 0 or below keeps the scene's size, 1280 x 720, and the slot is
# saved. The game is then closed as the window manager closes it, with exit code 0.
#
# Usage: thumbnails.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

write_session 300 <<'SESSION'
echo "no thumbnails" >"$out/outcome.txt"
wait_logged "Thumbnails: done" && echo "ended" >"$out/outcome.txt"
close_game
SESSION

prepare thumbnails
{
    printf '%s\n' 'quickSave 100000 100000' 'SystemLog "Thumbnails: after the quick save"' 'save 6 50000 50000' \
        'SystemLog "Thumbnails: after slot 6"' 'save 8 0 0' 'save 7 -5 10' 'SystemLog "Thumbnails: done"'
    cat "$game/Data/Scripts/start.txt"
} >"$game/Data/Scripts/start.txt.new" && mv "$game/Data/Scripts/start.txt.new" "$game/Data/Scripts/start.txt"

out="$work/thumbnails.out"
mkdir -p "$out"
# In KiB, as ulimit -v counts.
on_x_server bash -c 'ulimit -v 8388608 && exec "$@"' limited "$work/session.sh" "$game" "$out" ||
    fail "the session could not run"
outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
[ "$outcome" = "ended" ] || fail "outcome '$outcome'; stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"
grep -q -F "Kirrow crashed" "$out/stderr.txt" "$log" 2>/dev/null && fail "the game crashed"

expect_in_order "$log" "ERROR. failed to save screenshot. slot: /savedata/saveslot0" "Thumbnails: after the quick save" \
    "ERROR. failed to save screenshot. slot: /savedata/saveslot6" "Thumbnails: after slot 6" \
    "SAVE COMPLETE" "SAVE COMPLETE" "Thumbnails: done"
# Each error line is followed by its location, in the function that saves.
located="$(grep -A 1 -F "ERROR. failed to save screenshot." "$log" | grep -c ':saveSaveData)$')"
[ "$located" = "2" ] || fail "$located of 2 screenshot error lines located in saveSaveData: $(grep -A 1 -F "failed to save screenshot" "$log")"

for slot in 0 6; do
    leftover="$(ls "$game/SaveData/saveslot$slot".* 2>/dev/null)"
    [ -z "$leftover" ] || fail "slot $slot was written: $leftover"
done
for slot in 8 7; do
    [ -s "$game/SaveData/saveslot$slot.mcdat" ] || fail "slot $slot was not saved"
    size="$(png_size "$game/SaveData/saveslot$slot.png")"
    [ "$size" = "1280x720" ] || fail "slot $slot has a picture of '$size', expected 1280x720"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: thumbnail sides past what GL holds failed their saves with the error line and the game went on; sides of 0 and below saved the scene's size"
