#!/usr/bin/env bash
# A SIGTERM that comes while the game draws slow frames still ends it with its close's
# writes: exit code 0, the settings and the global save written. The frames are those of a
# scene of many large pictures (1024 x 1024) on the software renderer, one of them always
# turning so that every frame is drawn. Pictures are added, an eighth more a round, until a
# frame takes just over 1.7 s (longer than the program waits for a close after a signal that
# comes during its start; a busy machine gets there with fewer), and the signal comes at the
# start of the next frame, which takes about as long: the close cannot begin before it has
# ended. The time from the signal to the end is printed, not checked.
# The program waits 5 s for a frame the signal came in, and then ends without its close: a
# frame of a machine so busy that it took longer says nothing about the close, and the script
# then skips (exit code 77), saying so, rather than fail. It tells such a frame from a loop that
# went on without closing by the log: no frame began after the signal.
#
# Usage: slow_frame_signal.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

slow_ms=1700
# The program's wait for the close after a signal that came during a frame.
close_wait_ms=5000
# A test that could not be made says why and ends with 77, which ctest counts as skipped.
skip() {
    echo "SKIP: could not test a slow frame within the program's wait: $*; the machine is too busy"
    exit 77
}
prepare slow_frames
start="$game/Data/Scripts/start.txt"
# An eighth more pictures a round (20 at least), up to 5000; a round logs how many there are.
{
    printf '%s\n' 'systemvar vn_sysTextSpeed = 37' 'textureCreateRect big 1024 1024 #80A0C0' \
        'var shown = 0' 'bookmark more'
    printf '%s\n' 'lua n = n or 0 local m = n + math.max(20, math.floor(n / 8)) for i = n + 1, m do krCmd("cg p" .. i .. " big " .. (i % 256) .. " " .. (i % 97) .. " 0") end n = m krSetVar("shown", n) krLog("pictures: " .. n)'
    printf '%s\n' 'if (shown == 20) rotatez p1 360000000 1000000000' 'wait 1' 'if (shown < 5000) jump more'
} | cat - "$start" >"$start.new" && mv "$start.new" "$start"

# How long the frame before the last one of the log took, in milliseconds (the game logs it
# at the start of a frame that came late), and how many such lines there are.
frame_lines=0
last_frame_ms=0
read_frames() {
    frame_lines="$(grep -c -F "delta_ms_actual (" "$log" 2>/dev/null)"
    frame_lines="${frame_lines:-0}"
    last_frame_ms="$(grep -F "delta_ms_actual (" "$log" 2>/dev/null | tail -n 1 | sed 's/.*delta_ms_actual (\([0-9]*\).*/\1/')"
    last_frame_ms="${last_frame_ms:-0}"
}
frames_slow() { read_frames; [ "$last_frame_ms" -ge "$slow_ms" ]; }
frame_started() { read_frames; [ "$frame_lines" -gt "$1" ]; }

# One rasterizing thread: a frame then takes about as long as the one before it, where
# several threads made the lengths of frames in a row differ by half on a busy machine.
export LP_NUM_THREADS=1
start_headless 300
if ! wait_progress 600 frames_slow; then
    fail "no frame took ${slow_ms} ms; the last: ${last_frame_ms} ms, $(grep -x "pictures: [0-9]*" "$log" | tail -n 1)"
    signal_child KILL "$pid"
    wait "$pid"
    exit 1
elif [ "$last_frame_ms" -ge "$close_wait_ms" ]; then
    # The round that made the frames slow enough made them too slow.
    signal_child KILL "$pid"
    wait "$pid" 2>/dev/null
    skip "the first frame past ${slow_ms} ms took ${last_frame_ms} ms, beyond the ${close_wait_ms} ms the program" \
        "waits for its close after a signal"
else
    # The next frame begins: its update is short and its drawing long, and the signal comes
    # while it draws.
    seen=$frame_lines
    poll=0.005 wait_progress 600 frame_started "$seen"
    sleep 0.1
    touch "$work/slow_frames.signal"
    sent="${EPOCHREALTIME/[.,]/}"
    signal_child TERM "$pid"
fi
wait "$pid"
code=$?
ended_ms=$(( (${EPOCHREALTIME/[.,]/} - sent) / 1000 ))
echo "signal after a frame of ${last_frame_ms} ms, $(grep -x "pictures: [0-9]*" "$log" | tail -n 1);" \
    "the game ended ${ended_ms} ms after it"
# The frame the signal came in outlasted the program's wait: the game ended after the wait
# and no frame began after the one the signal came in (read_frames counts the frames that
# began late, as every frame after a slow one does), nor did the loop take the signal.
read_frames
if [ "$ended_ms" -ge "$close_wait_ms" ] && [ "$frame_lines" -le $((seen + 1)) ] && ! in_log "exitEvent"; then
    skip "the frame the signal came in (the one before it took ${last_frame_ms} ms) had not ended" \
        "${close_wait_ms} ms after the signal"
fi
[ "$code" = "0" ] || fail "exit code $code after SIGTERM"
grep -A 1 -F '<vnvar name="vn_sysTextSpeed"' "$game/settings.xml" | grep -q -F 'number="37"' ||
    fail "settings.xml was not written at the close"
[ "$game/SaveData/global0.mcdat" -nt "$work/slow_frames.signal" ] || fail "the global save was not written at the close"
in_log "CloseEngine" || fail "the log has no CloseEngine line"

if [ "$failures" -ne 0 ]; then
    echo "FAILED: $failures check(s)" >&2
    exit 1
fi
echo "PASS: SIGTERM during frames of ${last_frame_ms} ms closed the game with its settings and global save written"
