#!/usr/bin/env bash
# A script that loops on itself without ever waiting ("bookmark loop", "var i += 1", 10000
# comment lines, "jump loop"; it enters the loop at its jump) is stopped as a potential
# infinite loop, said once in the log, and the engine runs on: a parallel script started
# before the loop keeps ticking, the stopped script reads no more lines, and SIGTERM still
# ends the game with exit code 0.
#
# However fast or slow the machine, the limit comes within two turns of the first jump: a
# turn gives the frame back only before a line once a command has run in it, and comment
# lines run none. A turn that ends before its 5000th line has thus ended inside the comments,
# fewer than 5000 lines after the jump, and the next turn reads the rest of them, 5000 or
# more, before the next command.
#
# Usage: endless_loop.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

limit_line="Parser::ReadScript_Parse breaking. potential infinite loop: read more than limited line count: 5000"
tick_line="ticker: the engine runs on"

# How many lines of the log hold the text (0 before the log exists).
count_in_log() {
    local n
    n="$(grep -c -F -- "$1" "$game/debug.txt" 2>/dev/null)"
    echo "${n:-0}"
}

jump_line="to found bookmark: 'loop'"

# Whether the limit's line is in the log, or the loop has jumped 10 times without it (the
# limit will not come: the wait for it ends).
stopped_or_jumped_on() { [ "$(count_in_log "$limit_line")" -ge 1 ] || [ "$(count_in_log "$jump_line")" -ge 10 ]; }

prepare endless_loop
printf '%s\n' 'bookmark tick' 'wait 100' "SystemLog \"$tick_line\"" 'jump tick' >"$game/Data/Scripts/ticker.txt"
start="$game/Data/Scripts/start.txt"
{
    printf '%s\n' 'parallel_script ticker.txt' 'var i = 0' 'jump enter' 'bookmark loop' 'var i += 1'
    for n in $(seq 1 10000); do echo "// nothing to do here: line $n"; done
    printf '%s\n' 'bookmark enter' 'jump loop'
} | cat - "$start" >"$start.new" && mv "$start.new" "$start"

start_headless 300
wait_progress 60 stopped_or_jumped_on
if [ "$(count_in_log "$limit_line")" -lt 1 ]; then
    fail "the loop was never stopped; stderr: $(tail -n 5 "$game.stderr")"
else
    # Everything the stopped script logged is in the file before the limit's line.
    jumps=$(count_in_log "$jump_line")
    ticked=$(count_in_log "$tick_line")
    # The parallel script ticks on (at least three more times) while the loop stays stopped.
    wait_for_in_log "$tick_line" $((ticked + 3)) || fail "the parallel script stopped ticking after the limit"
    [ "$jumps" -gt 0 ] || fail "the loop's jumps are not in the log"
    [ "$(count_in_log "$jump_line")" = "$jumps" ] || fail "the stopped script read on"
    [ "$(count_in_log "$limit_line")" = "1" ] || fail "the limit was logged $(count_in_log "$limit_line") times, not once"
    [ "$(count_in_log "(error) $limit_line")" = "1" ] || fail "the limit's line is not an error line"
fi

if kill -0 "$pid" 2>/dev/null; then
    signal_child TERM "$pid"
    wait "$pid"
    code=$?
    [ "$code" = "0" ] || fail "exit code $code after SIGTERM; stderr: $(tail -n 5 "$game.stderr")"
else
    wait "$pid"
    fail "the game ended by itself (exit code $?); stderr: $(tail -n 5 "$game.stderr")"
fi

if [ "$failures" -ne 0 ]; then
    echo "FAILED: $failures check(s)" >&2
    exit 1
fi
echo "PASS: an endless loop without a wait was stopped once at its 5000th line of a turn while the engine ran on"
