#!/usr/bin/env bash
# Plays the staged sample game as a new user would, on a virtual X display: the window
# must come up titled and sized as the game asks, and closing it (SIGTERM, as the window
# manager's close does through SDL) must end the program with exit code 0, leaving the
# expected log and settings behind. The story may reach its ending first, which closes the
# game by itself (endGame), also with exit code 0. Fails at once when an error or fatal box
# appears, and when the log holds an error line.
#
# Usage: play_demo.sh <staged game folder>
set -uo pipefail

stage="${1:?staged game folder}"
work="$(mktemp -d)"
source "$(dirname "${BASH_SOURCE[0]}")/hang_guard.sh"
trap 'show_hang_reports; rm -rf "$work"' EXIT
# The session's waits count in the game's progress.
cp "$(dirname "${BASH_SOURCE[0]}")/progress.sh" "$work/"
game="$work/demo"
cp -r "$stage" "$game"
# A fresh start: nothing left from earlier runs of the staged copy.
rm -f "$game/debug.txt" "$game/krw_write_check.png"
# Config/ stays: it holds the game's command file.
rm -rf "$game/SaveData" "$game/Screenshots"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
source "$(dirname "${BASH_SOURCE[0]}")/progress.sh"
source "$(dirname "${BASH_SOURCE[0]}")/x_server.sh"

# ---- Run under Xvfb --------------------------------------------------------------------

cat > "$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs on an X server of its own: starts the game, waits for its title, reports the window, closes it.
# The waits count in the game's progress (see wait_progress).
set -uo pipefail
game="$1"; out="$2"
source "$(dirname "$0")/progress.sh"
cd "$game"
log="$game/debug.txt"
env -u SDL_VIDEODRIVER LIBGL_ALWAYS_SOFTWARE=1 "$KIRROW_HANG_GUARD" --log debug.txt 500 ./kirrow >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!
# The story names its chapter after the game's title.
title='^Demo( - [A-Za-z0-9 -]+)? - Kirrow \(Tarn Works\) \(fps render: [0-9]+ update: [0-9]+ RAM: [0-9]+mb\)$'
# A search can die of an X error when a window goes away while it looks (SDL makes and
# drops helper windows at start); each pass searches anew, so one lost search costs nothing.
window=""
boxed=""
# Whether a box or the window is there.
box_or_window() {
    # An error or fatal box means something went wrong: no need to wait any longer. Every
    # box also writes its title to stderr, which catches a box the X server could not show.
    if xdotool search --name '^Kirrow (ERROR|FATAL)' >/dev/null 2>&1 ||
        grep -q -E '^Kirrow (ERROR|FATAL) ' "$out/stderr.txt"; then
        boxed=yes
        return 0
    fi
    window="$(xdotool search --name "$title" 2>/dev/null | head -n 1)"
    [ -n "$window" ]
}
wait_progress 120 box_or_window
outcome=""
if [ -n "$boxed" ]; then
    outcome=box
elif [ -z "$window" ]; then
    outcome=died
    kill -0 "$pid" 2>/dev/null && outcome=timeout
fi
if [ -n "$outcome" ]; then
    echo "$outcome" >"$out/outcome.txt"
    signal_child KILL "$pid"
    exit 0
fi
if grep -q -E '^Kirrow (ERROR|FATAL) ' "$out/stderr.txt"; then
    echo "box" >"$out/outcome.txt"
    signal_child KILL "$pid"
    exit 0
fi
xdotool getwindowname "$window" >"$out/title.txt"
xdotool getwindowgeometry "$window" >"$out/geometry.txt"
# The window has a title from its first frame on; the close waits until the script has
# reached its title screen. Its settings, such as the frame rate, are in place by then (the
# first reading pass of start.txt ends a few lines in, before them: waiting for that pass
# alone closed the game before the frame rate was set, now and then).
title_screen() { grep -q -x -F "Title screen" "$log" 2>/dev/null; }
wait_progress 60 title_screen
# The story may have closed the game by itself meanwhile.
signal_child TERM "$pid"
wait "$pid"
echo "$?" >"$out/exitcode.txt"
if grep -q -E '^Kirrow (ERROR|FATAL) ' "$out/stderr.txt"; then
    echo "box" >"$out/outcome.txt"
    exit 0
fi
echo "closed" >"$out/outcome.txt"
SESSION
chmod +x "$work/session.sh"

on_x_server "$work/session.sh" "$game" "$work" \
    || fail "the session could not run"

outcome="$(cat "$work/outcome.txt" 2>/dev/null)"
case "$outcome" in
closed) ;;
box) fail "an error or fatal box appeared; stderr: $(cat "$work/stderr.txt")" ;;
died) fail "kirrow ended before its window was titled; stderr: $(cat "$work/stderr.txt")" ;;
timeout) fail "no window titled as the game while it played on (see wait_progress)" ;;
*) fail "the session did not finish" ;;
esac

# ---- Window and exit code ----------------------------------------------------------------

grep -q "Geometry: 1280x720" "$work/geometry.txt" || fail "window geometry: $(cat "$work/geometry.txt")"
exitcode="$(cat "$work/exitcode.txt")"
[ "$exitcode" = "0" ] || fail "exit code $exitcode after closing"
last="$(tail -n 1 "$work/stdout.txt")"
[ "$last" = "exiting krw application" ] || fail "stdout ends with '$last'"

