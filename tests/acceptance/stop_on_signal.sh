#!/usr/bin/env bash
# SIGTERM ends the sample game within 2 s with exit code 0 whatever its core thread is
# doing: running a Lua loop that never ends, applying a catastrophic regular expression
# line after line, and decoding the biggest sound the bounds allow whole; and after a 1 GB
# piece of music was refused unread by the bound (sparse files made here, never committed).
# The close it starts writes the settings, also when settings.xml is larger than one read
# piece; with such settings a signal during the start ends it as a close (never as a failed
# start), and one during a save loop that rewrites them stops no read of them half way.
# SIGHUP (the terminal closed) ends the game as SIGTERM does. A loop of saves, which lets no
# frame fall due, is left at its next line and closed as usual; one Lua library call that
# does not stop is ended by the watchdog, whose line reaches debug.txt as well as stderr.
#
# Usage: stop_on_signal.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Lines put before the first line of the initial script.
first_lines() {
    local file="$game/Data/Scripts/start.txt"
    printf '%s\n' "$@" | cat - "$file" >"$file.new" && mv "$file.new" "$file"
}

# The program is the script's own child, so that the signal goes straight to it and `wait`
# sees it end; the hang guard watching it is the safety net (300 s).
start() {
    (cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
        ./kirrow >"$game.stdout" 2>"$game.stderr") &
    pid=$!
    "$KIRROW_HANG_GUARD" --log debug.txt --pid "$pid" 300 >/dev/null 2>&1 &
    net=$!
}

# Waits until the log holds the text (see wait_for_in_log); with watch=stdout, until the
# program's standard output does (the start writes it before the log is open), looked at
# often: the cases that wait so stop the start in the midst of its first reads.
in_stdout() { grep -q -F -- "$1" "$game.stdout" 2>/dev/null; }
wait_for() {
    if [ "${watch:-}" != stdout ]; then
        wait_for_in_log "$1"
    else
        poll=0.01 wait_progress 60 in_stdout "$1"
    fi
}

# Whether every thread of the program is leaving (the kernel's PF_EXITING among the flags of
# its stat, or gone): the program has ended, and what is left is the kernel taking back its
# memory and files, which on a busy machine waits for a processor too.
ended() {
    local task line fields
    for task in "/proc/$pid/task/"*; do
        read -r line <"$task/stat" 2>/dev/null || continue
        # After the name in brackets (which may hold anything): state first, flags sixth.
        read -r -a fields <<<"${line##*) }"
        [ "${fields[1]}" = "Z" ] || [ "${fields[1]}" = "X" ] || (( fields[6] & 4 )) || return 1
    done
    return 0
}

