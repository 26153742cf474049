# What the acceptance scripts share; sourced after `set -uo pipefail` with the staged game
# folder as $1. Sets stage, work (removed on exit) and failures; fail records a failure of
# the current case; prepare makes a fresh copy of the staged game for one case in $game, its
# log in $log. A script that failed leaves its games (logs, output) in
# $KIRROW_ACCEPTANCE_KEEP when that is set. The waits for the game count in its progress
# (progress.sh, also copied into $work for the sessions that run there).

stage="${1:?staged game folder}"
work="$(mktemp -d)"
source "$(dirname "${BASH_SOURCE[0]}")/progress.sh"
source "$(dirname "${BASH_SOURCE[0]}")/x_server.sh"
source "$(dirname "${BASH_SOURCE[0]}")/hang_guard.sh"
cp "$(dirname "${BASH_SOURCE[0]}")/progress.sh" "$work/"
failures=0
keep_failed() {
    show_hang_reports
    if [ "$failures" -ne 0 ] && [ -n "${KIRROW_ACCEPTANCE_KEEP:-}" ]; then
        mkdir -p "$KIRROW_ACCEPTANCE_KEEP" && cp -a "$work" "$KIRROW_ACCEPTANCE_KEEP/" &&
            echo "kept: $KIRROW_ACCEPTANCE_KEEP/$(basename "$work")" >&2
    fi
    rm -rf "$work"
}
trap keep_failed EXIT

fail() {
    echo "FAIL ($case): $*" >&2
    failures=$((failures + 1))
}

