# Sourced by the sessions that run inside xvfb-run, after `set -uo pipefail` with the game
# folder as $game and the output folder as $out: starts the game in its folder under a time
# limit of $1 seconds and waits for its window. Sets log, pid and window, gives the window the
# focus and puts the pointer at (640, 600), away from the buttons; without a window it records
# "no window" as the outcome and ends the session. The functions below take the game from its
# title into the story and out of it again, as a player would.
#
# A wait for the game is counted in the game's progress, not in time: a busy machine plays the
# game several times slower, and a wait that would run out then says nothing about the game.
# It gives up once the game has used a given time of the processor without getting there (it
# ran on and went elsewhere), or once its log has not grown for a minute (it stands still). The
# time limit of the session is only the safety net for a game that hangs.
log="$game/debug.txt"
cd "$game"
env -u SDL_VIDEODRIVER LIBGL_ALWAYS_SOFTWARE=1 timeout -s KILL "$1" ./kirrow >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!

# The game's process: the child of timeout.
game_pid=""
for _ in $(seq 1 100); do
    read -r game_pid <"/proc/$pid/task/$pid/children" 2>/dev/null
    [ -n "$game_pid" ] && break
    sleep 0.05
done

# Sets ticks to the processor time the game has used (both kinds, all its threads), in
# hundredths of a second; keeps the last value once it has ended.
ticks=0
game_ticks() {
    local stat
    # The name between the brackets has no space: the fields are split as they stand.
    read -r -a stat <"/proc/${game_pid:-0}/stat" 2>/dev/null && ticks=$((stat[13] + stat[14]))
}

# Runs the command given after the budget until it succeeds: at most until the game has used
# the budget (seconds of the processor) since the wait began, or until the game's log has
# stayed the same size for 60 s, or the game has ended (the command then has a last try).
wait_progress() {
    local budget=$(($1 * 100)) from size=-1 now_size changed=$SECONDS
    shift
    game_ticks
    from=$ticks
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || { "$@"; return; }
        game_ticks
        [ $((ticks - from)) -lt "$budget" ] || return 1
        now_size="$(stat -c %s "$log" 2>/dev/null || echo 0)"
        [ "$now_size" = "$size" ] || { size="$now_size"; changed=$SECONDS; }
        [ $((SECONDS - changed)) -lt 60 ] || return 1
        sleep 0.1
    done
}

# Whether the game has had time to answer what was done $1 s (wall clock) ago, when it had
# used $2 ticks: at least 4 s have passed and it has used half a second of the processor since
# (a key or a click is taken within a few frames), or 30 s have passed and it has not even
# used that (it sat idle, so the processor was there for it).
had_time_to_answer() {
    game_ticks
    [ $((SECONDS - $1)) -ge 4 ] && { [ $((ticks - $2)) -ge 50 ] || [ $((SECONDS - $1)) -ge 30 ]; }
}

# Searched anew each pass: a search dies of an X error when a window goes away while it
# looks (SDL makes and drops helper windows at start).
window=""
find_window() {
    window="$(xdotool search --name '^Demo' 2>/dev/null | head -n 1)"
    [ -n "$window" ]
}
wait_progress 120 find_window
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

# Sets main_ticks to the processor time the game's main thread (the one that runs its frames)
# has used, in hundredths of a second, and main_waits to the times it has waited (it waits
# at least once a frame, for the next one or for the drawing threads).
main_ticks=0
main_waits=0
game_main_progress() {
    local stat line
    read -r -a stat <"/proc/${game_pid:-0}/task/${game_pid:-0}/stat" 2>/dev/null &&
        main_ticks=$((stat[13] + stat[14]))
    while read -r line; do
        case "$line" in voluntary_ctxt_switches:*) main_waits="${line##*:}" ;; esac
    done <"/proc/${game_pid:-0}/task/${game_pid:-0}/status" 2>/dev/null
    main_waits=$((main_waits + 0))
}

