#!/usr/bin/env bash
# The sample game's F key in the staged game, on a virtual X display, for a player whose last
# session ended in full screen: settings.xml keeps that window mode (vn_sysWindowMode 0), so
# the game starts in full screen, and the first F must bring the window back (mode 1, a
# 1280 x 720 window), the second F full screen again. Each F rewrites settings.xml once:
# a press whose rewrite never comes was lost on a busy machine and is pressed again, while a
# rewrite that keeps full screen is the fault this pins. The game is then closed as the window
# manager closes it and must end with exit code 0, with no error line in its log.
#
# Usage: window_mode.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs on an X server of its own. Arguments: game folder, output folder.
set -uo pipefail
game="$1"; out="$2"
source "$(dirname "$0")/session_start.sh" 500

settings="$game/settings.xml"
step() { echo "$1" >"$out/outcome.txt"; }
mode() { grep -o ' vn_sysWindowMode="[0-9]*"' "$settings" | grep -o '[0-9]*'; }
# The inode changes with every rewrite: the engine writes a new file and renames it over the old.
written() { stat -c %i "$settings" 2>/dev/null; }
size() { xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/^ *Geometry: //p'; }
# Whether settings.xml is another file than the one given.
rewritten() { [ "$(written)" != "$1" ]; }
# Presses F until settings.xml is rewritten (see act_until_check); records the mode and the
# window size it then has, once the window has taken its new size (the game has had the time
# to answer).
press_f() {
    act_until_check rewritten "$(written)" 1 xdotool key --window "$window" f || return 1
    let_answer
    echo "$(mode) $(size)" >>"$out/presses.txt"
}

step "no title"
wait_logged "Title screen" && {
    echo "$(mode) $(size)" >>"$out/presses.txt"
    step "no start"
    start_story Return
} && {
    # The story's first stop: its keys are bound and nothing else writes settings.xml.
    step "no first stop"
    wait_logged "[Parser::ReadScriptBreak] _ParserState != PARSE_CONT. _ParserState:PARSE_FIN" && let_frames_pass 3
} && {
    step "no rewrite after the first F"
    press_f
} && {
    step "no rewrite after the second F"
    press_f
} && step "pressed"
close_game
SESSION
chmod +x "$work/session.sh"
cp "$(dirname "${BASH_SOURCE[0]}")/session_start.sh" "$work/"

prepare window
# The last session ended in full screen (screen 0) at the window size of the settings.
sed -i 's|<GameSettings |<GameSettings vn_sysWindowMode="0" vn_win_width="1280" vn_win_height="720" |' "$game/settings.xml"
grep -q 'vn_sysWindowMode="0"' "$game/settings.xml" || fail "settings.xml keeps no window mode"
out="$work/window.out"
mkdir -p "$out"
on_x_server "$work/session.sh" "$game" "$out" || fail "the session could not run"
outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
[ "$outcome" = "pressed" ] || fail "outcome '$outcome'; stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"

# The mode and window at the title, after the first F and after the second. A full-screen
# window covers the 1920 x 1080 display (the X server may count a border pixel around it).
mapfile -t presses <"$out/presses.txt" 2>/dev/null
full_screen() {  # "MODE WIDTHxHEIGHT"
    local mode="${1%% *}" size="${1#* }" width height
    width="${size%x*}"; height="${size#*x}"
    [ "$mode" = "0" ] && [ "${width:-0}" -ge 1920 ] 2>/dev/null && [ "${height:-0}" -ge 1080 ] 2>/dev/null
}
full_screen "${presses[0]:-}" || fail "at the title: '${presses[0]:-}', expected full screen (mode 0, 1920 x 1080)"
[ "${presses[1]:-}" = "1 1280x720" ] || fail "after the first F: '${presses[1]:-}', expected a window (1 1280x720)"
full_screen "${presses[2]:-}" || fail "after the second F: '${presses[2]:-}', expected full screen (mode 0, 1920 x 1080)"
log="$game/debug.txt"
if grep -q -E '^\(error\)' "$log"; then
    fail "error lines in the log: $(grep -E '^\(error\)' "$log" | head -n 3)"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: started in full screen as settings.xml kept it; the first F made a 1280 x 720 window, the second full screen again"
