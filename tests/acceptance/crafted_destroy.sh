#!/usr/bin/env bash
# A save file whose object was given a destroy line by hand, loaded into the sample game
# headless: the girl of the story, saved on the street, carries "savedelete 5" as the line to
# run when she is destroyed. The line is no line of the game's scripts, so the load drops it
# with its warning; the story reads on from the save, the girl is faded out and destroyed on
# the way to the room, slot 5 stays, and the story reaches its second chapter.
#
# A first run saves slot 1 once the girl stands on the street (the copy is in development
# mode, settings_dev.xml, so the slot is plain XML) and the slot is copied to slot 5; slot 1
# is changed; a second run starts by loading it, reads the story on by itself into its second
# chapter, and is closed by SIGTERM. Unchanged, the girl's destroy line deleted slot 5.
#
# Usage: crafted_destroy.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

prepare crafted_destroy
read_by_itself
printf '<?xml version="1.0"?>\n<Wendmark />\n' >"$game/settings_dev.xml"
start="$game/Data/Scripts/start.txt"
# The save is made in place of a comment past the girl's entrance, so that the line numbers
# the save holds stay those of the file both runs read.
comment='^// The dialogue goes to a textbox along the bottom of the window (useTextbox makes it the$'
sed -i "s|$comment|save 1|" "$start"
grep -q -x -F "save 1" "$start" || fail "start.txt has no comment line to save in place of"
# A load turns the automatic reading off; the script the load event runs turns it on again.
head -n 4 "$start" >>"$game/Data/Scripts/restored.txt"

start_headless 300
wait_for_in_log "SAVE COMPLETE"
close_run
slot="$game/SaveData/saveslot1.xml"
[ -s "$slot" ] || fail "the first run saved no slot 1; stderr: $(tail -n 5 "$game.stderr")"
cp "$slot" "$game/SaveData/saveslot5.xml"

python3 - "$slot" <<'PYTHON' || fail "slot 1 could not be changed"
import sys
import xml.etree.ElementTree as ET
path = sys.argv[1]
tree = ET.parse(path)
girls = [obj for obj in tree.iter("obj") if obj.get("name") == "girl"]
if len(girls) != 1:
    sys.exit(f"the save holds {len(girls)} objects named girl")
node = girls[0].find("components/CNode")
if node is None:
    sys.exit("the girl has no CNode")
node.set("_on_destroy", "savedelete 5")
tree.write(path, encoding="utf-8", xml_declaration=True)
PYTHON

mv "$log" "$work/first_run.txt"
printf 'load 1\nwait 3000\nSystemLog "slot 1 did not load"\n' >"$game/Data/Scripts/load_crafted.txt"
sed -i 's/InitialScript="start.txt"/InitialScript="load_crafted.txt"/' "$game/settings.xml"
grep -q 'InitialScript="load_crafted.txt"' "$game/settings.xml" || fail "settings.xml names no InitialScript"
start_headless 300
wait_for_in_log "Chapter 2: the crossroads"
close_run
[ "$code" = "0" ] || fail "exit code $code; stderr: $(tail -n 5 "$game.stderr")"

# The girl is faded out on the way to the room, after the first chapter.
expect_in_order "$log" "LOAD COMPLETE" "Dialogue read" "Chapter 1: the evening" "Chapter 2: the crossroads"
in_log "load: /savedata/saveslot1.xml: the command of object 'girl' CNode _on_destroy is not restored" ||
    fail "no warning for the girl's destroy line"
count="$(grep -c -F "is not restored" "$log")"
[ "$count" = "1" ] || fail "$count texts of the save were not restored, not 1: $(grep -F "is not restored" "$log" | head -n 5)"
[ -s "$game/SaveData/saveslot5.xml" ] || fail "slot 5 was deleted"
in_log "slot 1 did not load" && fail "slot 1 did not load"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: a destroy line the save gave an object was dropped, slot 5 stayed and the story went on"