# Waits until the game has gone on for a few frames since this was called: its main thread
# has waited 10 times or used a twentieth of a second of the processor, which an idle game
# does in a tenth of a second and a busy machine lets it do later; or 10 s have passed (the
# game is gone or stands still, and the step after this finds out).
let_frames_pass() {
    local since=$SECONDS ticks_from waits_from
    game_main_progress
    ticks_from=$main_ticks
    waits_from=$main_waits
    while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - since)) -lt 10 ]; do
        sleep 0.05
        game_main_progress
        [ $((main_waits - waits_from)) -ge 10 ] || [ $((main_ticks - ticks_from)) -ge 5 ] && return 0
    done
}

# A click on the button at (x, y). A button takes a press only once a frame has seen the
# pointer over it, so the pointer goes there first and the frames go on; and it takes the
# release where the pointer is in the frame that sees the release, so the pointer stays on
# the button: pointer_home takes it back to (640, 600) once the click has been answered.
press_xy() {
    xdotool mousemove --window "$window" "$1" "$2"
    let_frames_pass
    xdotool mousedown --window "$window" 1
    xdotool mouseup --window "$window" 1
}
press_at() { press_xy 640 "$1"; }
pointer_home() { xdotool mousemove --window "$window" 640 600 2>/dev/null; }
# A click at (x, y) with the button given (1 when not) that leaves the pointer at home: the
# frames go on before the pointer leaves, so that they see the release where it was made.
click_xy() {
    xdotool mousemove --window "$window" "$1" "$2"
    let_frames_pass
    xdotool mousedown --window "$window" "${3:-1}"
    xdotool mouseup --window "$window" "${3:-1}"
    let_frames_pass
    pointer_home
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

# Clicks once more unless a line of the log begins with the text n times already, and says
# whether it does after the click has settled: for wait_progress, which repeats it.
continued_to() {
    [ "$(grep -c -E "^$1" "$log" 2>/dev/null)" -ge "$2" ] ||
        { click_and_settle; [ "$(grep -c -E "^$1" "$log" 2>/dev/null)" -ge "$2" ]; }
}

# Whether the log holds the whole line at least n times (1 when not given).
logged_times() { [ "$(grep -c -x -F -- "$1" "$log" 2>/dev/null)" -ge "${2:-1}" ]; }

# Waits (for 60 s of the game's processor time at most) until the log holds the whole line n
# times.
wait_logged() { wait_progress 60 logged_times "$1" "${2:-1}"; }

# Runs the command given after the text and the count until the log holds the whole line n
# times (at most 5 tries, each given the time to be answered).
act_until() {
    local text="$1" n="$2" try since from
    shift 2
    for try in 1 2 3 4 5; do
        "$@"
        since=$SECONDS
        game_ticks
        from=$ticks
        until had_time_to_answer "$since" "$from"; do
            logged_times "$text" "$n" && return 0
            # A game that has ended may have logged the line before it did.
            kill -0 "$pid" 2>/dev/null || { logged_times "$text" "$n"; return; }
            sleep 0.1
        done
    done
    logged_times "$text" "$n"
}

# Clicks the button at (x, y) until the log holds the whole line n times (see act_until), then
# takes the pointer home.
click_button_until() {
    act_until "$3" "${4:-1}" press_xy "$1" "$2"
    local answered=$?
    pointer_home
    return "$answered"
}

# Presses a button at the title or in the yes/no box until the log holds the line n times:
# with "click" a click at the height given, else the key given.
press_until() {
    local way="$1" y="$2" key="$3" text="$4" n="${5:-1}"
    if [ "$way" = "click" ]; then
        click_button_until 640 "$y" "$text" "$n"
    else
        act_until "$text" "$n" xdotool key --window "$window" "$key"
    fi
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

# The end of a session: waits (for 60 s of the game's processor time at most) for the game to
# end, by a quit or a close asked for before, then closes it as close_game does.
game_ended() { ! kill -0 "$pid" 2>/dev/null; }
end_session() {
    wait_progress 60 game_ended
    close_game
}
