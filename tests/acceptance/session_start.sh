# Sourced by the sessions that run on an X server of their own (on_x_server), after `set -uo pipefail` with the game
# folder as $game and the output folder as $out: starts the game in its folder under a time
# limit of $1 seconds and waits for its window. Sets log, pid and window, gives the window the
# focus and puts the pointer at (640, 600), away from the buttons; without a window it records
# "no window" as the outcome and ends the session. The functions below take the game from its
# title into the story and out of it again, as a player would. Every wait for the game is
# counted in its progress (progress.sh, beside this file), and an input is repeated only once
# the game has had the time to answer the last one, however slowly a busy machine plays it.
source "$(dirname "${BASH_SOURCE[0]}")/progress.sh"
log="$game/debug.txt"
cd "$game"
env -u SDL_VIDEODRIVER LIBGL_ALWAYS_SOFTWARE=1 "$KIRROW_HANG_GUARD" --log debug.txt "$1" ./kirrow >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!

follow_game

# Whether the game has had time to answer what was done when mark_action was last called:
# it has gone on for 40 frames since (its main thread has waited 40 times or used a fifth of
# a second of the processor; a key or a click is taken within a few frames, and what it opens
# fades in within a few more), and at least 4 s have passed, a player's pace.
mark_action() {
    action_at=$SECONDS
    game_main_progress
    action_waits=$main_waits
    action_ticks=$main_ticks
}
had_time_to_answer() {
    [ $((SECONDS - action_at)) -ge 4 ] || return 1
    game_main_progress
    [ $((main_waits - action_waits)) -ge 40 ] || [ $((main_ticks - action_ticks)) -ge 20 ]
}
# Lets the game answer what was just done.
let_answer() {
    mark_action
    until had_time_to_answer; do
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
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
    signal_child KILL "$pid"
    exit 0
fi
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool mousemove --window "$window" 640 600

# The title's and the yes/no box's buttons, by the height of their centres in the window.
title_start_y=358
title_quit_y=518
dialog_yes_y=348

# A click on the button at (x, y), with the mouse button given (1 when not). A button takes a
# press only once a frame has seen the pointer over it: a press that lands in the frame the
# pointer arrives in is lost. So the pointer goes there from a place no button holds, and
# the press is made only once the button has noted the pointer's arrival (log_hovers); a
# button that has not (it is not there yet, or not taking input) gets no press, and the
# answer is 1. The button takes the release where the pointer was when the release came; the
# pointer stays all the same, and pointer_home takes it back to (640, 600) once the click has
# been answered. Sets press_taken to the text the log holds once a button took the press (a
# click sound of a button, buried once it has played), and press_taken_before to how often
# it held it before the press.
pointer_away=""
press_taken=""
press_taken_before=0
press_xy() {
    local from
    press_taken=""
    if [ -n "$pointer_away" ]; then
        pointer_home
        let_frames_pass
    fi
    from="$(log_lines)"
    pointer_away=yes
    xdotool mousemove --window "$window" "$1" "$2"
    wait_progress 20 hovered_after "$from" || return 1
    press_taken="_clickedSound (type: sound_effect)"
    press_taken_before="$(grep -c -F -- "$press_taken" "$log" 2>/dev/null)"
    xdotool mousedown --window "$window" "${3:-1}"
    xdotool mouseup --window "$window" "${3:-1}"
}
press_at() { press_xy 640 "$1"; }
pointer_home() {
    xdotool mousemove --window "$window" 640 600 2>/dev/null
    pointer_away=""
}
# A click at (x, y) with the mouse button given (1 when not) where no button is to take it,
# the pointer then back at home.
click_place() {
    xdotool mousemove --window "$window" "$1" "$2"
    let_frames_pass
    xdotool mousedown --window "$window" "${3:-1}"
    xdotool mouseup --window "$window" "${3:-1}"
    let_frames_pass
    pointer_home
}

# The story's stops and continues, as the log shows them: a stop of the story (the end of a
# page, a wait for a click) logs story_stop once, when it is reached, and the continue that
# releases it (a click, Enter or Space) logs story_continued once; a story that waits for a
# button (the title, the choice) logs story_buttons at each frame.
story_stop="[Parser::ReadScriptBreak] _ParserState != PARSE_CONT. _ParserState:PARSE_FIN"
story_continued="Execute_continueRead::TRIGGER READSCRIPT"
story_buttons="parser wait event. _ParserState:WAIT_BTNSEL"
last_line_with() {
    local n
    n="$(grep -n -F -- "$1" "$log" 2>/dev/null | tail -n 1 | cut -d: -f1)"
    echo "${n:-0}"
}
story_continues() {
    local n
    n="$(grep -c -F -- "$story_continued" "$log" 2>/dev/null)"
    echo "${n:-0}"
}
# Whether the story waits for a player: at a stop that no continue has released yet, or for a
# button since its last stop and its last continue.
story_waits() {
    local stop continued buttons
    stop="$(last_line_with "$story_stop")"
    continued="$(last_line_with "$story_continued")"
    [ "$stop" -gt "$continued" ] && return 0
    buttons="$(last_line_with "$story_buttons")"
    [ "$buttons" -gt "$stop" ] && [ "$buttons" -gt "$continued" ]
}

# What the story is continued to (a check and its arguments; none when empty): a continue's
# answer is known once it holds, whether the story stops there or not (the map's walk, a line
# that goes on by itself).
settle_check=()
settled_at_check() { [ "${#settle_check[@]}" -gt 0 ] && "${settle_check[@]}"; }
# Whether the game has answered an input sent when the log held $1 continue lines: the input
# continued the story (a continue line more) and the story has reached the page it continued
# to (it waits for a player again), or what it is continued to; or it continued nothing (it
# came during a wait of another kind, or finished a line being shown) and the game has had
# the time to take it (had_time_to_answer). The log staying quiet tells neither: on a busy
# machine the continue's page may come any time after it.
input_answered() {
    settled_at_check && return 0
    if [ "$(story_continues)" -gt "$1" ]; then
        story_waits
    else
        had_time_to_answer
    fi
}
# Runs the command given (an input that continues the story), then waits until the game has
# answered it (input_answered; for 60 s of the game's processor time at most).
settle_after() {
    local before
    before="$(story_continues)"
    "$@"
    mark_action
    wait_progress 60 input_answered "$before"
}
click_and_settle() { settle_after xdotool click --window "$window" 1; }

# Continues the story once with the input given, unless the check in settle_check holds, and
# says whether it holds once the input has been answered: for wait_progress, which repeats it.
# The input waits until the story waits for a player (one sent before is lost), or until the
# game has had the time to show it does (a load may bring back a stop without its line).
waits_or_had_time() { story_waits || had_time_to_answer; }
continued_once() {
    settled_at_check && return 0
    mark_action
    wait_progress 60 waits_or_had_time
    settled_at_check && return 0
    settle_after "$@"
    settled_at_check
}
# Continues the story with the input given (a click when none) until the check given (with
# its arguments) holds: each input once the last one has been answered, for 120 s of the
# game's processor time at most.
continue_until() {
    local answer
    settle_check=("$@")
    wait_progress 120 continued_once "${continue_input[@]}"
    answer=$?
    settle_check=()
    return "$answer"
}
continue_input=(xdotool click --window "$window" 1)

# Whether n lines of the log (1 when not given) begin with the text (a pattern).
lines_begin() { [ "$(grep -c -E "^$1" "$log" 2>/dev/null)" -ge "${2:-1}" ]; }
# Clicks once more unless a line of the log begins with the text n times already, and says
# whether it does after the click has been answered: for wait_progress, which repeats it.
continued_to() {
    local answer
    settle_check=(lines_begin "$1" "$2")
    continued_once xdotool click --window "$window" 1
    answer=$?
    settle_check=()
    return "$answer"
}

# Whether the log holds the whole line at least n times (1 when not given).
logged_times() { [ "$(grep -c -x -F -- "$1" "$log" 2>/dev/null)" -ge "${2:-1}" ]; }

# Whether the lines of the log from the last one holding the text $1 on hold each text after
# it.
holds_after() {
    local from text
    from="$(grep -n -F -- "$1" "$log" 2>/dev/null | tail -n 1 | cut -d: -f1)"
    [ -n "$from" ] || return 1
    shift
    for text in "$@"; do
        text_in_lines "$log" "$from" 0 "$text" || return 1
    done
}

# Waits (for 60 s of the game's processor time at most) until the log holds the whole line n
# times.
wait_logged() { wait_progress 60 logged_times "$1" "${2:-1}"; }

# Runs the command given after the check, its text and the count until the check holds for
# them (at most 10 tries, each given the time to be answered; see had_time_to_answer: a
# busy machine may still be building the screen that takes the input, its keys locked).
# The check is made once more before each new try: the answer may have come while the last
# look slept. The input is not repeated once the game shows it took it: with $taken set (a
# text of the log), once the log holds that text more often than before the first try (a
# key that opens a screen closes it again once it is open), and after a press on a button,
# once the button took the press (press_xy); the check is then waited for as wait_progress
# does.
act_until_check() {
    local check="$1" text="$2" n="$3" try taken_before=""
    shift 3
    [ -z "${taken:-}" ] || taken_before="$(grep -c -F -- "$taken" "$log" 2>/dev/null)"
    for try in 1 2 3 4 5 6 7 8 9 10; do
        press_taken=""
        "$@"
        mark_action
        until had_time_to_answer; do
            "$check" "$text" "$n" && return 0
            # A game that has ended may have logged the line before it did.
            kill -0 "$pid" 2>/dev/null || { "$check" "$text" "$n"; return; }
            sleep 0.1
        done
        "$check" "$text" "$n" && return 0
        if { [ -n "$taken_before" ] && [ "$(grep -c -F -- "$taken" "$log" 2>/dev/null)" -gt "${taken_before:-0}" ]; } ||
            { [ -n "$press_taken" ] && [ "$(grep -c -F -- "$press_taken" "$log" 2>/dev/null)" -gt "${press_taken_before:-0}" ]; }; then
            wait_progress 60 "$check" "$text" "$n"
            return
        fi
    done
    "$check" "$text" "$n"
}
# Runs the command given after the text and the count until the log holds the whole line n
# times.
act_until() { act_until_check logged_times "$@"; }
# S opens the settings, and closes them once they are open: it is pressed again only while
# the settings' script has not begun, however long the screen then takes to be built. The
# settings opened the n-th time (1 when not given).
open_settings_with_s() {
    taken="loading new script:/scripts/settings.txt" act_until "Settings opened" "${1:-1}" \
        xdotool key --window "$window" s
}
# B opens the backlog, and scrolls it back once it is open: it is pressed again only while the
# backlog's script has not begun, until the log holds the whole line given n times.
open_backlog_with_b() {
    taken="loading new script:/scripts/backlog_open.txt" act_until "$1" "$2" xdotool key --window "$window" b
}

# Clicks the button at (x, y) until the log holds the whole line n times (see act_until), then
# takes the pointer home. The pointer stays on the button until the game has had the time to
# answer: a button whose release comes once the pointer has left it runs no command.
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

# Whether the log holds the text n times (1 when not given) within a few frames (see
# let_frames_pass): for what comes on the line that answered, or at the end of its frame.
noted_soon() {
    local round
    for round in 1 2 3 4 5 6; do
        in_log "$1" "${2:-1}" && return 0
        let_frames_pass
    done
    in_log "$1" "${2:-1}"
}

# From the title into the story, Enter pressing "Start", up to its first stop (a copy made with
# first_stop_noted, common.sh); the outcome names the step that did not come.
to_first_stop() {
    echo "no title" >"$out/outcome.txt"
    wait_logged "Title screen" || return 1
    echo "no start" >"$out/outcome.txt"
    start_story Return || return 1
    echo "no first stop" >"$out/outcome.txt"
    wait_logged "Story: first stop" && wait_progress 60 story_waits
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
    own_child "$pid" || echo "the game had ended before the close" >"$out/ended.txt"
    signal_child TERM "$pid"
    wait "$pid"
    echo "$?" >"$out/exitcode.txt"
}

# The end of a session: waits (for 60 s of the game's processor time at most) for the game to
# end, by a quit or a close asked for before, then closes it as close_game does.
end_session() {
    wait_progress 60 game_ended
    close_game
}
