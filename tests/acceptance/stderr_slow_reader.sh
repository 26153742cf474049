#!/usr/bin/env bash
# stderr read slower than the game logs gets every line: a terminal (a pty) read 4 KiB every
# 2 ms, and a pipe read only 8 s after the game logged its lines, each get all of the 1,200
# lines of 165 characters the game logs before its title, and the game ends with exit code 0.
# A pipe left unread while the game logs more than stderr's copy holds (30,000 lines, 5 MB)
# gets the lines up to where the copy was full, then notes of how many were left out, then
# the lines logged once it was read.
#
# Usage: stderr_slow_reader.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

reader="$(dirname "${BASH_SOURCE[0]}")/stderr_reader.py"
line="$(printf 'y%.0s' $(seq 165))"
past="logged past the lines"
tick="the ticker ticks"

# The lines put before the first line of the initial script: $1 lines of 165 characters, a
# line that says they are logged, then the case's own lines.
first_lines() {
    local count="$1" file="$game/Data/Scripts/start.txt"
    shift
    printf '%s\n' "lua for i = 1, $count do krLog(string.rep(\"y\", 165)) end" "SystemLog \"$past\"" "$@" |
        cat - "$file" >"$file.new" && mv "$file.new" "$file"
}

# Runs the copy's program with stderr read as mode $1 (see stderr_reader.py) until the text
# $2 came through it; sets code and received.
run_read() {
    received="$game.received"
    python3 "$reader" "$1" "$game" "$received" "$past" "$2"
    code=$?
    [ "$code" = "0" ] || fail "exit code $code; the log ends: $(tail -n 2 "$log" | cut -c 1-120 | tr '\n' ' ')"
}

expect_every_line() {
    local got
    got="$(grep -c -x -F "$line" "$received")"
    [ "$got" = "1200" ] || fail "stderr got $got of the 1200 lines (debug.txt: $(grep -c -x -F "$line" "$log"))"
    grep -q -x -F "$past" "$received" || fail "stderr did not get the line after them"
}

prepare pty_read_slowly
first_lines 1200
run_read pty-slow "$past"
expect_every_line

prepare pipe_read_late
first_lines 1200
run_read pipe-late "$past"
expect_every_line

# A script beside the game's own that logs a numbered line every 100 ms: lines come once stderr
# is read. The game is stopped once a line logged after the reading began came through: a
# line of the ticker that waited in the copy from before (a busy machine logs the first ones
# before the copy is full) comes before the last note.
prepare pipe_overflowed
printf '%s\n' 'datavar ticks = 0' 'bookmark tick' 'wait 100' 'datavar ticks += 1' "SystemLog \"$tick {{ticks}}\"" 'jump tick' \
    >"$game/Data/Scripts/ticker.txt"
first_lines 30000 'parallel_script ticker.txt'
run_read pipe-fresh "$tick"
got="$(grep -c -x -F "$line" "$received")"
logged="$(grep -c -x -F "$line" "$log")"
# A note each time the copy had room again: the first may come while the game still logs.
left_out="$(sed -n -E 's/^\(warning\) stderr was not read in time: ([0-9]+) lines left out here$/\1/p' "$received" |
    awk '{ sum += $1 } END { print sum + 0 }')"
# Left out: the long lines stderr did not get, and the game's other lines of that while.
missing=$((logged - got))
others=$(($(wc -l <"$log") - logged))
if [ "$missing" -le 0 ]; then
    fail "stderr got every line: its copy held more than 5 MB"
elif [ "$left_out" -lt "$missing" ] || [ "$left_out" -gt $((missing + others)) ]; then
    fail "the notes say $left_out lines were left out; $missing of the $logged long lines are missing, $others other lines were logged"
fi
# Read by awk alone (see text_in_lines in progress.sh): grep -q at the end of a pipeline can
# leave before the writer has written, which pipefail then counts as a failure.
tick="$tick" awk 'index($0, "lines left out here") { ticked = 0 }
    $0 ~ ("^" ENVIRON["tick"] " [0-9]+$") { ticked = 1 }
    END { exit !ticked }' "$received" ||
    fail "no line of the ticker came after the last note"

if [ "$failures" -ne 0 ]; then
    echo "FAILED: $failures check(s)" >&2
    exit 1
fi
echo "PASS: a pty read 4 KiB every 2 ms and a pipe read 8 s late got all 1200 lines; an overflowed pipe got a note of the lines left out"
