#!/usr/bin/env bash
# The X server goes away while the program starts (SDL's video starting, the window and its
# GL context being made): no crash, and the program ends as what it was doing says: as a
# failed start (exit code 1, the cause in its log, or on stderr while the log is not open),
# or, once its start is complete, as after SIGTERM (exit code 0, the cause in its log). It
# once died of SIGSEGV in the GL driver while the window was made, or of Xlib's own handler
# (exit code 1, nothing logged) while SDL's video started.
#
# Each try starts an X server (Xvfb) and the game on it, and kills the server either a moment
# after the program was started or a moment after the log says the window is about to be made.
#
# Usage: lost_display_start.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

during_start="the connection to the X display was lost during the start; the start fails"
after_start="the connection to the X display was lost; the program ends as after SIGTERM"
# The box of a start that found no display: the server went before SDL reached it.
no_display="no display could be opened (DISPLAY: "
# What Xlib's own handler writes before it ends the process.
xlib_default=("XIO:  fatal IO error" "X connection to ")

in_output() {  # text: in the log or on stderr
    grep -q -F -- "$1" "$game/debug.txt" "$game.stderr" 2>/dev/null
}

# One try: $1 "launch" (the delay counts from the start of the program) or "window" (from the
# log's last line before the window is made), $2 the delay in seconds.
try_once() {
    local from="$1" delay="$2" code text
    prepare "lost_at_${from}_${delay}"
    start_x_server
    (cd "$game" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1 \
        "$KIRROW_HANG_GUARD" --log debug.txt 300 ./kirrow >"$game.stdout" 2>"$game.stderr") &
    pid=$!
    if [ "$from" = "window" ]; then
        poll=0.005 wait_for_in_log "checking ConfigFileExists" || fail "the start never reached the window"
    fi
    sleep "$delay"
    signal_child KILL "$xvfb"
    wait "$xvfb" 2>/dev/null
    wait "$pid"
    code=$?

    if [ "$code" -gt 128 ]; then
        fail "ended by signal $((code - 128)); stderr: $(tail -n 30 "$game.stderr")"
    fi
    [ ! -e "$game/crash_report.txt" ] || fail "a crash report was written: $(head -n 20 "$game/crash_report.txt")"
    for text in "${xlib_default[@]}"; do
        ! grep -q -F -- "$text" "$game.stderr" || fail "Xlib's own handler ended the program: $(tail -n 3 "$game.stderr")"
    done
    case "$code" in
    0)
        grep -q -F -- "$after_start" "$game/debug.txt" || fail "exit code 0 without the loss in the log"
        grep -q -F "CoreMgr::Init complete" "$game/debug.txt" || fail "exit code 0 before the start was complete"
        outcome="after the start"
        ;;
    1)
        if in_output "$during_start"; then
            outcome="during the start"
            # The cause goes to the log once it is open.
            if [ -s "$game/debug.txt" ]; then
                grep -q -F -- "$during_start" "$game/debug.txt" || fail "the log is open but does not hold the cause"
            fi
        elif in_output "$no_display"; then
            outcome="before SDL reached the server"
        else
            fail "exit code 1 without a cause; stderr: $(tail -n 5 "$game.stderr")"
        fi
        ! grep -q -F "CoreMgr::Init complete" "$game/debug.txt" 2>/dev/null ||
            fail "a failed start after the start was complete"
        ;;
    *)
        fail "exit code $code; stderr: $(tail -n 5 "$game.stderr")"
        outcome="unexplained"
        ;;
    esac
    echo "$from +$delay s: exit code $code, lost $outcome"
    outcomes+=("$outcome")
    # A copy is large: it stays only when a try failed.
    [ "$failures" -ne 0 ] || rm -rf "$game" "$game.stdout" "$game.stderr"
}

outcomes=()
for delay in 0.02 0.04 0.06 0.08 0.1 0.12 0.15 0.2 0.3 0.5; do
    try_once launch "$delay"
done
for delay in 0 0 0.005 0.01 0.01 0.02 0.02 0.03 0.04 0.05 0.06 0.08 0.1 0.12 0.15 0.2 0.3 0.5 0.8 1.2; do
    try_once window "$delay"
done
# Killed right as the window is about to be made, the server is gone while the start runs.
printf '%s\n' "${outcomes[@]}" | grep -q -x "during the start" || fail "no try lost the display during the start"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the display went away during the start ${#outcomes[@]} times: no crash, and each exit code matched the cause given"
