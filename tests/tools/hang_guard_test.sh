#!/usr/bin/env bash
# The hang guard (tools/hang_guard.py): a program still running at its bound leaves every
# thread's stack of it and of the processes below it, and its log's last 50 lines, before
# it and they are killed; a program that ends in time ends as without the guard (its exit
# code, its signal, the signals sent to the guard passed on to it).
set -uo pipefail
guard="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/hang_guard.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL ($case): $*" >&2
    failures=$((failures + 1))
}

# A program that sleeps for ever in two threads, with a child that sleeps too; it writes
# its number and its child's to $work/pids, and its log is $work/debug.txt (60 lines).
seq 1 60 | sed 's/^/log line /' >"$work/debug.txt"
sleeper=(python3 -c '
import os, subprocess, threading, time
child = subprocess.Popen(["sleep", "1000000"])
with open("pids", "w") as f:
    f.write(f"{os.getpid()} {child.pid}\n")
threading.Thread(target=time.sleep, args=(1e6,), daemon=True).start()
time.sleep(1e6)')

# Whether the process has ended: not there, or a zombie nobody has taken back yet.
gone() {
    local line fields try
    for try in $(seq 1 50); do
        read -r line 2>/dev/null <"/proc/$1/stat" || return 0
        read -r -a fields <<<"${line##*) }"
        [ "${fields[0]}" = "Z" ] && return 0
        sleep 0.1
    done
    return 1
}
expect_in() {
    grep -q -F -- "$2" "$1" || fail "'$2' not in the report: $(cat "$1")"
}
# The report of a sleeper killed at its bound (the seconds given): both processes' stacks (the
# program's alone with "only" given), its main thread's state and CPUs, the program's two threads, the log's last 50 lines (not
# the 10th), and both processes gone.
expect_evidence() {
    local report="$1" bound="$2" program child
    if ! read -r program child 2>/dev/null <"$work/pids"; then
        fail "the program had not started at its bound: $(cat "$report")"
        return
    fi
    expect_in "$report" "still running after $bound s"
    expect_in "$report" "---- stacks of $program (python3)"
    grep -q -E "^  $program python3: state . wait .* last CPU [0-9]+ CPUs [0-9]" "$report" ||
        fail "no line of the program's main thread with its CPUs: $(cat "$report")"
    if [ "${3:-}" = "only" ]; then
        ! grep -q -F -- "---- stacks of $child" "$report" || fail "stacks of $child, not asked for"
    else
        expect_in "$report" "---- stacks of $child (sleep)"
    fi
    expect_in "$report" "Thread 1 ("
    expect_in "$report" "Thread 2 ("
    grep -q -E '^#[0-9]+ +0x[0-9a-f]+ in .*nanosleep' "$report" || fail "no sleep in the stacks: $(cat "$report")"
    expect_in "$report" "---- the last 50 lines of $work/debug.txt ----"
    expect_in "$report" "log line 11"
    expect_in "$report" "log line 60"
    ! grep -q -x -F "log line 10" "$report" || fail "more than 50 lines of the log"
    expect_in "$report" "==== hang_guard: killed "
    for pid in "$program" "$child"; do
        gone "$pid" || fail "process $pid still there"
    done
}

# Waits until the sleeper has written its numbers (it has started; a busy machine starts it
# late).
sleeper_started() {
    for try in $(seq 1 1200); do
        [ -s "$work/pids" ] && return 0
        sleep 0.1
    done
    return 1
}

# ---- A program past its bound: exit code 137, the report into the file KIRROW_HANG_REPORT
# names, the program's stderr its own. Its bound, 20 s, leaves it the time to start on a busy
# machine ---------------------------------------------------------------------------------------

case=bound
rm -f "$work/pids"
(cd "$work" && KIRROW_HANG_REPORT="$work/$case.report" "$guard" --log debug.txt 20 "${sleeper[@]}" 2>"$work/$case.stderr")
code=$?
[ "$code" = "137" ] || fail "exit code $code, expected 137"
expect_evidence "$work/$case.report" 20
[ ! -s "$work/$case.stderr" ] || fail "the report went to stderr: $(cat "$work/$case.stderr")"

# ---- A program watched (--pid) that is not the guard's child, once it has started: the report
# on stderr; a relative log is taken in the program's working folder ---------------------------

case=watch
rm -f "$work/pids"
(cd "$work" && exec "${sleeper[@]}") &
program=$!
sleeper_started
(cd / && "$guard" --log debug.txt --pid "$program" 2 2>"$work/$case.report")
wait "$program"
code=$?
[ "$code" = "137" ] || fail "the program's exit code $code, expected 137 (killed)"
expect_evidence "$work/$case.report" 2

# ---- A script that watches itself, as the acceptance scripts do under ctest's limit: the
# stacks of the programs named (not of the guard, nor of the shell), then the script ends by
# SIGTERM and runs its exit trap --------------------------------------------------------------

case=watch_script
rm -f "$work/pids"
cat >"$work/watched.sh" <<'SCRIPT'
trap 'echo exit trap ran >&2' EXIT
guard="$1"
shift
"$@" &
program=$!
for try in $(seq 1 1200); do
    [ -s pids ] && break
    sleep 0.1
done
"$guard" --only python3 --log debug.txt --term-watched --pid $$ 2 &
wait "$program"
SCRIPT
(cd "$work" && exec bash watched.sh "$guard" "${sleeper[@]}" 2>"$work/$case.report")
code=$?
[ "$code" = "143" ] || fail "the script's exit code $code, expected 143"
expect_evidence "$work/$case.report" 2 only
expect_in "$work/$case.report" "exit trap ran"
! grep -q -E -- "---- stacks of [0-9]+ \((bash|hang_guard)" "$work/$case.report" ||
    fail "stacks of the script or the guard: $(grep -E -- "---- stacks of" "$work/$case.report")"

# ---- Programs that end within their bound: as without the guard ------------------------------

# Exit code, then how the program ends, then the signal the script sends to the guard.
while IFS='|' read -r want program signal; do
    case="ends_$want"
    rm -f "$work/started"
    "$guard" 60 sh -c "trap 'exit 7' USR1; touch '$work/started'; $program" 2>"$work/$case.report" &
    pid=$!
    if [ "$signal" != "-" ]; then
        # Sent once the program runs: the guard passes signals on from then.
        for try in $(seq 1 600); do
            [ -e "$work/started" ] && break
            sleep 0.1
        done
        kill "-$signal" "$pid"
    fi
    wait "$pid"
    code=$?
    [ "$code" = "$want" ] || fail "exit code $code, expected $want"
    [ ! -s "$work/$case.report" ] || fail "a report: $(cat "$work/$case.report")"
done <<'CASES'
0|true|-
3|exit 3|-
143|kill -TERM $$|-
143|sleep 30|TERM
129|sleep 30|HUP
7|sleep 30 & wait|USR1
CASES

# The guard killed (SIGKILL, which it cannot pass on): the program goes with it.
case=guard_killed
rm -f "$work/pids"
(cd "$work" && exec "$guard" 60 "${sleeper[@]}") &
pid=$!
for try in $(seq 1 600); do
    [ -s "$work/pids" ] && break
    sleep 0.1
done
kill -KILL "$pid"
wait "$pid" 2>/dev/null
read -r program child <"$work/pids"
gone "$program" || fail "the program $program outlived its guard"
# Its own child is left to the ones who ran it (as without the guard).
kill -KILL "$child" 2>/dev/null

# A watched program that ends in time: the guard ends with it, leaving it as it was.
case=watch_ends
sh -c 'sleep 1; exit 5' &
program=$!
"$guard" --pid "$program" 60 2>"$work/$case.report"
wait "$program"
code=$?
[ "$code" = "5" ] || fail "the program's exit code $code, expected 5"
[ ! -s "$work/$case.report" ] || fail "a report: $(cat "$work/$case.report")"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the guard left the stacks and the log's tail of programs past their bound and killed them, and let those in time end as they did"
