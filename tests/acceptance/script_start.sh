#!/usr/bin/env bash
# The sample game's initial script, headless and reading on by itself (the automatic
# reading, see read_by_itself): the main parser must be created on it, read it, follow the
# story into its ending and back to the title, and be destroyed at the close there (exit
# code 0); an initial script that is missing or leaves the game folder must end the start
# with the parser's message and exit code 1; and an error box that nobody closes must not
# keep SIGTERM from closing the game.
#
# Usage: script_start.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

start() { start_headless 300; }

# Waits until the log holds the text (see wait_for_in_log).
wait_for() { wait_for_in_log "$1"; }

expect_in() {
    local file="$1" text="$2"
    grep -q -F -- "$text" "$file" || fail "'$text' not in $(basename "$file")"
}

with_initial_script() {
    sed -i "s|InitialScript=\"[^\"]*\"|InitialScript=\"$1\"|" "$game/settings.xml"
}

# ---- The sample game reads its initial script ----------------------------------------------

prepare reads
read_by_itself
start
if ! wait_for "[Parser::ReadScript] duration:"; then
    fail "the initial script was not read; stderr: $(cat "$game.stderr")"
fi
if ! wait_for "The end"; then
    fail "the story did not reach its ending; stderr: $(cat "$game.stderr")"
fi
# Back at the title the game quits by itself; SIGTERM only when it has not (see wait_progress
# and close_run).
wait_progress 60 game_ended
close_run
[ "$code" = "0" ] || fail "exit code $code after closing"
log="$game/debug.txt"
expect_in "$log" "Parser created. filepath: /scripts/start.txt"
expect_in "$log" "script:'/scripts/start.txt'(idx:0) read until line:"
# The first scene runs the stranger's Lua file and reads the rows of its table.
expect_in "$log" "stranger.lua: the stranger is friendly"
expect_in "$log" "Rows read: Où vas-tu, avec ta lumière ?Le pont tient."
# The walk home reads the map scene's script, whose door calls it again at its own bookmark.
expect_in "$log" "[Execute_Script] loading new script:/scripts/map.txt"
expect_in "$log" "Map: Tobin reached the door"
created="$(grep -n -F "Parser created. filepath:" "$log" | head -n 1 | cut -d: -f1)"
read="$(grep -n -F "[Parser::ReadScript] duration:" "$log" | head -n 1 | cut -d: -f1)"
if [ -n "$created" ] && [ -n "$read" ]; then
    [ "$created" -lt "$read" ] || fail "read before the parser was created"
fi
# The close shuts the log before it deletes the managers: the parsers' last lines (the
# story's, back in the initial script where the quit was asked, and the yes/no box's) are
# logged while the log is closed, and are dropped, never written anywhere.
! grep -q -F "Parser destroyed. filename: '/scripts/start.txt'. id: '/scripts/start.txt title_quit'" "$game.stdout" "$game.stderr" "$log" ||
    fail "a line logged after the log was closed was written"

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

# ---- A box nobody closes does not hold off SIGTERM ---------------------------------------------

# Headless SDL shows no box, so a stand-in takes the place of the program SDL shows boxes
# with on a Wayland display (zenity): it blocks until it is ended, as a box nobody clicks.
prepare box_held_open
read_by_itself
# The game while it is written: its errors open boxes.
sed -i 's/ disallowPopups="true"//' "$game/settings.xml"
grep -q 'disallowPopups' "$game/settings.xml" && fail "settings.xml still sets disallowPopups"
standins="$work/standins"
mkdir -p "$standins"
cat >"$standins/zenity" <<'STANDIN'
#!/bin/sh
echo $$ >>"$(dirname "$0")/started"
exec sleep 300
STANDIN
chmod +x "$standins/zenity"
# A command without a handler: an error line, and with it an error box (at the end of the
# story, in its ending, which then stays open instead of returning to the title).
sed -i '/^jump start.txt to_title$/d' "$game/Data/Scripts/good.txt"
printf 'bgm\n' >>"$game/Data/Scripts/good.txt"
(cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY=kirrow-test-display \
    PATH="$standins:$PATH" LIBGL_ALWAYS_SOFTWARE=1 "$KIRROW_HANG_GUARD" --log debug.txt 300 ./kirrow >"$game.stdout" 2>"$game.stderr") &
pid=$!
box_shown() { [ -s "$standins/started" ]; }
wait_progress 60 box_shown
box="$(head -n 1 "$standins/started" 2>/dev/null)"
# $pid is the hang guard's process: SIGKILL does not reach the program below it, so the
# program is killed first.
kill_hard() {
    own_child "$pid" && pkill -KILL -P "$pid" 2>/dev/null
    signal_child KILL "$pid"
}
if [ -z "$box" ]; then
    fail "no box was shown; stderr: $(cat "$game.stderr")"
    kill_hard
    wait "$pid"
else
    signal_child TERM "$pid"
    # The program acts on the signal at once and ends within a second on an idle machine (the
    # time taken is printed). A box that held it off would hold it for the stand-in's five
    # minutes; the bound only tells that apart from a close on cores busy with other work,
    # which took more than 3 s under load.
    sent=$(date +%s%N)
    while kill -0 "$pid" 2>/dev/null && [ $(($(date +%s%N) - sent)) -lt 60000000000 ]; do
        sleep 0.02
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "still running 60 s after SIGTERM"
        kill_hard
    fi
    echo "ended $((($(date +%s%N) - sent) / 1000000)) ms after SIGTERM"
    wait "$pid"
    code=$?
    [ "$code" = "0" ] || fail "exit code $code after SIGTERM"
    ! kill -0 "$box" 2>/dev/null || fail "the box's helper process is still there"
    [ "$(wc -l <"$standins/started")" = "1" ] || fail "a box was shown after SIGTERM"
    # Closed as a closed window closes: the settings with the system variables and the
    # global save are written, after the box opened.
    expect_in "$game/settings.xml" '<vnvar name="vn_sysTextSpeed"'
    [ "$game/settings.xml" -nt "$standins/started" ] || fail "settings.xml was not written at the close"
    global="$(ls "$game"/SaveData/global0.* 2>/dev/null | head -n 1)"
    [ -n "$global" ] && [ "$global" -nt "$standins/started" ] || fail "no global save written at the close"
    expect_in "$game/debug.txt" "exitEvent"
fi
# A stand-in left running is ended: one still running has the copy's PATH (the number of one
# that ended may have passed to another run's process).
for standin in $(cat "$standins/started" 2>/dev/null); do
    grep -q -z -F -- "PATH=$standins:" "/proc/$standin/environ" 2>/dev/null && kill -KILL "$standin" 2>/dev/null
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the initial script was read, starts without one failed with exit code 1, and SIGTERM closed the game past an open box"
