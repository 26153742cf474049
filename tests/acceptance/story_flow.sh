#!/usr/bin/env bash
# The sample game's story played headless from its title to its ending and back, reading on
# by itself (the automatic reading, see read_by_itself): every step's log line must come in
# order (the title, the dialogue stopping at its empty line until it is continued, the
# chapters, the call of the first scene at its bookmark, the stranger's Lua file and table
# rows in two languages, the click wait, the menu screen space, the walk across the village
# map to the door, whose collision calls up the door's text, the room, the choice left to
# its first answer, the branch into the ending, the title again and the quit through its
# yes/no box), the game must end by itself with exit code 0, and what OpenAL's wave back-end
# wrote must hold music from the title on.
#
# Usage: story_flow.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

prepare story
read_by_itself
# OpenAL writes what it plays to a file instead of a sound device.
capture="$work/capture.wav"
printf '[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n[wave]\nfile = %s\n' \
    "$capture" >"$work/alsoft.conf"
(cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
    ALSOFT_CONF="$work/alsoft.conf" ALSOFT_DRIVERS=wave "$KIRROW_HANG_GUARD" --log debug.txt 500 ./kirrow >"$game.stdout" 2>"$game.stderr") &
pid=$!
# The game quits by itself after the ending; SIGTERM only when it has not (see wait_progress
# and close_run: the time limit above is only the safety net for a game that hangs).
wait_progress 240 game_ended
close_run
[ "$code" = "0" ] || fail "exit code $code; stderr: $(cat "$game.stderr")"

log="$game/debug.txt"
# Each text must be found after the one before it.
expected=(
    "Title screen"
    "Title: start"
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
    "[Execute_Script] loading new script:/scripts/map.txt"
    "Map: the walk home"
    "[Execute_Script] loading new script:/scripts/map.txt"
    "Map: Tobin reached the door"
    "[Parser::ReadScriptBreak] _ParserState != PARSE_CONT. _ParserState:PARSE_FIN"
    "Map: the door is open"
    "Chapter 2: the crossroads"
    "Room reached"
    "Choice: cross the bridge or go home"
    "[warp_to_script] script jump complete. current_script:'/scripts/good.txt', bookmark:'ending'"
    "Ending: the hero crosses the bridge"
    "The end"
    "Title screen"
    "Title: quit"
    "Dialog: Quit the game?"
    "[ExecuteEndGame] APPLICATION MODE) endGame."
)
expect_in_order "$log" "${expected[@]}"
# The route's line comes from a variable checker of the main screen space, which counts again
# only once the choice is closed: it may follow the jump, so it is looked for after the choice.
choice="$(grep -n -F -m 1 "Choice: cross the bridge" "$log" | cut -d: -f1)"
if [ -z "$choice" ] || ! text_in_lines "$log" "$choice" 0 "Route: bridge"; then
    fail "'Route: bridge' not in the log after the choice"
fi
if grep -q -F "the hero goes home" "$log"; then
    fail "the quiet ending ran too"
fi

if grep -q -E '^\(error\)' "$log"; then
    fail "error lines in the log: $(grep -E '^\(error\)' "$log" | head -n 3)"
fi

# Music from the title on, the title's, the street's and the room's pieces, each cross-faded
# into the next, with never half a second of silence: from 1 s after the first sound (the
# title's music fading in) to 1 s before the end (the game quits while the title's music
# fades in again).
if [ ! -s "$capture" ]; then
    fail "no wave output at $capture"
else
    if report="$("$(dirname "${BASH_SOURCE[0]}")/media_check.py" music "$capture" 1 -1)"; then
        echo "music: $report"
    else
        fail "music: $report"
    fi
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the story ran from its title through its dialogue, first chapter, menu, wait, walk to the door, room and choice into the good ending and back to the title, with music playing"
