#!/usr/bin/env bash
# The sample game's initial script, headless: the main parser must be created on it, read
# it and be destroyed at close (SIGTERM, exit code 0); an initial script that is missing
# or leaves the game folder must end the start with the parser's message and exit code 1.
#
# Usage: script_start.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

start() {
    (cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
        timeout -s KILL 30 ./kirrow >"$game.stdout" 2>"$game.stderr") &
    pid=$!
}

# Waits (at most 20 s) until the log holds the text.
wait_for() {
    local text="$1" until=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$until" ]; do
        grep -q -F -- "$text" "$game/debug.txt" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q -F -- "$text" "$game/debug.txt" 2>/dev/null
}

expect_in() {
    local file="$1" text="$2"
    grep -q -F -- "$text" "$file" || fail "'$text' not in $(basename "$file")"
}

with_initial_script() {
    sed -i "s|InitialScript=\"[^\"]*\"|InitialScript=\"$1\"|" "$game/settings.xml"
}

# ---- The sample game reads its initial script ----------------------------------------------

prepare reads
start
if ! wait_for "[Parser::ReadScript] duration:"; then
    fail "the initial script was not read; stderr: $(cat "$game.stderr")"
fi
kill -TERM "$pid" 2>/dev/null
wait "$pid"
code=$?
[ "$code" = "0" ] || fail "exit code $code after closing"
log="$game/debug.txt"
expect_in "$log" "Parser created. filepath: /scripts/start.txt"
expect_in "$log" "script:'/scripts/start.txt'(idx:0) read until line:"
created="$(grep -n -F "Parser created. filepath:" "$log" | head -n 1 | cut -d: -f1)"
read="$(grep -n -F "[Parser::ReadScript] duration:" "$log" | head -n 1 | cut -d: -f1)"
if [ -n "$created" ] && [ -n "$read" ]; then
    [ "$created" -lt "$read" ] || fail "read before the parser was created"
fi
# The close shuts the log before it deletes the managers, so the parser's last line goes
# to the log's fallback output.
expect_in "$game.stdout" "Parser destroyed. filename: '/scripts/start.txt'. id: '/scripts/start.txt'"

# ---- Initial scripts that cannot be had ------------------------------------------------------

for bad in missing.txt ../x.txt; do
    prepare "initial_${bad//[^a-z]/_}"
    with_initial_script "$bad"
    start
    wait "$pid"
    code=$?
    [ "$code" = "1" ] || fail "exit code $code, expected 1"
    expect_in "$game/debug.txt" "main parser could not be created. filepath: '"
    expect_in "$game.stderr" "CoreMgr Init failed"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the initial script was read, and starts without one failed with exit code 1"
