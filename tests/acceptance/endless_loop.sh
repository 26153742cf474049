#!/usr/bin/env bash
# A script that loops on itself without ever waiting ("bookmark loop", "var i += 1", "jump
# loop") is stopped as a potential infinite loop, said once in the log, and the engine runs
# on: a parallel script started before the loop keeps ticking, the stopped script reads no
# more lines, and SIGTERM still ends the game with exit code 0.
#
# Drawing is stopped (render_fps 0), so only the fixed step, every 20 ms, can end a turn of
# the loop before the read-line limit does; a loop of such cheap lines reads its 5000 lines
# well within that.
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

# Waits (at most $2 seconds) until the log holds the text $1 at least $3 times.
wait_for_count() {
    local until=$((SECONDS + $2))
    while [ "$SECONDS" -lt "$until" ]; do
        [ "$(count_in_log "$1")" -ge "$3" ] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [ "$(count_in_log "$1")" -ge "$3" ]
}

prepare endless_loop
printf '%s\n' 'bookmark tick' 'wait 100' "SystemLog \"$tick_line\"" 'jump tick' >"$game/Data/Scripts/ticker.txt"
start="$game/Data/Scripts/start.txt"
printf '%s\n' 'render_fps 0' 'parallel_script ticker.txt' 'var i = 0' 'bookmark loop' 'var i += 1' 'jump loop' |
    cat - "$start" >"$start.new" && mv "$start.new" "$start"

start_headless 300
if ! wait_for_count "$limit_line" 120 1; then
    fail "the loop was never stopped; stderr: $(tail -n 5 "$game.stderr")"
else
    # Everything the stopped script logged is in the file before the limit's line.
    jumps=$(count_in_log "to found bookmark: 'loop'")
    ticks=$(count_in_log "$tick_line")
    # The parallel script ticks on (at least three more times) while the loop stays stopped.
    wait_for_count "$tick_line" 60 $((ticks + 3)) || fail "the parallel script stopped ticking after the limit"
    [ "$jumps" -gt 0 ] || fail "the loop's jumps are not in the log"
    [ "$(count_in_log "to found bookmark: 'loop'")" = "$jumps" ] || fail "the stopped script read on"
    [ "$(count_in_log "$limit_line")" = "1" ] || fail "the limit was logged $(count_in_log "$limit_line") times, not once"
    [ "$(count_in_log "(error) $limit_line")" = "1" ] || fail "the limit's line is not an error line"
fi

if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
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
