# Sourced by the sessions that run inside xvfb-run, after `set -uo pipefail` with the game
# folder as $game and the output folder as $out: starts the game in its folder under a time
# limit of $1 seconds and waits up to 120 s for its window. Sets log, pid and window, gives the
# window the focus and puts the pointer at (640, 600), away from the buttons; without a window
# it records "no window" as the outcome and ends the session. The functions below take the
# game from its title into the story and out of it again, as a player would.
log="$game/debug.txt"
cd "$game"
env -u SDL_VIDEODRIVER LIBGL_ALWAYS_SOFTWARE=1 timeout -s KILL "$1" ./kirrow >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!
# Searched anew each pass: a search dies of an X error when a window goes away while it
# looks (SDL makes and drops helper windows at start).
window=""
until=$((SECONDS + 120))
while [ -z "$window" ] && [ "$SECONDS" -lt "$until" ] && kill -0 "$pid" 2>/dev/null; do
    window="$(xdotool search --name '^Demo' 2>/dev/null | head -n 1)"
    [ -n "$window" ] || sleep 0.1
done
if [ -z "$window" ]; then
    echo "no window" >"$out/outcome.txt"
    kill -KILL "$pid" 2>/dev/null
    exit 0
fi
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool mousemove --window "$window" 640 600

# The title's and the yes/no box's buttons, by the height of their centres in the window.
title_start_y=358
title_quit_y=518
dialog_yes_y=348

# A click at (640, y), the pointer then back at (640, 600). The button is held for a moment:
# a button sees the press and the release in frames of their own, and a busy machine draws
# few of them.
press_at() {
    xdotool mousemove --window "$window" 640 "$1"
    sleep 0.4
    xdotool mousedown --window "$window" 1
    sleep 0.15
    xdotool mouseup --window "$window" 1
    sleep 0.1
    xdotool mousemove --window "$window" 640 600
}

# A click, then the wait for what it reached. The log is written in batches by a thread of its
# own: this waits until the log has not grown for 0.3 s (at most 3 s), so that a stop the click
# reached is seen before the next click could pass it. A timed wait of the story (the stranger
# comes in for 600 ms) keeps the log quiet too: while one that began after the last one ended
# is still running, this waits for its end (at most 3 s) and for a quiet log again.
last_line_with() {
    local n
    n="$(grep -n -F -- "$1" "$log" 2>/dev/null | tail -n 1 | cut -d: -f1)"
    echo "${n:-0}"
}
timed_wait_open() {
    [ "$(last_line_with "parser wait event. _ParserState:WAIT_TIME")" -gt "$(last_line_with "WAIT TIME COMPLETE")" ]
}
quiet_log() {
    local size=-1 until=$((SECONDS + 3))
    while [ "$(stat -c %s "$log" 2>/dev/null || echo 0)" != "$size" ] && [ "$SECONDS" -lt "$until" ]; do
        size="$(stat -c %s "$log" 2>/dev/null || echo 0)"
        sleep 0.3
    done
}
click_and_settle() {
    local until
    xdotool click --window "$window" 1
    quiet_log
    timed_wait_open || return 0
    until=$((SECONDS + 3))
    while timed_wait_open && [ "$SECONDS" -lt "$until" ]; do
        sleep 0.1
    done
    quiet_log
}

# Whether the log holds the whole line at least n times (1 when not given).
logged_times() { [ "$(grep -c -x -F -- "$1" "$log" 2>/dev/null)" -ge "${2:-1}" ]; }

# Waits (at most 120 s) until the log holds the whole line n times.
wait_logged() {
    local until=$((SECONDS + 120))
    until logged_times "$1" "${2:-1}"; do
        [ "$SECONDS" -lt "$until" ] && kill -0 "$pid" 2>/dev/null || { logged_times "$1" "${2:-1}"; return; }
        sleep 0.1
    done
}

# Presses a button at the title or in the yes/no box until the log holds the line n times:
# with "click" a click at the height given, else the key given (at most 3 tries, 20 s each).
press_until() {
    local way="$1" y="$2" key="$3" text="$4" n="${5:-1}" try until
    for try in 1 2 3; do
        if [ "$way" = "click" ]; then press_at "$y"; else xdotool key --window "$window" "$key"; fi
        until=$((SECONDS + 20))
        while [ "$SECONDS" -lt "$until" ]; do
            logged_times "$text" "$n" && return 0
            # A game that has ended may have logged the line before it did.
            kill -0 "$pid" 2>/dev/null || { logged_times "$text" "$n"; return; }
            sleep 0.1
        done
    done
    return 1
}

# Starts the story from the title shown for the n-th time: "click" clicks "Start", any other
# way presses that key (Return or space).
start_story() {
    local way="$1" n="${2:-1}"
    wait_logged "Title screen" "$n" && press_until "$way" "$title_start_y" "$way" "Title: start" "$n"
}

# Quits from the title shown for the n-th time, through the yes/no box: "click" clicks
# "Quit" and "Yes", any other way presses Q and Y.
quit_game() {
    local way="$1" n="${2:-1}"
    wait_logged "Title screen" "$n" && press_until "$way" "$title_quit_y" q "Dialog: Quit the game?" &&
        press_until "$way" "$dialog_yes_y" y "[ExecuteEndGame] APPLICATION MODE) endGame."
}

# Closes the game as the window manager does (SIGTERM: the settings are written) and records
# its exit code.
close_game() {
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    echo "$?" >"$out/exitcode.txt"
}

# The end of a session: waits (at most 120 s) for the game to end, by a quit or a close asked
# for before, then closes it as close_game does.
end_session() {
    local until=$((SECONDS + 120))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$until" ]; do
        sleep 0.2
    done
    close_game
}
