#!/usr/bin/env bash
# Plays the staged sample game under a virtual X display through to an ending and out, as a
# new user would: once its title is up, P takes a screenshot, Enter starts the story, and
# Enter is pressed until the story's end, with a click on the choice's first button once the
# choice is there; back at the title, Q and Y quit the game (endGame).
# The program must exit with 0 and leave the save made at the choice with its 320 x 180
# picture, the frame rate the story set in settings.xml and the screenshot of the title.
#
# Usage: play_to_end.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

prepare end

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs on an X server of its own: starts the game, presses P once at the title and Enter to start,
# presses the continue keys until the story ends, and quits at the title.
set -uo pipefail
game="$1"; out="$2"
source "$(dirname "$0")/session_start.sh" 500
# P's screenshot is written before Enter is pressed (the game writes it aside and renames it).
shot_there() { compgen -G "$game/Screenshots/ss*.png" >/dev/null; }
if wait_logged "Title screen"; then
    let_frames_pass
    xdotool key --window "$window" p
    echo "p" >"$out/pressed.txt"
    wait_progress 60 shot_there
fi
# Enter until the crossroads, a click on their first button, "Cross the bridge", until the
# ending has begun, and Enter until its end, each once the last input has been answered (see
# continue_until).
continue_input=(xdotool key --window "$window" Return)
if start_story Return; then
    continue_until logged_times "Choice: cross the bridge or go home" &&
        click_button_until 640 158 "Ending: the hero crosses the bridge" && continue_until logged_times "The end"
    quit_game Return 2
fi
wait_progress 60 game_ended
if kill -0 "$pid" 2>/dev/null; then
    echo "timeout" >"$out/outcome.txt"
    signal_child KILL "$pid"
    exit 0
fi
wait "$pid"
echo "$?" >"$out/exitcode.txt"
echo "ended" >"$out/outcome.txt"
SESSION
chmod +x "$work/session.sh"
cp "$(dirname "${BASH_SOURCE[0]}")/session_start.sh" "$work/"

on_x_server "$work/session.sh" "$game" "$work" ||
    fail "the session could not run"

outcome="$(cat "$work/outcome.txt" 2>/dev/null)"
case "$outcome" in
ended) ;;
timeout) fail "the game did not end after the quit" ;;
"no window") fail "the game's window never came up" ;;
*) fail "the session did not finish" ;;
esac
[ -f "$work/pressed.txt" ] || fail "the game's window never came up; stderr: $(cat "$work/stderr.txt" 2>/dev/null)"
code="$(cat "$work/exitcode.txt" 2>/dev/null)"
[ "$code" = "0" ] || fail "exit code $code; stderr: $(cat "$work/stderr.txt" 2>/dev/null)"

log="$game/debug.txt"
grep -q -x -F "[ExecuteEndGame] APPLICATION MODE) endGame." "$log" || fail "no endGame line in debug.txt"
grep -q -x -F "CloseEngine " "$log" || fail "no CloseEngine line in debug.txt"
! grep -q -x -F "exitEvent" "$log" || fail "the game was closed from outside"
expect_in_order "$log" "Title screen" "Title: start" "Chapter 2: the crossroads" "Ending: the hero crosses the bridge" \
    "The end" "Title screen" "Dialog: Quit the game?" "[ExecuteEndGame] APPLICATION MODE) endGame."
[ "$(tail -n 1 "$work/stdout.txt")" = "exiting krw application" ] || fail "stdout ends with '$(tail -n 1 "$work/stdout.txt")'"

# The save at the choice, in the autosave slot: the document (ciphered, as shipped) and its
# picture.
[ -s "$game/SaveData/saveslot7.mcdat" ] || fail "no SaveData/saveslot7.mcdat"
size="$(png_size "$game/SaveData/saveslot7.png")"
[ "$size" = "160x90" ] || fail "SaveData/saveslot7.png is '$size', expected 160x90"

grep -m 1 "<Settings " "$game/settings.xml" | grep -q -F ' render_fps="60"' ||
    fail "settings.xml: render_fps is not 60"

# P is bound by the choice's keyDown line: one screenshot of the window.
shots=("$game"/Screenshots/ss*.png)
[ -f "${shots[0]}" ] || fail "no Screenshots/ss*.png after P"
[ "${#shots[@]}" = "1" ] || fail "${#shots[@]} screenshots after one P"
size="$(png_size "${shots[0]}")"
[ "$size" = "1280x720" ] || fail "${shots[0]##*/} is '$size', expected 1280x720"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the demo played from its title to its ending and was quit at the title with exit code 0, leaving its save, picture and settings"
