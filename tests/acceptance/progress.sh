# The game's progress, in which the acceptance scripts count their waits, and the looks into
# its log that the waits take. Not time: a machine busy with other work plays the game
# several times slower, and a wait that ran out after so many seconds would then say nothing
# about the game, and a log that stood still for a while neither: on a busy machine one frame
# of a game at work may take a minute and more. A wait for the game gives up once the game
# has used a given time of the processor without getting there (it ran on and went
# elsewhere), or once it has ended; the time limit of a run is the safety net for a game that
# hangs without using the processor.
#
# Sourced by common.sh and session_start.sh. The functions read pid (the process started for
# the game: the hang guard or `env` that runs it) and log (the game's debug.txt).

# The game's own process: the process started once it has become the game, or its child
# once that has become the game, found anew for each run. Empty while it is not there (yet,
# or any more).
game_pid=""
game_pid_of=""
follow_game() {
    local name child children
    [ "$game_pid_of" = "$pid" ] && [ -n "$game_pid" ] && return 0
    game_pid=""
    # The process started becomes the game or starts it at once (the hang guard does); it is
    # followed until then. A child that is not the game yet is not taken: one still on its way
    # to the game, or a helper that a launcher runs first, would be followed in its stead.
    while kill -0 "$pid" 2>/dev/null; do
        read -r name 2>/dev/null <"/proc/$pid/comm"
        if [ "$name" = "kirrow" ]; then
            game_pid="$pid"
        else
            children=()
            read -r -a children 2>/dev/null <"/proc/$pid/task/$pid/children"
            for child in "${children[@]}"; do
                read -r name 2>/dev/null <"/proc/$child/comm" && [ "$name" = "kirrow" ] && game_pid="$child" && break
            done
        fi
        if [ -n "$game_pid" ]; then
            game_pid_of="$pid"
            return 0
        fi
        sleep 0.02
    done
    return 1
}

# Whether the process given is this script's own child, still running or ended but not yet
# waited for. Bash takes back a child that ended at once, and its number then passes to the
# next process started: the numbers come round within minutes while the tests run side by
# side, so a number kept from an ended child may name another run's game or X server.
own_child() {
    local line fields
    read -r line 2>/dev/null <"/proc/${1:-0}/stat" || return 1
    # After the name in brackets (which may hold anything): the state, then the parent.
    read -r -a fields <<<"${line##*) }"
    [ "${fields[1]}" = "$$" ]
}
# Sends the signal given (TERM, KILL, ...) to the process given only while it is the script's
# own child (own_child): a signal to a number kept from an ended child would end whatever
# process has it now.
signal_child() { own_child "$2" && kill "-$1" "$2" 2>/dev/null; }

# Sets ticks to the processor time the game has used (both kinds, all its threads), in
# hundredths of a second; keeps the last value once it has ended.
ticks=0
game_ticks() {
    local stat
    follow_game
    # The name between the brackets has no space: the fields are split as they stand.
    read -r -a stat 2>/dev/null <"/proc/${game_pid:-0}/stat" && ticks=$((stat[13] + stat[14]))
}

# Sets main_ticks to the processor time the game's main thread (the one that runs its frames)
# has used, in hundredths of a second, and main_waits to the times it has waited (it waits
# at least once a frame, for the next one or for the drawing threads).
main_ticks=0
main_waits=0
game_main_progress() {
    local stat line
    follow_game
    read -r -a stat 2>/dev/null <"/proc/${game_pid:-0}/task/${game_pid:-0}/stat" &&
        main_ticks=$((stat[13] + stat[14]))
    while read -r line; do
        case "$line" in voluntary_ctxt_switches:*) main_waits="${line##*:}" ;; esac
    done 2>/dev/null <"/proc/${game_pid:-0}/task/${game_pid:-0}/status"
    main_waits=$((main_waits + 0))
}

# Runs the command given after the budget until it succeeds: at most until the game has used
# the budget (seconds of the processor) since the wait began, or the game has ended (the
# command then has a last try). It looks every 0.1 s, or every $poll seconds when that is set.
wait_progress() {
    local budget=$(($1 * 100)) from
    shift
    game_ticks
    from=$ticks
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || { "$@"; return; }
        game_ticks
        [ $((ticks - from)) -lt "$budget" ] || return 1
        sleep "${poll:-0.1}"
    done
}

# Whether a line of the file from line `from` to line `to` (0: to the end) holds the text. The
# file is read by awk alone: a check written as `tail ... | grep -q` fails now and then, since
# grep -q leaves as soon as it finds the text, the writer can then die of SIGPIPE, and pipefail
# makes the whole pipeline fail although the text was there.
text_in_lines() {  # file from to text
    local file="$1" from="$2" to="$3"
    text="$4" awk -v from="$from" -v to="$to" \
        'NR >= from && (to == 0 || NR <= to) && index($0, ENVIRON["text"]) { found = 1; exit }
         END { exit !found }' "$file"
}

# Whether a button has noted the pointer's arrival after line n of the log and not its leave
# since (see log_hovers in common.sh): then a press there is taken. Sets hovered to its name.
hovered=""
hovered_after() {
    hovered="$(awk -v from="$1" 'NR > from && /^Hover: / { on[substr($0, 8)] = NR }
        NR > from && /^Hover ends: / { delete on[substr($0, 13)] }
        END { for (name in on) if (on[name] > last) { last = on[name]; found = name }
              if (last) print found }' "$log" 2>/dev/null)"
    [ -n "$hovered" ]
}

# How many lines the log has (0 before it is there).
log_lines() { awk 'END { print NR }' "$log" 2>/dev/null || echo 0; }

# Whether the log holds the text, as a part of a line, at least n times (1 when not given).
in_log() {
    local n
    n="$(grep -c -F -- "$1" "$log" 2>/dev/null)"
    [ "${n:-0}" -ge "${2:-1}" ]
}

# Whether the game has ended.
game_ended() { ! kill -0 "$pid" 2>/dev/null; }

# Waits until the game has gone on for a few frames since this was called (n times that
# when given): its main thread has waited 10 times or used a twentieth of a second of the
# processor, which an idle game does in a tenth of a second and a busy machine lets it do
# later. It stops waiting when the game has ended, or when its main thread has done nothing
# for a minute (it hangs: the step after this finds out).
let_frames_pass() {
    local rounds="${1:-1}" ticks_from waits_from ticks_then waits_then still_since=$SECONDS
    game_main_progress
    ticks_from=$main_ticks
    waits_from=$main_waits
    while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - still_since)) -lt 60 ]; do
        sleep 0.05
        ticks_then=$main_ticks
        waits_then=$main_waits
        game_main_progress
        [ $((main_waits - waits_from)) -ge $((10 * rounds)) ] || [ $((main_ticks - ticks_from)) -ge $((5 * rounds)) ] &&
            return 0
        [ "$main_ticks" = "$ticks_then" ] && [ "$main_waits" = "$waits_then" ] || still_since=$SECONDS
    done
}
