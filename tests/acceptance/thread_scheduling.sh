#!/usr/bin/env bash
# The sample game started on one CPU (taskset) keeps every thread on that CPU and at the
# process's priority: no library moves one of them elsewhere or lowers it (seen by strace:
# every sched_setaffinity and setpriority that succeeded). The software GL driver once
# pinned the core thread to every CPU of the machine in turn while the window was made, and
# put its shader-cache worker on all of them at the lowest priority (nice 19), which the
# core thread then waited for: on a busy machine the start stood still for minutes. The game
# here quits at the first line of its script (endGame), once the window, the shaders and the
# script are made, so it ends by itself. (A failed start would stop at its failed check:
# under a tracer the program breaks there as for a debugger.)
#
# Usage: thread_scheduling.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The first CPU of those this script may run on.
cpus="$(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status)"
cpu="${cpus%%[-,]*}"

prepare one_cpu
sed -i '1i endGame' "$game/Data/Scripts/start.txt"
trace="$work/$case.strace"
(cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
    strace -f --seccomp-bpf -qq -e trace=sched_setaffinity,setpriority -e signal=none -o "$trace" \
    taskset -c "$cpu" "$KIRROW_HANG_GUARD" --log debug.txt 300 ./kirrow >"$game.stdout" 2>"$game.stderr")
code=$?
[ "$code" = "0" ] || fail "exit code $code, expected 0; stderr: $(tail -n 5 "$game.stderr")"
grep -q -F "$own_quit" "$game/debug.txt" || fail "the game did not quit by its script"
grep -q -F "sched_setaffinity(" "$trace" || fail "strace saw no sched_setaffinity: $(head -n 5 "$trace")"
# The calls that succeeded and put a thread on a CPU other than the one given ("[0]",
# "[0 1 2 3]").
moved="$(awk -v cpu="$cpu" '/sched_setaffinity\(/ && / = 0$/ {
        list = $0
        sub(/^[^[]*\[/, "", list)
        sub(/\].*$/, "", list)
        count = split(list, cpus, " ")
        for (i = 1; i <= count; i++)
            if (cpus[i] != cpu) { print; break }
    }' "$trace")"
[ -z "$moved" ] || fail "threads were put on CPUs other than $cpu: $(head -n 5 <<<"$moved")"
# The calls that succeeded and lowered a thread below the priority the game was started with
# (nice 0 here).
lowered="$(awk '/setpriority\(/ && / = 0$/ { value = $0; sub(/^.*, */, "", value); sub(/\).*$/, "", value)
        if (value + 0 > 0) print }' "$trace")"
[ -z "$lowered" ] || fail "threads were lowered below the game's priority: $(head -n 5 <<<"$lowered")"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: every thread of the game started on CPU $cpu stayed on it, at the game's priority"
