#!/usr/bin/env bash
# With stderr a pipe that nobody reads (a FIFO this script holds open and never reads), the
# game closes as it always does once it has logged more than the pipe holds (2000 lines of 100
# characters, three times a pipe's 64 KiB): SIGTERM and the script's own endGame each end it
# with exit code 0, the settings and the global save written by the close and debug.txt whole
# (every line logged, down to the close's last line). stderr gets only what fits. The same
# for endGame with stderr a terminal (a pty) that nobody reads.
#
# Usage: stderr_unread.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

logged=2000
# The lines put before the first line of the initial script: a setting the close writes, the
# lines that fill the pipe, then the case's own lines.
first_lines() {
    local file="$game/Data/Scripts/start.txt"
    printf '%s\n' 'systemvar vn_sysTextSpeed = 37' "lua for i = 1, $logged do krLog(string.rep(\"x\", 100)) end" \
        'SystemLog "logged past the pipe"' "$@" | cat - "$file" >"$file.new" && mv "$file.new" "$file"
}

# Starts the copy's program headless with stderr into the FIFO; the safety net ends a game
# still there 120 s later (it stands still: the checks after it find out).
start_unread() {
    local fifo="$work/$case.fifo"
    mkfifo "$fifo"
    # Read and write: the open does not wait for a writer, and nobody reads.
    exec {held}<>"$fifo"
    (cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
        timeout -s KILL 120 ./kirrow >"$game.stdout" 2>"$fifo") &
    pid=$!
}

# What the close leaves: exit code 0, the setting in settings.xml, the global save written
# with the settings or after them (the start wrote both before the script ran, so a global
# save older than settings.xml is the start's), and the whole log.
expect_closed() {
    local code="$1" settings="$game/settings.xml" global="$game/SaveData/global0.mcdat"
    if [ -n "${held:-}" ]; then
        exec {held}<&-
        held=
    fi
    [ "$code" = "0" ] || fail "exit code $code; the log ends: $(tail -n 2 "$log" | cut -c 1-120 | tr '\n' ' ')"
    grep -A 1 -F '<vnvar name="vn_sysTextSpeed"' "$settings" | grep -q -F 'number="37"' ||
        fail "settings.xml was not written at the close"
    if [ ! -f "$global" ] || [ "$settings" -nt "$global" ]; then
        fail "the global save was not written at the close"
    fi
    local lines
    lines="$(grep -c -x -F "$(printf 'x%.0s' $(seq 100))" "$log")"
    [ "$lines" = "$logged" ] || fail "debug.txt holds $lines of the $logged lines logged"
    in_log "CloseEngine" || fail "debug.txt has no CloseEngine line"
    [ "$(tail -n 1 "$log")" = "destroying CLogMgr" ] || fail "debug.txt does not end with the close's last line"
}

# ---- SIGTERM ---------------------------------------------------------------------------

prepare signal
first_lines
start_unread
if wait_for_in_log "logged past the pipe"; then
    signal_child TERM "$pid"
else
    fail "the game never logged past the pipe"
fi
wait "$pid"
expect_closed $?

# ---- endGame ---------------------------------------------------------------------------

prepare end_game
first_lines 'endGame'
start_unread
wait "$pid"
expect_closed $?
in_log "endGame" || fail "the game did not end by endGame"

# ---- endGame, stderr a terminal nobody reads ---------------------------------------------

prepare end_game_terminal
first_lines 'endGame'
python3 "$(dirname "${BASH_SOURCE[0]}")/stderr_reader.py" pty-unread "$game" "$game.received"
expect_closed $?
in_log "endGame" || fail "the game did not end by endGame"

if [ "$failures" -ne 0 ]; then
    echo "FAILED: $failures check(s)" >&2
    exit 1
fi
echo "PASS: with stderr a pipe nobody reads, SIGTERM and endGame each closed the game with exit code 0, its settings, its global save and its whole log written; endGame did with stderr a terminal nobody reads"
