#!/usr/bin/env bash
# The sample game under a file-size limit (ulimit -f), headless: a story that logs more than
# the limit, saves a slot and ends the game must end as it does without the limit (exit code
# 0), and what it writes within the limit must be there whole: settings.xml and the global
# save as the run without the limit leaves them, the slot of the save, and the start of the
# log within the limit. A file past the limit is refused whole: no part of it, no temporary
# file is left; the log file, once refused, takes no more lines, without a report.
#
# Usage: file_size_limit.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# In 1024-byte blocks, as ulimit -f counts.
limit_blocks=32
limit_bytes=$((limit_blocks * 1024))

# The story's first lines: 400 lines of 200 characters for the log (80 kB, well past the
# limit), a save of slot 1, and the end of the game.
story() {
    local file="$game/Data/Scripts/start.txt" i
    {
        for ((i = 0; i < 400; i++)); do
            printf 'SystemLog "filler line %03d %s"\n' "$i" "$(printf '%0.s.' {1..180})"
        done
        printf 'save 1\nSystemLog "saved slot 1"\nendGame\n'
        cat "$file"
    } >"$file.new" && mv "$file.new" "$file"
}

# Runs the game headless with the given ulimit -f ("unlimited" or a count of blocks); sets code.
# Its output goes through pipes, which the limit does not cut, to files written from here.
run() {
    local out err
    rm -f "$work/stdout.fifo" "$work/stderr.fifo"
    mkfifo "$work/stdout.fifo" "$work/stderr.fifo"
    cat "$work/stdout.fifo" >"$game.stdout" &
    out=$!
    cat "$work/stderr.fifo" >"$game.stderr" &
    err=$!
    (ulimit -f "$1" && cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= \
        LIBGL_ALWAYS_SOFTWARE=1 "$KIRROW_HANG_GUARD" --log debug.txt 240 ./kirrow) >"$work/stdout.fifo" 2>"$work/stderr.fifo"
    code=$?
    wait "$out" "$err"
}

# ---- Without a limit: what the run writes --------------------------------------------------
prepare unlimited
story
run unlimited
free_code="$code"
free="$game"
[ "$free_code" = "0" ] || fail "exit code $free_code without a limit; stderr: $(tail -n 20 "$game.stderr")"
grep -q -F "saved slot 1" "$free/debug.txt" || fail "the story did not save"
log_size="$(stat -c %s "$free/debug.txt")"
[ "$log_size" -gt "$limit_bytes" ] || fail "the log holds $log_size bytes, not more than the limit of $limit_bytes"

# ---- Under the limit -----------------------------------------------------------------------
prepare limited
story
run "$limit_blocks"
[ "$code" = "$free_code" ] || fail "exit code $code under the limit, $free_code without; stderr: $(tail -n 20 "$game.stderr")"

# The files within the limit, whole.
cmp -s "$game/settings.xml" "$free/settings.xml" || fail "settings.xml differs from the run without the limit"
cmp -s "$game/SaveData/global0.mcdat" "$free/SaveData/global0.mcdat" ||
    fail "the global save differs from the run without the limit"
slot_size="$(stat -c %s "$game/SaveData/saveslot1.mcdat" 2>/dev/null)"
[ -n "$slot_size" ] && [ "$slot_size" = "$(stat -c %s "$free/SaveData/saveslot1.mcdat")" ] ||
    fail "slot 1 holds '${slot_size:-nothing}' bytes, $(stat -c %s "$free/SaveData/saveslot1.mcdat") without the limit"

# The log: its start, within the limit; once refused, the file takes no more lines.
size="$(stat -c %s "$game/debug.txt" 2>/dev/null || echo 0)"
[ "$size" -gt 0 ] && [ "$size" -le "$limit_bytes" ] || fail "the log holds $size bytes, limit $limit_bytes"
expect_in_order "$game/debug.txt" "extern compiled:" "filler line 000"

# No temporary file of a write stays.
leftovers="$(find "$game" -name '.krw-write-*')"
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: under a file-size limit the game ended as without it, and the files within the limit were written whole"
