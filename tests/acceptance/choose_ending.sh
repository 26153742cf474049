#!/usr/bin/env bash
# Plays the staged sample game as a player would, on a virtual X display, with the keys and
# the mouse: the title's "Start" is pressed, each stop of the story is continued and the game
# is quit from the title it returns to, by clicks, by Enter or by Space (Q and Y for the
# quit); the choice at the crossroads is answered with a click on one of its two buttons or
# with its key. Each case checks the path of the story's log lines in debug.txt; one waits
# past 5 s at the choice and checks the hint in the window title first. Two more turn on
# skipping (K, after a first run has read the story) or reading by itself (A) at the first
# stop and then only wait: the story must run to the choice by itself, and stop there with
# skipping or reading by itself turned off.
#
# Usage: choose_ending.sh <staged game folder> [bridge|home|hint|skip|auto]: the case given,
# or all five
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# ---- One session under Xvfb ------------------------------------------------------------------

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs on an X server of its own: starts the game, starts the story and continues each stop with one
# way of continuing until the choice is open, waits (when asked), answers, continues to the
# end, and quits at the title.
# Arguments: game folder, output folder, continue (click, Return or space), answer (bridge or
# home: the button clicked, or with "key" after it its key, 1 or 2), seconds to wait at the
# choice (past 5 s the title must show the hint: it is waited for), and the key pressed once
# at the first stop before waiting for the choice without continuing (k or a; none: continue
# as usual).
set -uo pipefail
game="$1"; out="$2"; continue_with="$3"; answer="$4"; linger="$5"; once="${6:-none}"
source "$(dirname "$0")/session_start.sh" 500

logged() { in_log "$1"; }
# The way of continuing the story that continue_until presses until the text is in the log
# (each press once the story waits for it and the last one's page has come).
if [ "$continue_with" != "click" ]; then
    continue_input=(xdotool key --window "$window" "$continue_with")
fi
# With a key pressed once: at the first stop, then nothing until the choice.
reach_choice() {
    if [ "$once" = "none" ]; then
        continue_until logged "Choice: cross the bridge or go home"
        return
    fi
    wait_logged "[Parser::ReadScriptBreak] _ParserState != PARSE_CONT. _ParserState:PARSE_FIN" || return 1
    let_frames_pass
    xdotool key --window "$window" "$once"
    wait_progress 120 logged "Choice: cross the bridge or go home"
}
# The window's title, once it shows the hint or the game has gone on for a while without it.
title_has_hint() { case "$(xdotool getwindowname "$window" 2>/dev/null)" in *" - Click a choice - "*) ;; *) false ;; esac; }
record_title() {
    [ "$linger" -gt 5 ] && wait_progress 30 title_has_hint
    xdotool getwindowname "$window" >"$out/title.txt"
}
if ! start_story "$continue_with"; then
    echo "no start" >"$out/outcome.txt"
elif ! reach_choice; then
    echo "no choice" >"$out/outcome.txt"
elif [ "$linger" -gt 0 ] && ! { sleep "$linger"; record_title; }; then
    echo "no title" >"$out/outcome.txt"
else
    # Whether an ending came before the answer (it must not: the choice waits).
    grep -c -F "Ending:" "$log" >"$out/endings_before_answer.txt"
    # The buttons' centres: "Cross the bridge" above "Go home", both above the characters'
    # heads; keys 1 and 2 press them.
    case "$answer" in
    bridge) click_button_until 640 158 "Ending: the hero crosses the bridge" ;;
    home) click_button_until 640 238 "Ending: the hero goes home, hesitant" ;;
    bridge-key) act_until "Ending: the hero crosses the bridge" 1 xdotool key --window "$window" 1 ;;
    home-key) act_until "Ending: the hero goes home, hesitant" 1 xdotool key --window "$window" 2 ;;
    esac
    # The ending's line waits to be continued, then the title comes again.
    if ! continue_until logged "The end"; then
        echo "no end" >"$out/outcome.txt"
    elif ! quit_game "$continue_with" 2; then
        echo "no quit" >"$out/outcome.txt"
    else
        echo "ended" >"$out/outcome.txt"
    fi
fi
end_session
SESSION
chmod +x "$work/session.sh"
cp "$(dirname "${BASH_SOURCE[0]}")/session_start.sh" "$work/"