# ---- The log -------------------------------------------------------------------------------

log="$game/debug.txt"
[ -f "$log" ] || fail "no debug.txt"
ram="$(sed -n 's/^system RAM: \([0-9]*\) mbs$/\1/p' "$log" | head -n 1)"
[ -n "$ram" ] || fail "no system RAM line"
dir="$(cd "$game" && pwd)"

# Each expected line (fixed text, or a regular expression when it starts with "re:") must
# come after the one before it.
previous=0
expect_line() {
    local expected="$1" found
    if [[ "$expected" == re:* ]]; then
        found="$(tail -n "+$((previous + 1))" "$log" | grep -n -x -E -- "${expected#re:}" | head -n 1 | cut -d: -f1)"
    else
        found="$(tail -n "+$((previous + 1))" "$log" | grep -n -x -F -- "$expected" | head -n 1 | cut -d: -f1)"
    fi
    [ -n "$found" ] || fail "debug.txt: '$expected' not found after line $previous"
    previous=$((previous + found))
}
expect_line "Core Version: ${KIRROW_VERSION:?}"
expect_line "Engine Usage: 1"
expect_line "re:extern compiled: 2\.26\.[0-9]+"
expect_line "re:extern linked: 2\.26\.[0-9]+"
expect_line "system RAM: $ram mbs"
expect_line "checking ConfigFileExists"
expect_line "path: $dir/"
expect_line "start CoreMgr"
expect_line "(warning) CoreMgr::InitManagers: logmgr created before here!"
expect_line "krw read directory: '$dir/'"
expect_line "krw write directory: '$dir/'"
expect_line "CoreMgr::Init complete"
expect_line "setting releaseUnusedMemoryAutoBound: $((ram / 4)) mbs"
expect_line "reached end of constructor"
# Closed from outside, or by the story's endGame.
if grep -q -x -F "exitEvent" "$log"; then
    expect_line "exitEvent"
else
    expect_line "[ExecuteEndGame] APPLICATION MODE) endGame."
fi
expect_line "CloseEngine "
[ -z "$(sed -n "$((previous - 1))p" "$log")" ] || fail "debug.txt: no empty line before 'CloseEngine '"
expect_line "destroying CLogMgr"
# The sample game sets disallowPopups, as a released game does: an error opens no box there,
# and its line in the log tells of it instead.
if grep -q -E '^\(error\)' "$log"; then
    fail "error lines in the log: $(grep -E '^\(error\)' "$log" | head -n 3)"
fi

# ---- The settings ----------------------------------------------------------------------------

settings="$game/settings.xml"
section_line() { grep -m 1 "<$1 " "$settings"; }
settings_line="$(section_line Settings)"
game_line="$(section_line GameSettings)"
expect_attribute() {
    local line="$1" key="$2" value="$3"
    grep -q -F " $key=\"$value\"" <<<"$line" || fail "settings.xml: $key is not \"$value\" in: $line"
}
for pair in "Version=${KIRROW_VERSION:?}" NovelTitle=Demo sysProjectFolder=Demo displayFPS=true displayRAM=true render_fps=60 \
    sysMemoryManagementType=2 memory_auto_release_display_error=true FixedUpdateMethod=0 TextAutoWaitMethodDefault=2 \
    cap_update_dt_to_fixed_update_dt=false copy_dialogue_to_clipboard=false createOriginDefaultCenter=false \
    WindowSizeAdjustable= WindowSizeAllowFreeRatio= WindowBorderless= Icon= disableDebugLog= logDuringSkip=; do
    expect_attribute "$settings_line" "${pair%%=*}" "${pair#*=}"
done
for pair in vn_sysWindowMode=1 vn_win_width=1280 vn_win_height=720; do
    expect_attribute "$game_line" "${pair%%=*}" "${pair#*=}"
done

count="$(grep -c '<vnvar ' "$settings")"
[ "$count" = "15" ] || fail "settings.xml: $count vnvar elements, expected 15"
! grep -q 'name="vn_system_name"' "$settings" || fail "settings.xml stores vn_system_name"
expect_var() {
    local name="$1" value="$2" element
    element="$(grep -A 1 -F "<vnvar name=\"$name\" range=\"4\"" "$settings" | tail -n 1)"
    grep -q -F "$value" <<<"$element" || fail "settings.xml: $name holds '$element', expected $value"
}
for name in vn_sysMasterVolume vn_sysBgmVolume vn_sysSfxVolume vn_sysVoiceVolume; do
    expect_var "$name" 'type="4" literal="" number="100"'
done
for name in vn_sysMasterVolumeOn vn_sysBgmVolumeOn vn_sysSfxVolumeOn vn_sysVoiceVolumeOn; do
    expect_var "$name" 'literal="true"'
done
expect_var vn_sysTextSpeed 'number="30"'
expect_var vn_sysAutoSpeed 'number="50"'
expect_var vn_sysAutoWait 'number="4500"'
expect_var vn_sysTextReadVersion 'number="0"'
for name in vn_sysTextAutoOn vn_sysTextSkipOn vn_sysTextNormalForce; do
    expect_var "$name" 'literal="false"'
done

echo "PASS: the demo opened its window, closed with exit code 0 and left the expected log and settings"
