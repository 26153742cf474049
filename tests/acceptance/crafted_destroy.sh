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
save_slot1_in_place_of '^// The dialogue goes to a textbox along the bottom of the window (useTextbox makes it the$'
cp "$slot" "$game/SaveData/saveslot5.xml"

python3 - "$slot" <<'PYTHON' || fail "slot 1 could not be changed"
import re
import sys
path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    text = f.read()
# The girl's object element, then the first CNode element in it.
girl = [m.start() for m in re.finditer(r'<obj [^>]*name="girl"', text)]
if len(girl) != 1:
    sys.exit(f"the save holds {len(girl)} objects named girl")
node = re.compile(r"<CNode\b[^>]*?(/?)>").search(text, girl[0])
if not node:
    sys.exit("the girl has no CNode")
tag = re.sub(r' _on_destroy="[^"]*"', "", node.group(0))
tag = tag.replace("<CNode", '<CNode _on_destroy="savedelete 5"', 1)
text = text[: node.start()] + tag + text[node.end() :]
with open(path, "w", encoding="utf-8") as f:
    f.write(text)
PYTHON
grep -q '_on_destroy="savedelete 5"' "$slot" || fail "the girl's destroy line was not written"

load_slot1_until "Chapter 2: the crossroads"

# The girl is faded out on the way to the room, after the first chapter.
expect_in_order "$log" "LOAD COMPLETE" "Dialogue read" "Chapter 1: the evening" "Chapter 2: the crossroads"
in_log "load: /savedata/saveslot1.xml: the command of object 'girl' CNode _on_destroy is not restored" ||
    fail "no warning for the girl's destroy line"
count="$(grep -c -F "is not restored" "$log")"
[ "$count" = "1" ] || fail "$count texts of the save were not restored, not 1: $(grep -F "is not restored" "$log" | head -n 5)"
[ -s "$game/SaveData/saveslot5.xml" ] || fail "slot 5 was deleted"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: a destroy line the save gave an object was dropped, slot 5 stayed and the story went on"
