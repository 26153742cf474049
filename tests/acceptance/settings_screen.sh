#!/usr/bin/env bash
# The sample game's settings screen, on a virtual X display, with OpenAL writing what it plays
# to a WAV file: after the title's "Start", S at the story's first stop opens it; the text
# speed's knob dragged to its right end sets the speed to 0 (the whole line at once), the
# music's knob dragged to its left end sets the music volume to 0, and the street's music,
# heard before, is silent from then on while it plays; S closes the screen, and the story
# still waits at its stop until a click. The sliders write the system variables, which the
# screen marks for settings.xml: a quick save writes them there, its load applies them (the
# screen opened again shows them), and the close of the window keeps them there.
#
# Usage: settings_screen.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs on an X server of its own. Arguments: game folder, output folder, the WAV file OpenAL writes.
set -uo pipefail
game="$1"; out="$2"; capture="$3"
source "$(dirname "$0")/session_start.sh" 500

count() { grep -c -x -F -- "$1" "$log" 2>/dev/null; }
# Presses the key until the text is in the log at least n times, pressing again only once the
# game has had the time to answer the last press (see act_until): S opens and closes the
# screen, so a press repeated before the game answered the last one would undo it.
key_until() { act_until "$2" "$3" xdotool key --window "$window" "$1"; }
# How far OpenAL's writer has come: the size of its file.
written() { stat -c %s "$capture" 2>/dev/null || echo 0; }
# Waits (see wait_progress) until OpenAL has written the seconds of sound (a decimal) past
# the size given: the writer keeps pace with the clock only as far as a busy machine lets it.
written_at_least() { [ "$(written)" -ge "$1" ]; }
written_past() {
    local from="$1" seconds="$2" rate target
    # The bytes per second, from the WAV header's fmt chunk.
    rate="$(od -An -tu4 -j28 -N4 "$capture" 2>/dev/null | tr -d ' ')"
    [ -n "$rate" ] || return 1
    target="$(awk -v f="$from" -v r="$rate" -v s="$seconds" 'BEGIN { printf "%d", f + r * s }')"
    wait_progress 60 written_at_least "$target"
}

# The sliders' variable checkers log "<what>: <value>", a number (0 as 0.000000): once when
# the screen opens, then after every move. Waits (see wait_progress; for the processor's
# seconds given, 20 when not) until the log shows the value (a pattern).
value_logged() { [ "$(grep -c -x -E "$1: $2(\\.0+)?" "$log" 2>/dev/null)" -ge 1 ]; }
logged_value() { wait_progress "${3:-20}" value_logged "$1" "$2"; }
# Drags the knob of a slider whose groove runs from x 640 to 860 at the height y, and whose
# ends stand for the values left and right, from where its last logged value puts it to x
# to (past an end), until the log shows the value target; a drag the game did not follow (a
# busy machine draws few frames) is tried again.
drag_knob() {
    local what="$1" y="$2" left="$3" right="$4" to="$5" target="$6" attempt value from step x
    for attempt in 1 2 3; do
        let_frames_pass 3
        value="$(grep -o -x -E "$what: [0-9.]+" "$log" | tail -n 1 | sed 's/.*: //')"
        [ -n "$value" ] || return 1
        from="$(awk -v v="$value" -v l="$left" -v r="$right" 'BEGIN { printf "%d", 640 + 220 * (v - l) / (r - l) + 0.5 }')"
        # The knob takes the press once a frame has seen the pointer over it.
        xdotool mousemove --window "$window" "$from" "$y"
        let_frames_pass
        xdotool mousedown --window "$window" 1
        let_frames_pass 3
        for step in 1 2 3 4; do
            x=$((from + (to - from) * step / 4))
            xdotool mousemove --window "$window" "$x" "$y"
            let_frames_pass 2
        done
        let_frames_pass 2
        xdotool mouseup --window "$window" 1
        let_frames_pass 3
        xdotool mousemove --window "$window" 640 600
        logged_value "$what" "$target" && return 0
    done
    return 1
}
step() { echo "$1" >"$out/outcome.txt"; }
file_there() { [ -f "$1" ]; }