prepare() {
    case="$1"
    game="$work/$case"
    cp -r "$stage" "$game"
    rm -f "$game/debug.txt" "$game/krw_write_check.png"
    # Config/ stays: it holds the game's command file.
    rm -rf "$game/SaveData" "$game/Screenshots"
    # The staging keeps a player's settings.xml; a case starts from the shipped one.
    local shipped
    shipped="$(dirname "${BASH_SOURCE[0]}")/../../games/$(basename "$stage")/settings.xml"
    if [ -f "$shipped" ]; then cp "$shipped" "$game/settings.xml"; fi
    game="$(cd "$game" && pwd)"
    log="$game/debug.txt"
    log_hovers "$game/Data/Scripts"/*.txt
}

# Each button the scripts given make notes in the log when the pointer comes onto it and when
# it leaves ("Hover: NAME", "Hover ends: NAME", the name's braces left out): a button takes
# a press only once a frame has seen the pointer over it, and a press made before then is
# lost. A button made on an "else" line is made by its "if" line too, under the same name;
# a line may make several buttons, one in each of its commands (" | ").
log_hovers() {
    local script
    for script in "$@"; do
        awk '{ print }
            !/^\/\// {
                count = split($0, commands, / \| /)
                for (i = 1; i <= count; i++) {
                    command = commands[i]
                    sub(/^ +/, "", command)
                    if (command !~ /^(else )?button0? [^ ]+ /)
                        continue
                    split(command, words, / +/)
                    name = words[1] == "else" ? words[3] : words[2]
                    label = name
                    gsub(/[{}]/, "", label)
                    printf "onTouchStart %s SystemLog \"Hover: %s\"\nonTouchExit %s SystemLog \"Hover ends: %s\"\n", name, label, name, label
                }
            }' "$script" >"$script.hovers" && mv "$script.hovers" "$script"
    done
}

# The story reads on without a player: the copy's first script turns on the automatic
# reading a player can choose (the system variables vn_sysTextAutoOn and vn_sysAutoWait, which
# the engine sets back to off at every start) with the whole line shown at once
# (vn_sysTextSpeed) and no time per character before reading on (vn_sysAutoSpeed), so every
# stop continues after 100 ms; and it says that no player is there (unattended), so that the
# title starts the story, the choice, left unanswered, takes its first answer, and back at the
# title after the ending the game quits, answering yes to its question.
read_by_itself() {
    sed -i '1i systemvar vn_sysAutoWait = 100\nsystemvar vn_sysTextAutoOn = true\nsystemvar vn_sysTextSpeed = 0\nsystemvar vn_sysAutoSpeed = 0' \
        "$game/Data/Scripts/start.txt"
    sed -i 's/^datavar unattended = false$/datavar unattended = true/' "$game/Data/Scripts/start.txt"
    grep -q -x -F "datavar unattended = true" "$game/Data/Scripts/start.txt" || fail "start.txt has no unattended line"
}

# The copy's lines appear whole at once, and its story notes its first stop ("Story: first
# stop", on the line before its first text; see to_first_stop in session_start.sh).
first_stop_noted() {
    sed -i '1i systemvar vn_sysTextSpeed = 0' "$game/Data/Scripts/start.txt"
    sed -i '0,/^text speaker 150 446 11 DejaVuSans.ttf 24 ""$/s//note "Story: first stop"\n&/' "$game/Data/Scripts/start.txt"
    grep -q -x -F 'note "Story: first stop"' "$game/Data/Scripts/start.txt" || fail "start.txt has no speaker line before the first text"
}

# The copy reads a line of its scripts a frame, as a busy machine does: its frame rate is far
# above what a frame can take, so that every line finds a frame due.
line_a_frame() {
    sed -i 's/^render_fps 60$/render_fps 1000000/' "$game/Data/Scripts/start.txt"
    grep -q -x -F 'render_fps 1000000' "$game/Data/Scripts/start.txt" || fail "start.txt has no line 'render_fps 60'"
}

# Writes the copy's Scripts/hold.lua: a line that runs it ("lua hold.lua") notes the text given
# in the log and holds the game for two seconds of its processor time, as a slow frame of a
# busy machine does.
write_hold() {
    printf '%s\n' "krLog(\"$1\")" 'local start = os.clock()' 'while os.clock() - start < 2 do end' \
        >"$game/Data/Scripts/hold.lua"
}

# hold_after FILE PATTERN [g]: in the copy's script given, the part of a line that matches the
# pattern (a sed address and expression) holds the game once it has run (" | lua hold.lua" after
# it; with g, each such part of a line); a failure when no line has one.
hold_after() {
    local script="$game/Data/Scripts/$1" before
    before="$(grep -c -F 'lua hold.lua' "$script")"
    sed -i "s/$2/& | lua hold.lua/${3:-}" "$script"
    [ "$(grep -c -F 'lua hold.lua' "$script")" -gt "$before" ] || fail "$1 has no line with '$2'"
}

# Touches the file given, a marker that lies a quarter of a second from both sides: files keep
# the time of the clock's last tick, and a file written within that tick of the marker would
# not look newer than it.
time_marker() {
    sleep 0.25
    touch "$1"
    sleep 0.25
}

# A PNG's width and height from its header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" 2>/dev/null |
        awk '{ printf "%dx%d", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }'
}

# Each text after the one before it in the file (the first file given), as a part of a line.
expect_in_order() {
    local file="$1" after=0 at text
    shift
    for text in "$@"; do
        at="$(tail -n "+$((after + 1))" "$file" 2>/dev/null | grep -n -F -m 1 -- "$text" | cut -d: -f1)"
        if [ -z "$at" ]; then
            fail "'$text' not in the log after line $after"
            continue
        fi
        after=$((after + at))
    done
}

# Starts the copy's program headless in the background ($pid), killed after $1 seconds by the
# hang guard (only the safety net for a game that hangs; see hang_guard.sh); its output goes
# beside the copy ($game.stdout, $game.stderr).
start_headless() {
    (cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 \
        "$KIRROW_HANG_GUARD" --log debug.txt "$1" ./kirrow >"$game.stdout" 2>"$game.stderr") &
    pid=$!
}

# The line the game logs when its own script quits it (the unattended sample does, back at
# the title after the story).
own_quit="[ExecuteEndGame] APPLICATION MODE) endGame."
# Ends the copy's program started in the background ($pid) as the window manager closes it
# (SIGTERM) and sets code to its exit code; a game that has begun to quit by itself (the
# log's own_quit) gets no signal and is waited for. For the last of its clean-up a game
# puts back the signal's own action, so a SIGTERM that meets a game quitting by itself ends
# it as the signal does (exit code 143): that counts as the game's own end.
close_run() {
    in_log "$own_quit" || signal_child TERM "$pid"
    wait "$pid"
    code=$?
    if [ "$code" = "143" ] && in_log "$own_quit"; then
        code=0
    fi
}

# Waits until the copy's log holds the text $1 ($2 times when given), or the program has
# ended: for 60 s of the game's processor time at most (see wait_progress).
wait_for_in_log() { wait_progress 60 in_log "$1" "${2:-1}"; }

# Writes $work/session.sh, a session for a virtual X display: it starts the copy's program
# under a time limit of $1 seconds (session_start.sh, copied beside it) and then runs the lines
# it reads from standard input, with the game folder as $game and its output folder as $out.
write_session() {
    {
        printf '%s\n' '#!/usr/bin/env bash' '# Runs on an X server of its own. Arguments: game folder, output folder.' \
            'set -uo pipefail' 'game="$1"; out="$2"' "source \"\$(dirname \"\$0\")/session_start.sh\" $1"
        cat
    } >"$work/session.sh"
    chmod +x "$work/session.sh"
    cp "$(dirname "${BASH_SOURCE[0]}")/session_start.sh" "$work/"
}

# Runs $work/session.sh on a virtual X display for the copy in $game, with the output folder
# $work/$1.out ($out); a failure unless the session's last outcome is "ended".
run_session() {
    out="$work/$1.out"
    mkdir -p "$out"
    on_x_server "$work/session.sh" "$game" "$out" || fail "the session could not run"
    local outcome
    outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
    # How the game ended tells a close the script made from one that came from elsewhere.
    [ "$outcome" = "ended" ] || fail "outcome '$outcome'; $(cat "$out/ended.txt" 2>/dev/null) (exit code" \
        "$(cat "$out/exitcode.txt" 2>/dev/null)); its end in the log: $(grep -E '^exitEvent$|X display|endGame' "$game/debug.txt" 2>/dev/null | head -n 3 | tr '\n' ' ')" \
        "stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
}

# The first run of a case that loads a slot it changed by hand: the copy, in development mode
# (settings_dev.xml, so that the slot is plain XML), reads by itself and saves slot 1 in place
# of the comment line of start.txt given (a pattern for sed; in place of a comment, the line
# numbers the save holds stay those of the file both runs read), and is closed once it has
# saved. Sets slot to the slot's file.
save_slot1_in_place_of() {
    read_by_itself
    printf '<?xml version="1.0"?>\n<Wendmark />\n' >"$game/settings_dev.xml"
    local start="$game/Data/Scripts/start.txt"
    sed -i "s|$1|save 1|" "$start"
    grep -q -x -F "save 1" "$start" || fail "start.txt has no comment line to save in place of"
    # A load turns the automatic reading off; the script the load event runs turns it on again.
    head -n 4 "$start" >>"$game/Data/Scripts/restored.txt"
    grep -q -x -F "systemvar vn_sysTextAutoOn = true" "$game/Data/Scripts/restored.txt" ||
        fail "start.txt does not begin with the automatic reading"
    start_headless 300
    wait_for_in_log "SAVE COMPLETE"
    close_run
    slot="$game/SaveData/saveslot1.xml"
    [ -s "$slot" ] || fail "the first run saved no slot 1; stderr: $(tail -n 5 "$game.stderr")"
}

# The second run: the copy starts by loading slot 1 (its first run's log kept beside it as
# first_run.txt), reads on until its log holds the text given, and is closed by SIGTERM; a
# failure unless it exits with 0.
load_slot1_until() {
    mv "$log" "$work/first_run.txt"
    printf 'load 1\nwait 3000\nSystemLog "slot 1 did not load"\n' >"$game/Data/Scripts/load_crafted.txt"
    sed -i 's/InitialScript="start.txt"/InitialScript="load_crafted.txt"/' "$game/settings.xml"
    grep -q 'InitialScript="load_crafted.txt"' "$game/settings.xml" || fail "settings.xml names no InitialScript"
    start_headless 300
    wait_for_in_log "$1"
    close_run
    [ "$code" = "0" ] || fail "exit code $code; stderr: $(tail -n 5 "$game.stderr")"
    in_log "slot 1 did not load" && fail "slot 1 did not load"
}
