#!/usr/bin/env bash
# The sample game run twice in the same folder, headless and reading on by itself (the
# automatic reading, see read_by_itself): the first run must store the lines of its scripts
# that the player read in the global save (the initial script's when the story jumps into
# its ending, the ending's when it jumps back to the title), and the second run must find
# them there. Once as shipped (the global save ciphered), once in development mode, where
# the global save is plain XML and its ReadTracker can be read.
#
# Usage: read_lines.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Whether the story's last script was read to its end: the end of file after "The end".
story_read() {
    awk '/The end/ { seen = 1 } seen && /\[Parser::ReadScriptBreak\] end of file/ { found = 1 } END { exit !found }' \
        "$game/debug.txt" 2>/dev/null
}

# One run: start, wait until the story was read (see wait_progress), close as the window
# manager does unless the game quits by itself (see close_run). The time limit is only the
# safety net for a game that hangs.
run_once() {
    local run="$1"
    # The last run's log would answer the wait at once.
    rm -f "$game/debug.txt"
    (cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
        "$KIRROW_HANG_GUARD" --log debug.txt 500 ./kirrow >"$game.$run.stdout" 2>"$game.$run.stderr") &
    pid=$!
    wait_progress 240 story_read
    local code
    close_run
    [ "$code" = "0" ] || fail "run $run: exit code $code; stderr: $(cat "$game.$run.stderr")"
    cp "$game/debug.txt" "$game.$run.log" 2>/dev/null || fail "run $run: no debug.txt"
}

expect_in() {
    local file="$1" text="$2"
    grep -q -F -- "$text" "$file" 2>/dev/null || fail "'$text' not in $(basename "$file")"
}

saved="[Parser::SaveCurReadlineTracker] saved. filename: /scripts/start.txt"
loaded="[Parser::LoadCurReadlineTracker] loaded. filename: /scripts/start.txt"

# ---- As shipped ------------------------------------------------------------------------------

prepare shipped
read_by_itself
run_once 1
expect_in "$game.1.log" "$saved"
# Nothing to load at the first start: the first run loads the lines of the initial script
# only once it has saved them, when the ending jumps back to the title.
first_saved="$(grep -n -m 1 -F -- "$saved" "$game.1.log" | cut -d: -f1)"
first_loaded="$(grep -n -m 1 -F -- "$loaded" "$game.1.log" | cut -d: -f1)"
if [ -n "$first_loaded" ] && { [ -z "$first_saved" ] || [ "$first_loaded" -lt "$first_saved" ]; }; then
    fail "the first run loaded lines read before it saved any (log line $first_loaded)"
fi
ls "$game"/SaveData/global0.* >/dev/null 2>&1 || fail "no global save after the first run"
run_once 2
expect_in "$game.2.log" "$loaded"
expect_in "$game.2.log" "$saved"

# ---- Development mode: the stored ranges themselves ------------------------------------------

prepare development
read_by_itself
printf '<?xml version="1.0"?>\n<Wendmark>\n\t<EditorSettings />\n</Wendmark>\n' >"$game/settings_dev.xml"
run_once 1
# Every line of the ending from its bookmark on was read: the range runs from the bookmark's
# line (where the jump landed) to its last line, the jump back to the title.
first="$(grep -n -m 1 '^bookmark ending' "$game/Data/Scripts/good.txt" | cut -d: -f1)"
last="$(grep -n -m 1 '^jump start.txt to_title$' "$game/Data/Scripts/good.txt" | cut -d: -f1)"
range="<start-end start=\"$first\" end=\"$last\" />"
expect_in "$game/SaveData/global0.xml" '<Script name="/scripts/start.txt">'
expect_in "$game/SaveData/global0.xml" '<Script name="/scripts/good.txt">'
expect_in "$game/SaveData/global0.xml" "$range"
run_once 2
expect_in "$game.2.log" "$loaded"
expect_in "$game/SaveData/global0.xml" "$range"
for script in start good; do
    count="$(grep -c -F "<Script name=\"/scripts/$script.txt\">" "$game/SaveData/global0.xml")"
    [ "$count" = "1" ] || fail "$count Script elements for $script.txt, expected 1"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the lines read in the first run were stored and found again in the second"