# Enter at the title starts the story; its first stop: the textbox's three lines, waiting
# for the player, with the street's music playing.
step "no start"
start_story Return && {
    wait_logged "[Parser::ReadScriptBreak] _ParserState != PARSE_CONT. _ParserState:PARSE_FIN" && let_frames_pass 3
} && {
    step "no settings screen"
    open_settings_with_s 1
} && {
    # The screen is read a line a frame or so: the voices' checker comes last.
    step "the settings screen did not open whole"
    logged_value "Voice volume" "[0-9.]+" 120
} && {
    # Where the music was before any slider moved.
    echo "$(written)" >"$out/loud_until.txt"
    # The text speed: 80 ms at the groove's left end, 0 at its right end.
    step "the text speed's slider did not reach 0"
    drag_knob "Text speed" 190 80 0 890 0
} && {
    # The music: silent at the left end, full at the right end. It is moved last, so that
    # nothing else sounds after it.
    step "the music's slider did not reach 0"
    drag_knob "Music volume" 250 0 100 610 0
} && {
    # From here on the music plays at volume 0: 2.5 s of it as OpenAL writes it, the first
    # half second left to what OpenAL had mixed already.
    silent_from="$(written)"
    echo "$silent_from" >"$out/silent_from.txt"
    step "OpenAL wrote no sound after the music's slider"
    written_past "$silent_from" 2.5
    echo "$(written)" >"$out/silent_until.txt"
    step "settings screen not closed"
    key_until s "Settings closed. Text speed: 0, music: 0, sound effects: 100, voices: 100" 1
} && {
    # Closed, the story still waits at its stop: nothing further is read without a click.
    let_answer
    step "the story went on without a click"
    [ "$(count "Dialogue read")" -eq 0 ]
} && {
    # Clicks through the dialogue, each click once the last one's stop was reached (see
    # click_and_settle), for as long as the game goes on.
    step "no continue after the settings"
    wait_progress 120 continued_to "Dialogue read" 1
} && {
    # F5 saves to the quick slot, with its picture, and F9 loads it again: the load keeps the
    # settings in effect, not the ones settings.xml held when the game started.
    step "no quick save"
    act_until_check file_there "$game/SaveData/saveslot0.png" 1 xdotool key --window "$window" F5
} && {
    step "the quick save was not loaded"
    key_until F9 "LOAD COMPLETE " 1
} && {
    # The load applied settings.xml, which the save before it wrote with the sliders' values:
    # the screen opened again shows them.
    step "no settings screen after the load"
    open_settings_with_s 2
} && {
    step "the load did not keep the sliders' values"
    key_until s "Settings closed. Text speed: 0, music: 0, sound effects: 100, voices: 100" 2
} && step "closed"
# SIGTERM closes the game as a closed window does: the settings are written.
close_game
SESSION
chmod +x "$work/session.sh"
cp "$(dirname "${BASH_SOURCE[0]}")/session_start.sh" "$work/"

prepare settings
out="$work/settings.out"
mkdir -p "$out"
# OpenAL writes what it plays to a file instead of a sound device.
capture="$work/capture.wav"
printf '[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n[wave]\nfile = %s\n' \
    "$capture" >"$work/alsoft.conf"
ALSOFT_CONF="$work/alsoft.conf" ALSOFT_DRIVERS=wave on_x_server \
    "$work/session.sh" "$game" "$out" "$capture" || fail "the session could not run"
outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
[ "$outcome" = "closed" ] || fail "outcome '$outcome'; stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"

log="$game/debug.txt"
# settings.xml keeps every slider's value for the next start.
stored() { grep -A 1 -F "<vnvar name=\"$1\"" "$game/settings.xml" | grep -o 'number="[^"]*"'; }
for expected in vn_sysTextSpeed:0 vn_sysBgmVolume:0 vn_sysSfxVolume:100 vn_sysVoiceVolume:100; do
    name="${expected%%:*}" value="${expected#*:}"
    [ "$(stored "$name")" = "number=\"$value\"" ] ||
        fail "settings.xml keeps $name as $(stored "$name"), expected $value"
done
if grep -q -E '^\(error\)' "$log"; then
    fail "error lines in the log: $(grep -E '^\(error\)' "$log" | head -n 3)"
fi

# The music's level (root mean square of the left channel) over the 2 s before the screen
# opened (or from the file's start, when that came later), and from half a second after its volume reached 0 until the screen closed: heard
# before, silent after. The marks are sizes of the file OpenAL was writing at those moments,
# taken once the music's slider stood at 0.
if [ -s "$out/silent_until.txt" ]; then
    if levels="$(python3 - "$(dirname "${BASH_SOURCE[0]}")" "$capture" "$(cat "$out/loud_until.txt")" \
        "$(cat "$out/silent_from.txt")" "$(cat "$out/silent_until.txt")" 2>&1 <<'LEVELS'
import math, os, struct, sys
sys.path.insert(0, sys.argv[1])
from media_check import read_wav

path = sys.argv[2]
loud_until, silent_from, silent_until = (int(mark) for mark in sys.argv[3:6])
channels, rate, width, body = read_wav(path)
if width != 2:
    sys.exit(f"{width}-byte samples, 16-bit expected")
start = os.path.getsize(path) - len(body)
frame = channels * width

def frame_at(mark):
    return max(0, (mark - start) // frame)

def level(first, last):
    data = body[first * frame:last * frame]
    left = struct.unpack(f"<{len(data) // 2}h", data)[::channels]
    if len(left) < rate // 2:
        sys.exit(f"only {len(left)} frames from {first} to {last}, fewer than half a second")
    return math.sqrt(sum(s * s for s in left) / len(left)) / 32768.0

# The file begins when the sound device opens: on a quick machine the screen opened less than
# 2 s after that, and a window reaching before the file's start read nothing.
loud = level(max(0, frame_at(loud_until) - 2 * rate), frame_at(loud_until))
silent = level(frame_at(silent_from) + rate // 2, frame_at(silent_until))
print(f"music at {loud:.4f} before the change, {silent:.5f} after it")
if loud < 0.01:
    sys.exit(f"no music before the change ({loud:.4f})")
if silent > 0.001:
    sys.exit(f"the music still sounds at volume 0 ({silent:.5f}, {loud:.4f} before)")
LEVELS
    )"; then
        echo "$levels"
    else
        fail "music level: $levels"
    fi
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the settings screen opened with S, its sliders set the text speed and the music volume to 0 (the music fell silent while it played, and a quick load and settings.xml kept both), S closed it and the story waited for a click"