# play CASE CONTINUE ANSWER LINGER [ONCE]: one session on a fresh copy; its output in
# $work/CASE.
play() {
    prepare "$1"
    # Skipping passes the lines read before: a first run, headless and without a player,
    # reads the whole story (its script changed on one line only, so that the lines keep
    # their numbers) and quits by itself; the lines it read are kept in the global save.
    if [ "${5:-none}" = "k" ]; then
        cp "$game/Data/Scripts/start.txt" "$work/start.txt.orig"
        sed -i 's/^datavar unattended = false$/datavar unattended = true | systemvar vn_sysAutoWait = 100 | systemvar vn_sysTextAutoOn = true | systemvar vn_sysTextSpeed = 0 | systemvar vn_sysAutoSpeed = 0/' \
            "$game/Data/Scripts/start.txt"
        (cd "$game" && env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
            "$KIRROW_HANG_GUARD" --log debug.txt 500 ./kirrow >/dev/null 2>&1)
        grep -q -F "Ending: the hero crosses the bridge" "$game/debug.txt" 2>/dev/null || fail "the reading run did not reach its ending"
        cp "$work/start.txt.orig" "$game/Data/Scripts/start.txt"
        rm -f "$game/debug.txt"
    fi
    # Reading by itself goes on 100 ms after each whole line.
    [ "${5:-none}" = "a" ] && sed -i '1i systemvar vn_sysAutoWait = 100\nsystemvar vn_sysTextSpeed = 0\nsystemvar vn_sysAutoSpeed = 0' \
        "$game/Data/Scripts/start.txt"
    out="$work/$1.out"
    mkdir -p "$out"
    on_x_server "$work/session.sh" "$game" "$out" "$2" "$3" "$4" "${5:-none}" ||
        fail "the session could not run"
    outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
    [ "$outcome" = "ended" ] || fail "outcome '$outcome'; stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
    [ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"
}

# Each text must be found in the log after the one before it. (The "Route: …" line comes from
# a variable checker of the main screen space, which counts again only once the choice is
# closed, so it may follow the ending's first line: it is checked after the choice alone.)
expect_path() {
    local after=0 at text
    for text in "$@"; do
        at="$(tail -n "+$((after + 1))" "$game/debug.txt" 2>/dev/null | grep -n -F -m 1 -- "$text" | cut -d: -f1)"
        if [ -z "$at" ]; then
            fail "'$text' not in the log after line $after"
            return
        fi
        after=$((after + at))
    done
}

expect_not() {
    ! grep -q -F -- "$1" "$game/debug.txt" 2>/dev/null || fail "'$1' in the log"
}

start_of_story=("Title screen" "Title: start" "Dialogue read" "Route: none" "Chapter 1: the evening"
    "Back from the first scene. Courage: 3" "Map: the walk home" "Map: Tobin reached the door" "Map: the door is open"
    "Chapter 2: the crossroads" "Choice: cross the bridge or go home")
# After the ending: the title again, the question and the end of the game.
back_to_title=("The end" "Title screen" "Title: quit" "Dialog: Quit the game?" "[ExecuteEndGame] APPLICATION MODE) endGame.")

only="${2:-}"
wanted() { [ -z "$only" ] || [ "$only" = "$1" ]; }

# ---- Clicks, and a click on the bridge -----------------------------------------------------------

if wanted bridge; then
    play bridge click bridge 0
    expect_path "${start_of_story[@]}" "Ending: the hero crosses the bridge" "${back_to_title[@]}"
    expect_path "Choice: cross the bridge or go home" "Route: bridge"
    expect_not "the hero goes home"
fi

# ---- Enter, and key 2: home -------------------------------------------------------------------------

if wanted home; then
    play home Return home-key 0
    expect_path "${start_of_story[@]}" "Ending: the hero goes home, hesitant" "${back_to_title[@]}"
    expect_path "Choice: cross the bridge or go home" "Route: home"
    expect_not "the hero crosses the bridge"
fi

# ---- Space, a pause at the choice, then key 1 -------------------------------------------------------

if wanted hint; then
    play hint space bridge-key 6
    grep -q -F -- " - Click a choice - Kirrow" "$work/hint.out/title.txt" 2>/dev/null ||
        fail "no hint in the title: '$(cat "$work/hint.out/title.txt" 2>/dev/null)'"
    expect_path "${start_of_story[@]}" "Ending: the hero crosses the bridge" "${back_to_title[@]}"
    expect_path "Choice: cross the bridge or go home" "Route: bridge"
fi

# ---- K or A at the first stop: the story goes on alone and stops at the choice ---------------------

# The choice waited: 3 s there passed without an ending, and the reading was turned off there.
expect_stopped_at_choice() {
    local what="$1"
    [ "$(cat "$out/endings_before_answer.txt" 2>/dev/null)" = "0" ] || fail "an ending came before the answer"
    if [ "$what" = "Skip" ]; then
        # Lines the story logs while skipping are left out, the checker's "Skip: true" among
        # them, and "Skip: false" too when the checker sees the change before the next line
        # is read: the choice's own note, logged, shows skipping had ended there.
        expect_path "Choice: cross the bridge or go home"
        return
    fi
    expect_path "$what: true" "Choice: cross the bridge or go home"
    local choice off reached
    choice="$(grep -n -F -m 1 "Choice: cross the bridge or go home" "$game/debug.txt" | cut -d: -f1)"
    off="$(grep -n -x -F "$what: false" "$game/debug.txt" | cut -d: -f1 | tail -n 1)"
    reached="$(grep -n -x -F "Room reached" "$game/debug.txt" | cut -d: -f1 | tail -n 1)"
    # Reading was turned off on the choice's first lines, after "Room reached", the story's
    # last note before them. The watch notes the change in a frame in which the main screen
    # space is the current one, and its note runs after the story's turn in that frame: once
    # the choice is closed, or, when a turn ended on the line that turned reading off (a busy
    # machine's frame was due), after whatever lines of the choice the next turn read.
    [ -n "$off" ] && [ -n "$choice" ] && [ -n "$reached" ] && [ "$reached" -lt "$choice" ] &&
        [ "$off" -gt "$reached" ] ||
        fail "$what was not turned off at the choice (choice at line ${choice:-none}, off at ${off:-none})"
}

if wanted skip; then
    play skip click bridge-key 3 k
    expect_stopped_at_choice Skip
    # The story's own log lines are left out while text is skipped.
    expect_path "Title screen" "Title: start" "Choice: cross the bridge or go home" \
        "Ending: the hero crosses the bridge" "${back_to_title[@]}"
fi

if wanted auto; then
    play auto click home-key 3 a
    expect_stopped_at_choice Auto
    expect_path "${start_of_story[@]}" "Ending: the hero goes home, hesitant" "${back_to_title[@]}"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: clicks, Enter and Space started and continued the story, a click and keys 1 and 2 chose its ending, the hint came after 5 s, skipping and reading by itself stopped at the choice, and each game was quit from the title"
