#!/usr/bin/env bash
# A save file whose macro tables were added to by hand, loaded into the sample game headless:
# the macros no line of the game makes are dropped with their warning, the one the game makes
# comes back, and the story goes on from the save as it was written. The added macros take
# neighbouring words of the game's own lines: an empty-key line macro giving "click.wav" (the
# title's `touchableRes … "" click.wav`), which would rewrite every line, and "wait" giving
# "500" (the title's `wait 500`) as a command macro and as a line macro, which would break
# every wait.
#
# A first run saves slot 1 before the title (the copy is in development mode, settings_dev.xml,
# so the slot is plain XML); the slot is changed; a second run starts by loading it, reads the
# story on by itself (read_by_itself) into its first chapter, and is closed by SIGTERM.
# Unchanged, the added macros broke every line after the load.
#
# Usage: crafted_macros.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

prepare crafted_macros
save_slot1_in_place_of '^// Endings seen in this run: the title reads it when the story reads on by itself\.$'

python3 - "$slot" <<'PYTHON' || fail "slot 1 could not be changed"
import sys
path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    text = f.read()
added = {
    "Macros": '<info regex="" result="click.wav" created_at="" /><info regex="wait" result="500" created_at="" />',
    "CommandMacros": '<info registered_command="wait" result="500" created_at="" />',
}
for table, entries in added.items():
    for empty in (f"<{table} />", f"<{table}/>"):
        text = text.replace(empty, f"<{table}></{table}>")
    if f"</{table}>" not in text:
        sys.exit(f"the save has no {table}")
    text = text.replace(f"</{table}>", entries + f"</{table}>", 1)
with open(path, "w", encoding="utf-8") as f:
    f.write(text)
PYTHON
grep -q 'registered_command="note"' "$slot" || fail "the save holds no command macro 'note' of the game"

load_slot1_until "Chapter 1: the evening"

# The story's notes are the game's own command macro, which came back with the save.
expect_in_order "$log" "LOAD COMPLETE" "Title screen" "Title: start" "Dialogue read" "Chapter 1: the evening"
for dropped in "macro '' of Macros" "macro 'wait' of Macros" "macro 'wait' of CommandMacros"; do
    in_log "load: /savedata/saveslot1.xml: the command of $dropped is not restored" ||
        fail "no warning for the $dropped"
done
count="$(grep -c -F "is not restored" "$log")"
[ "$count" = "3" ] || fail "$count texts of the save were not restored, not 3: $(grep -F "is not restored" "$log" | head -n 5)"
grep -q -F "unmatched line" "$log" && fail "lines went unmatched: $(grep -F -m 3 "unmatched line" "$log")"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: a save's macros that no line of the game makes were dropped and the story went on from the save"