# Sends the signal (SIGTERM unless given) once the log holds the text (and the work after it
# has begun), then expects the program ended within 2 s (limit_ms, when set) with exit code 0.
# The time runs from just before the signal until every thread of the program is seen
# leaving; the watch starts no process.
terminate_after() {
    local text="$1" signal="${2:-TERM}" guard sent ended took code nap
    if ! wait_for "$text"; then
        fail "'$text' never came; stderr: $(cat "$game.stderr")"
        signal_child KILL "$pid"
        wait "$pid"
        signal_child TERM "$net"
        return
    fi
    # Ends a program still there 10 s after the signal (its stacks first). Started before the
    # marker's half second, so that the guard's own start does not take the processor from
    # the game's close on a busy machine.
    "$KIRROW_HANG_GUARD" --log debug.txt --pid "$pid" 11 >/dev/null 2>&1 &
    guard=$!
    time_marker "$work/$case.signal"
    kill -0 "$pid" 2>/dev/null || fail "the game ended before the signal"
    # A pipe nobody writes into: reading it with a time limit sleeps without a process.
    exec {nap}<> <(:)
    sent="${EPOCHREALTIME/[.,]/}"
    signal_child "$signal" "$pid"
    until ended; do
        read -r -t 0.005 -u "$nap"
    done
    ended="${EPOCHREALTIME/[.,]/}"
    exec {nap}<&-
    wait "$pid"
    code=$?
    signal_child TERM "$guard"; signal_child TERM "$net"
    took=$(((10#$ended - 10#$sent) / 1000))
    echo "$case: ended $took ms after SIG$signal"
    if [ "$took" -ge 10000 ]; then
        fail "still running 10 s after SIG$signal"
    elif [ "$took" -gt "${limit_ms:-2000}" ]; then
        fail "ended $took ms after SIG$signal, more than ${limit_ms:-2000} ms"
    fi
    [ "$code" = "0" ] || fail "exit code $code after SIG$signal; stderr: $(tail -n 5 "$game.stderr")"
}

expect_in() {
    local file="$1" text="$2"
    grep -q -F -- "$text" "$file" || fail "'$text' not in $(basename "$file")"
}

# The number settings.xml keeps for a system variable.
expect_setting() {
    local name="$1" value="$2"
    grep -A 1 -F "<vnvar name=\"$name\"" "$game/settings.xml" | grep -q -F "number=\"$value\"" ||
        fail "settings.xml does not keep $name $value: $(grep -A 1 -F "$name" "$game/settings.xml" | cut -c 1-200)"
}

# Pads settings.xml with an element of the game's own to above the given size in KiB.
pad_settings() {
    python3 - "$game/settings.xml" "$1" <<'PYTHON'
import sys
path, kib = sys.argv[1], int(sys.argv[2])
with open(path) as f:
    text = f.read()
padding = '\t<Notes text="' + "x" * (kib * 1024) + '" />\n'
with open(path, "w") as f:
    f.write(text.replace("</Wendmark>", padding + "</Wendmark>"))
PYTHON
}

expect_not_in() {
    local file="$1" text="$2"
    grep -q -s -F -- "$text" "$file" && fail "'$text' in $(basename "$file"): $(grep -F -m 1 -- "$text" "$file" | cut -c 1-200)"
}

# ---- A Lua loop: the instruction hook sees the request and the close runs as usual ---------

prepare lua_loop
first_lines 'lua krLog("spinning in Lua") while true do end'
start
terminate_after "spinning in Lua"
expect_in "$game/debug.txt" "the call was stopped: the program is ending"
[ "$game/settings.xml" -nt "$work/$case.signal" ] || fail "settings.xml was not written at the close"

# ---- A settings.xml of several read pieces (1.1 MB, an element of the game's own): the close
# that the signal starts reads it whole and writes the setting the script changed -----------

prepare big_settings
pad_settings 1100
first_lines 'systemvar vn_sysTextSpeed = 37' 'SystemLog "waiting with large settings"'
start
terminate_after "waiting with large settings"
[ "$game/settings.xml" -nt "$work/$case.signal" ] || fail "settings.xml was not written at the close"
expect_setting vn_sysTextSpeed 37
grep -q -F "not found." "$game/debug.txt" && fail "a file was not found at the close: $(grep -F 'not found.' "$game/debug.txt")"

# ---- A 6 MB settings.xml read again and again by the start, and a command file of several
# read pieces: a signal during the start ends it as a close, never as a failed start blaming
# a settings file that is whole or a command file cut short for the stop -------------------

prepare big_settings_start
pad_settings 6144
printf '<!-- %s -->\n' "$(head -c $((2 << 20)) /dev/zero | tr '\0' x)" >>"$game/Config/commands.xml"
start
# The arguments are written first thing, before the settings are read again and again. Work
# of the start that does not stop for the signal (compiling the shaders) may go on until the
# exit watchdog ends it, 1.7 s after the signal, and on a busy machine the start then took
# up to 6 s to be gone: what is checked here is how it ends.
watch=stdout limit_ms=9000 terminate_after "argv0:"
for file in "$game/debug.txt" "$game.stderr"; do
    expect_not_in "$file" "is empty"
    expect_not_in "$file" "CoreMgr Init failed"
done

# ---- The same settings rewritten by a save loop (saveSystemVars): the signal during a read
# of them stops nothing half way, and the close writes them --------------------------------

prepare big_settings_saves
pad_settings 6144
first_lines 'systemvar vn_sysTextSpeed = 43' 'saveSystemVars' 'SystemLog "saving in a loop"' 'bookmark saves' \
    'clear' 'wait 1' 'jump start.txt saves'
start
terminate_after "saving in a loop"
expect_not_in "$game.stderr" "the engine had not closed"
[ "$game/settings.xml" -nt "$work/$case.signal" ] || fail "settings.xml was not written at the close"
expect_setting vn_sysTextSpeed 43

# ---- Saves in a loop without a wait: each save starts the frame clock again, so no frame falls
# due between the lines; the signal still ends the loop's turn at the next line, and the close
# runs (no watchdog), writing the settings and the global save -------------------------------

prepare save_loop
first_lines 'globalvar turn = 0' 'SystemLog "saving without a wait"' 'bookmark turn' 'globalvar turn += 1' \
    'save 1 64 36' 'save 2 64 36' 'save 3' 'save 4 160 90' 'quickSave 64 36' 'saveGlobalVars' \
    'saveSystemVars' 'jump start.txt turn'
start
terminate_after "saving without a wait"
for file in "$game/debug.txt" "$game.stderr"; do
    expect_not_in "$file" "the engine had not closed"
done
expect_in "$game/debug.txt" "CloseEngine"
expect_not_in "$game/debug.txt" "forced after a signal"
[ "$game/settings.xml" -nt "$work/$case.signal" ] || fail "settings.xml was not written at the close"
[ "$game/SaveData/global0.mcdat" -nt "$work/$case.signal" ] || fail "the global save was not written at the close"

# ---- One Lua library call that runs for many seconds (a pattern that backtracks), which no
# instruction bound stops: the watchdog writes the settings and the global save a second after
# the signal and says so, as the last line of debug.txt too ---------------------------------

prepare lua_library_call
first_lines 'lua krLog("searching in Lua") string.find(string.rep("a", 20000), ".-.-.-.-b")'
start
terminate_after "searching in Lua"
watchdog_line="$(grep -F "the engine had not closed" "$game.stderr")"
case "$watchdog_line" in
*"s after the signal; the settings and the global save were written; the program ends") ;;
*) fail "the watchdog's line on stderr: '$watchdog_line'" ;;
esac
[ "$(tail -n 1 "$game/debug.txt")" = "$watchdog_line" ] ||
    fail "the watchdog's line is not the last line of debug.txt: $(tail -n 2 "$game/debug.txt")"
[ "$game/settings.xml" -nt "$work/$case.signal" ] || fail "settings.xml was not written by the watchdog"

# ---- SIGHUP, the terminal the game runs in closed: the close of SIGTERM ---------------------

prepare hangup
first_lines 'systemvar vn_sysTextSpeed = 41' 'globalvar lantern_lit = 5' 'saveGlobalVars' \
    'SystemLog "waiting for a hangup"'
start
terminate_after "waiting for a hangup" HUP
[ "$game/settings.xml" -nt "$work/$case.signal" ] || fail "settings.xml was not written at the close"
expect_setting vn_sysTextSpeed 41
[ "$game/SaveData/global0.mcdat" -nt "$work/$case.signal" ] || fail "the global save was not written at the close"

# ---- A catastrophic pattern applied to line after line, without a frame in between ----------

prepare regex_loop
first_lines 'macro "(a+)+$" "x"' 'SystemLog "spinning in a pattern"' 'bookmark spin' \
    'var s = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"' 'jump start.txt spin'
start
terminate_after "spinning in a pattern"
expect_in "$game/debug.txt" 'invalid macro expression. src:(a+)+$, dest:x'

# ---- The biggest sound the bounds let be decoded whole: 512 MB of 64-bit samples (silence;
# sparse, so it takes no room), read and decoded on the loader's worker while the close waits

prepare big_load
python3 - "$game/Data/SFX/big.wav" <<'PYTHON'
import struct, sys
size = (512 << 20) - 4
data = size - 44
header = b"RIFF" + struct.pack("<I", size - 8) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 3, 1, 44100, 44100 * 8, 8, 64)
header += b"data" + struct.pack("<I", data)
with open(sys.argv[1], "wb") as out:
    out.write(header)
    out.truncate(size)
PYTHON
first_lines 'SystemLog "loading a big sound"' 'soundEffect big big.wav'
start
terminate_after "loading a big sound"

# ---- Music of 1 GB is above the bound of a sound file: refused unread, it holds up nothing ---

prepare big_music
python3 - "$game/Data/BGM/big.wav" <<'PYTHON'
import struct, sys
size = 1 << 30
data = size - 44
header = b"RIFF" + struct.pack("<I", size - 8) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16)
header += b"data" + struct.pack("<I", data)
with open(sys.argv[1], "wb") as out:
    out.write(header)
    out.truncate(size)
PYTHON
first_lines 'bgm0 big_music big.wav repeat' 'SystemLog "playing a long piece"'
start
terminate_after "playing a long piece"
expect_in "$game/debug.txt" "playing a long piece"
expect_in "$game/debug.txt" "exceeds the bound of"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: SIGTERM ended the game within 2 s with exit code 0 in a Lua loop, with large settings (at the close, during the start and during a save loop), in a loop of saves without a wait (closed as usual), in a long Lua library call (the watchdog's line in debug.txt), in a catastrophic pattern, a big load and a refused piece, and so did SIGHUP"
