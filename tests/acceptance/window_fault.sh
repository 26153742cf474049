#!/usr/bin/env bash
# A segmentation fault while the window and its GL context are made, raised by a preloaded
# library (window_fault_preload.c) while the allocator's lock is held. With the X server
# there, it is a crash: the crash handler reports it at once, with the faulting frame in its
# backtrace, and the signal ends the program. With the X server gone, it is a lost display:
# exit code 1, the cause on stderr and in the log, no crash report. The fault handler once
# jumped back into the window's making and looked for the lost server with calls that
# allocate: the program then waited for the allocator's lock for good, and a crash came late
# with the frame that raised it again in place of the faulting one.
#
# Usage: window_fault.sh <staged game folder> <the preloaded library>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
preload="$(realpath "${2:?preloaded library}")"

during_start="the connection to the X display was lost during the start; the start fails"

# Starts the copy's program on a new X server with the library preloaded and waits for its
# end (a hang is killed after 120 s); sets code. $1: "lost" to lose the server first.
run_with_fault() {
    local server_pid=""
    start_x_server
    [ "$1" = "lost" ] && server_pid="$xvfb"
    # No core file: the crash report is what is looked at.
    (ulimit -c 0 && cd "$game" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1 \
        LD_PRELOAD="$preload" WINDOW_FAULT_SERVER_PID="$server_pid" \
        "$KIRROW_HANG_GUARD" --log debug.txt 120 ./kirrow >"$game.stdout" 2>"$game.stderr") &
    pid=$!
    wait "$pid"
    code=$?
    signal_child KILL "$xvfb"
    wait "$xvfb" 2>/dev/null
}

prepare crash
run_with_fault up
report="$game/crash_report.txt"
if [ "$code" -eq 137 ]; then
    fail "the program hung after the fault; stderr: $(tail -n 5 "$game.stderr")"
elif [ "$code" -ne 139 ]; then
    fail "exit code $code, not the fault's SIGSEGV; stderr: $(tail -n 5 "$game.stderr")"
fi
grep -q -F "Kirrow crashed: SIGSEGV" "$report" 2>/dev/null || fail "no crash report: $(tail -n 5 "$game.stderr")"
# The faulting frame: the report comes from the fault, not from a signal raised again later.
grep -q -F "window_fault_preload_fault" "$report" 2>/dev/null ||
    fail "the report lacks the faulting frame: $(cat "$report" 2>/dev/null)"
! grep -q -F -- "$during_start" "$game.stderr" || fail "a crash with the X server there counted as a lost display"

prepare lost
run_with_fault lost
if [ "$code" -eq 137 ]; then
    fail "the program hung after the fault; stderr: $(tail -n 5 "$game.stderr")"
elif [ "$code" -ne 1 ]; then
    fail "exit code $code, not a failed start's 1; stderr: $(tail -n 5 "$game.stderr")"
fi
grep -q -F -- "$during_start" "$game.stderr" || fail "the cause is not on stderr: $(tail -n 5 "$game.stderr")"
grep -q -F -- "$during_start" "$game/debug.txt" || fail "the cause is not in the log"
[ ! -e "$game/crash_report.txt" ] || fail "a crash report was written: $(head -n 5 "$game/crash_report.txt")"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: a fault while the window was made, with the allocator's lock held: reported at once as a crash with" \
    "the X server there, and a failed start with it gone"
