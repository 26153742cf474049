#!/usr/bin/env bash
# The sample game's story played headless from its start to its ending, reading on by
# itself (the automatic reading, see read_by_itself): every step's log line must come in order
# (the dialogue stopping at its empty line until it is continued, the chapters, the call of
# the first scene at its bookmark, the stranger's Lua file and table rows in two languages,
# the click wait, the menu screen space, the choice left to its first answer, the branch into
# the ending), and closing the game (SIGTERM) must end it with exit code 0.
#
# Usage: story_flow.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

prepare story
read_by_itself
(cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
    timeout -s KILL 40 ./kirrow >"$game.stdout" 2>"$game.stderr") &
pid=$!
until=$((SECONDS + 30))
while [ "$SECONDS" -lt "$until" ]; do
    grep -q -F "The end" "$game/debug.txt" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
# The ending closes the game by itself; SIGTERM only when it has not within 10 s.
until=$((SECONDS + 10))
while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$until" ]; do
    sleep 0.1
done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
code=$?
[ "$code" = "0" ] || fail "exit code $code; stderr: $(cat "$game.stderr")"

log="$game/debug.txt"
# Each text must be found after the one before it.
expected=(
    "[Parser::ReadScriptBreak] _ParserState != PARSE_CONT. _ParserState:PARSE_FIN"
    "Dialogue read"
    "Route: none"
    "Chapter 1: the evening"
    "[Execute_Script] loading new script:/scripts/scene1.txt"
    "Scene 1: a stranger asks about the lantern"
    "Execute_lua: stranger.lua"
    "stranger.lua: the stranger is friendly"
    "Lua memory used:"
    "Rows read: Where to, with that light?The bridge holds."
    "The stranger is friendly"
    "Rows read: Où vas-tu, avec ta lumière ?Le pont tient."
    "Menu opened"
    "Menu closed"
    "Back from the first scene. Courage: 3"
    "[Parser::ReadScriptBreak] _ParserState != PARSE_CONT. _ParserState:PARSE_FIN"
    "Chapter 2: the crossroads"
    "Choice: cross the bridge or go home"
    "[warp_to_script] script jump complete. current_script:'/scripts/good.txt', bookmark:'ending'"
    "Ending: the hero crosses the bridge"
    "The end"
)
expect_in_order "$log" "${expected[@]}"
# The route's line comes from a variable checker of the main screen space, which counts again
# only once the choice is closed: it may follow the jump, so it is looked for after the choice.
choice="$(grep -n -F -m 1 "Choice: cross the bridge" "$log" | cut -d: -f1)"
if [ -z "$choice" ] || ! tail -n "+$choice" "$log" | grep -q -F "Route: bridge"; then
    fail "'Route: bridge' not in the log after the choice"
fi
if grep -q -F "the hero goes home" "$log"; then
    fail "the quiet ending ran too"
fi

if grep -q -E '^\(error\)' "$log"; then
    fail "error lines in the log: $(grep -E '^\(error\)' "$log" | head -n 3)"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the story ran from its dialogue and first chapter through the menu, the wait and the choice into the good ending"
