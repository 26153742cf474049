#!/usr/bin/env bash
# The program has no options of its own: whatever the arguments, the game starts, and each
# argument is written to standard output as "argv", its index, ": " and the argument.
#
# Usage: arguments.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Starts the copy headless with the arguments given, waits for the engine to be up, ends it
# with SIGTERM and checks the exit code and the argument lines.
run_with() {
    local args=("$@") i code
    (cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
        "$KIRROW_HANG_GUARD" --log debug.txt 300 ./kirrow "${args[@]}" >"$game.stdout" 2>"$game.stderr") &
    pid=$!
    wait_for_in_log "reached end of constructor" ||
        fail "the game did not start; stderr: $(cat "$game.stderr")"
    signal_child TERM "$pid"
    wait "$pid"
    code=$?
    [ "$code" = "0" ] || fail "exit code $code; stderr: $(tail -n 5 "$game.stderr")"
    grep -q -x -F "argv0: ./kirrow" "$game.stdout" || fail "no 'argv0: ./kirrow' line: $(cat "$game.stdout")"
    for i in "${!args[@]}"; do
        grep -q -x -F -- "argv$((i + 1)): ${args[$i]}" "$game.stdout" ||
            fail "no 'argv$((i + 1)): ${args[$i]}' line: $(cat "$game.stdout")"
    done
}

# case name, then the arguments
while IFS='|' read -r name words; do
    prepare "$name"
    read -r -a args <<<"$words"
    run_with "${args[@]}"
done <<'CASES'
help|--help
short_help|-h
version|--version
unknown_option|--bogus
several|--help -x plain word
CASES

if [ "$failures" -ne 0 ]; then
    exit 1
fi
