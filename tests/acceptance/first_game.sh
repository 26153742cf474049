#!/usr/bin/env bash
# docs/first-game.md as a game maker follows it, headless: its settings.xml and each step's
# start.txt, taken from the document, run in a copy of the staged sample game with its
# scripts removed. Each step must write its "Step N done" line with no error line before it;
# the last step must play through a choice (answered by a timer that presses a button, as a
# click would) to its ending and end the game by itself with exit code 0. The lines appear
# whole and the story reads on by itself (the automatic reading, see read_by_itself). No step
# may ask for a variable that does not exist. In the last step a quick save made at the first
# page's second line (as F5 there would make it; in development mode, whose saves are plain
# XML) must record the date in the guide's form and the page's two lines as two lines.
#
# Usage: first_game.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

doc="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../docs" && pwd)/first-game.md"
[ -f "$doc" ] || { echo "FAIL: no $doc" >&2; exit 1; }

# The code block after the n-th line that opens one with the given fence ("```xml", or
# "```" for the scripts), without its fences.
block() {
    awk -v fence="$1" -v want="$2" '
        open && $0 == "```" { open = 0; mine = 0; next }
        open && mine && n == want { print; next }
        !open && /^```/ { open = 1; if ($0 == fence) { mine = 1; n++ } }
    ' "$doc"
}

steps=0
while [ -n "$(block '```' $((steps + 1)) | head -n 1)" ]; do
    steps=$((steps + 1))
done
case="steps"
[ "$steps" -eq 8 ] || fail "the tutorial has $steps steps, expected 8"

# Whether the log holds step n's last line.
step_done() { grep -q -x -F "Step $1 done" "$log" 2>/dev/null; }

# run_step N ANSWER: step N in a fresh copy; ANSWER is the choice's button pressed. The wait
# for its last line counts in the game's progress (see wait_progress); the time limit is only
# the safety net for a game that hangs.
run_step() {
    local n="$1" answer="$2"
    prepare "step$n"
    rm -f "$game/Data/Scripts/"*
    block '```xml' 1 >"$game/settings.xml"
    {
        printf 'systemvar vn_sysAutoWait = 100\nsystemvar vn_sysTextAutoOn = true\n'
        printf 'systemvar vn_sysTextSpeed = 0\nsystemvar vn_sysAutoSpeed = 0\n'
        block '```' "$n" | sed "s|^setButtonGroup choice_\$|&\ntimer test_answer 300 \"touchStateForce choice_$answer 2\"|"
    } >"$game/Data/Scripts/start.txt"
    if [ "$n" -eq "$steps" ]; then
        sed -i '0,/^~text speaker .* "Tobin"$/s/^~\(text speaker .* "Tobin"\)$/~quickSave 320 180\n\1/' \
            "$game/Data/Scripts/start.txt"
        grep -q -x -F "~quickSave 320 180" "$game/Data/Scripts/start.txt" || fail "step $n has no line for Tobin"
        printf '<?xml version="1.0"?>\n<Wendmark>\n\t<EditorSettings />\n</Wendmark>\n' >"$game/settings_dev.xml"
    fi
    grep -q -F "Step $n done" "$game/Data/Scripts/start.txt" || fail "step $n writes no 'Step $n done'"
    (cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
        "$KIRROW_HANG_GUARD" --log debug.txt 600 ./kirrow >"$game.stdout" 2>"$game.stderr") &
    pid=$!
    wait_progress 240 step_done "$n"
    grep -q -x -F "Step $n done" "$game/debug.txt" 2>/dev/null ||
        fail "step $n did not reach its end; stderr: $(tail -n 3 "$game.stderr")"
    if grep -q -E '^\(error\)' "$game/debug.txt" 2>/dev/null; then
        fail "step $n logged errors: $(grep -E '^\(error\)' "$game/debug.txt" | head -n 3)"
    fi
    if grep -q -F "DOES NOT EXIST" "$game/debug.txt" 2>/dev/null; then
        fail "step $n asked for a variable that does not exist: $(grep -F "DOES NOT EXIST" "$game/debug.txt" | head -n 1)"
    fi
}

for n in $(seq 1 $((steps - 1))); do
    answer=river
    [ "$n" -eq 7 ] && answer=home
    run_step "$n" "$answer"
    signal_child TERM "$pid"
    wait "$pid" 2>/dev/null
done
[ -n "$(grep -x -F "Ending: home" "$work/step7/debug.txt" 2>/dev/null)" ] || fail "step 7 did not end at home"

# The whole game ends by itself.
run_step "$steps" river
wait "$pid"
code=$?
[ "$code" = "0" ] || fail "the whole game ended with exit code $code, expected 0"
expect_in_order "$game/debug.txt" "SAVE COMPLETE" "Choice shown" "Ending: river" "Step $steps done" \
    "[ExecuteEndGame] APPLICATION MODE) endGame."
# The save's date in the form "%Y-%m-%d %H:%M", and the page's text with its line break (a
# save keeps a page on one line, its breaks as spaces): "path. Shall", not "path.Shall".
info="$(grep -o -m 1 '<Info [^>]*>' "$game/SaveData/saveslot0.xml" 2>/dev/null)"
printf '%s\n' "$info" | grep -q -E 'date="[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}"' ||
    fail "the quick save records no date in the guide's form: ${info:-no save}"
printf '%s\n' "$info" | grep -q -F 'text="The lanterns are lit along the path. Shall we walk down to the river?"' ||
    fail "the quick save does not hold the page's two lines: ${info:-no save}"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: every step of docs/first-game.md ran to its end without an error line, and the whole game played through its choice and ended by itself"
