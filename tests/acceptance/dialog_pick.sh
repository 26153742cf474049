#!/usr/bin/env bash
# The yes/no box takes its first answer only, on a virtual X display: Y pressed right after a
# click on "No" to "Quit the game?" does not quit. The copy plays as a busy machine does, a line
# of its scripts a frame, and the command of "No" holds the game for two seconds of its
# processor time once it has run ("Held", a Lua file), as a slow frame does, so that Y, pressed
# then, reaches the game in the frames right after the click. The box must answer once, with
# no: the title comes again, and the game is quit from there (Q, then Y), with exit code 0.
#
# Usage: dialog_pick.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

write_session 600 <<'SESSION'
step() { echo "$1" >"$out/outcome.txt"; }
step "no title"
wait_logged "Title screen" && {
    step "no question"
    press_until key 0 q "Dialog: Quit the game?"
} && {
    # "No", below "Yes".
    step "\"No\" was not clicked"
    press_xy 640 424 && wait_logged "Held"
} && {
    xdotool key --window "$window" y
    pointer_home
    step "the question was not answered"
    wait_logged "Dialog answered"
} && {
    # The title again after "No"; the quit at the end comes from there.
    step "no title after the answer"
    wait_logged "Title screen" 2
} && {
    step "no quit"
    quit_game key 2
} && step "ended"
end_session
SESSION

prepare answer
line_a_frame
write_hold "Held"
hold_after dialog.txt '^button0 dialog_no .*[^"]'
run_session answer
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"

log="$game/debug.txt"
quit="[ExecuteEndGame] APPLICATION MODE) endGame."
expect_in_order "$log" "Title screen" "Dialog: Quit the game?" "Held" "Dialog answered" "Title screen" \
    "Dialog: Quit the game?" "Dialog answered" "$quit"
# One quit, after the second question: the first was answered no.
[ "$(grep -c -F "$quit" "$log")" -eq 1 ] || fail "the game quit $(grep -c -F "$quit" "$log") times"
[ "$(grep -c -x -F "Dialog answered" "$log")" -eq 2 ] ||
    fail "the box answered $(grep -c -x -F "Dialog answered" "$log") times, not twice"
first_quit="$(grep -n -F "$quit" "$log" | head -n 1 | cut -d: -f1)"
second_question="$(grep -n -x -F "Dialog: Quit the game?" "$log" | sed -n 2p | cut -d: -f1)"
[ -n "$first_quit" ] && [ -n "$second_question" ] && [ "$first_quit" -gt "$second_question" ] ||
    fail "the game quit after the first question (at line ${first_quit:-none} of the log), answered \"No\""

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: Y pressed right after \"No\" to \"Quit the game?\" changed nothing: the title came again, and the game was quit from there"
