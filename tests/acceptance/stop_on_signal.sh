#!/usr/bin/env bash
# SIGTERM ends the sample game within 2 s with exit code 0 whatever its core thread is
# doing: running a Lua loop that never ends, applying a catastrophic regular expression
# line after line, and decoding the biggest sound the bounds allow whole; and while a 1 GB
# piece of music plays as a stream (sparse files made here, never committed).
#
# Usage: stop_on_signal.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Lines put before the first line of the initial script.
first_lines() {
    local file="$game/Data/Scripts/start.txt"
    printf '%s\n' "$@" | cat - "$file" >"$file.new" && mv "$file.new" "$file"
}

start() { start_headless 300; }

# Waits (at most 120 s) until the log holds the text.
wait_for() { wait_for_in_log "$1" 120 0.05; }

# Sends SIGTERM once the log holds the text (and the work after it has begun), then expects
# the program gone within 2 s with exit code 0.
terminate_after() {
    local text="$1"
    if ! wait_for "$text"; then
        fail "'$text' never came; stderr: $(cat "$game.stderr")"
        pkill -KILL -P "$pid" 2>/dev/null
        wait "$pid"
        return
    fi
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "the game ended before the signal"
    touch "$work/$case.signal"
    kill -TERM "$pid"
    local sent
    sent=$(date +%s%N)
    while kill -0 "$pid" 2>/dev/null && [ $(($(date +%s%N) - sent)) -lt 10000000000 ]; do
        sleep 0.01
    done
    local took=$((($(date +%s%N) - sent) / 1000000))
    echo "$case: ended $took ms after SIGTERM"
    if kill -0 "$pid" 2>/dev/null; then
        fail "still running 10 s after SIGTERM"
        pkill -KILL -P "$pid" 2>/dev/null
    elif [ "$took" -gt 2000 ]; then
        fail "ended $took ms after SIGTERM, more than 2 s"
    fi
    wait "$pid"
    code=$?
    [ "$code" = "0" ] || fail "exit code $code after SIGTERM; stderr: $(tail -n 5 "$game.stderr")"
}

expect_in() {
    local file="$1" text="$2"
    grep -q -F -- "$text" "$file" || fail "'$text' not in $(basename "$file")"
}

# ---- A Lua loop: the instruction hook sees the request and the close runs as usual ---------

prepare lua_loop
first_lines 'lua krLog("spinning in Lua") while true do end'
start
terminate_after "spinning in Lua"
expect_in "$game/debug.txt" "the call was stopped: the program is ending"
[ "$game/settings.xml" -nt "$work/$case.signal" ] || fail "settings.xml was not written at the close"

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

# ---- Music of 1 GB plays as a stream: it is never loaded whole and holds up nothing ---------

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

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: SIGTERM ended the game within 2 s with exit code 0 in a Lua loop, a catastrophic pattern, a big load and a streamed piece"
