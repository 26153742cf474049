#!/usr/bin/env bash
# An error while settings.xml can no longer be read, headless: the error box reads the
# settings, and that read fails and is logged as an error of its own, while the first box is
# being shown. The game goes on with the next line, and SIGTERM ends it with exit code 0,
# writing what a close writes. It once froze the core thread for good (the log's lock held
# while the box was shown, and the second error waiting for it): SIGTERM then ended it only
# through the watchdog, with nothing written.
#
# Usage: error_box_settings.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

unmatched="this_line_names_no_command 1 2"

settings_case() {  # name; the new settings.xml's bytes on standard input
    prepare "$1"
    local start="$game/Data/Scripts/start.txt"
    printf '%s\n' 'globalvar lantern_lit = 5' 'SystemLog "waiting for the settings to break"' 'wait 5000' \
        "$unmatched" 'SystemLog "the line after the error ran"' 'wait 600000' |
        cat - "$start" >"$start.new" && mv "$start.new" "$start"
    (cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
        "$KIRROW_HANG_GUARD" --log debug.txt 300 ./kirrow >"$game.stdout" 2>"$game.stderr") &
    pid=$!
    if ! wait_for_in_log "waiting for the settings to break"; then
        fail "the game did not get going; stderr: $(tail -n 20 "$game.stderr")"
        signal_child KILL "$pid"
        wait "$pid"
        return
    fi
    cat >"$game/settings.xml"
    wait_for_in_log "the line after the error ran" ||
        fail "the line after the error did not run; log: $(tail -n 20 "$game/debug.txt")"
    expect_in_order "$game/debug.txt" "waiting for the settings to break" "$unmatched" "the line after the error ran"
    time_marker "$work/$1.signal"
    signal_child TERM "$pid"
    wait "$pid"
    code=$?
    [ "$code" = "0" ] || fail "exit code $code after SIGTERM; stderr: $(tail -n 5 "$game.stderr")"
    ! grep -q -F "the engine had not closed" "$game.stderr" ||
        fail "the watchdog ended the game"
    grep -q -F "CloseEngine" "$game/debug.txt" || fail "the engine did not close"
    [ "$game/SaveData/global0.mcdat" -nt "$work/$1.signal" ] || fail "the global save was not written"
}

# Not through a pipe: the case would run in a subshell, and its failures would not count.
settings_case garbled_settings < <(printf '<Wendmark><Sett')
settings_case empty_settings < <(printf '')

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: an error whose box could not read the settings let the game go on, and SIGTERM closed it"
