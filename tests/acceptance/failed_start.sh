#!/usr/bin/env bash
# Starts that cannot succeed, headless: each must show its fatal message, end with exit
# code 1 without running the game, and never hang.
#
# Usage: failed_start.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Runs the game headless (with "unset-driver": SDL_VIDEODRIVER not set either, as in a
# terminal over SSH), with the environment's NAME=VALUE words given after that; a run that
# does not end within 20 s counts as a hang.
run() {
    local driver=(SDL_VIDEODRIVER=offscreen)
    if [ "${1:-}" = "unset-driver" ]; then
        driver=(-u SDL_VIDEODRIVER)
        shift
    fi
    (cd "$game" && env "${driver[@]}" DISPLAY= WAYLAND_DISPLAY= LIBGL_ALWAYS_SOFTWARE=1 "$@" \
        "$KIRROW_HANG_GUARD" --log debug.txt 120 ./kirrow >"$game.stdout" 2>"$game.stderr")
    code=$?
    if [ "$code" = "137" ]; then
        fail "hung (killed after 120 s)"
    elif [ "$code" != "1" ]; then
        fail "exit code $code, expected 1"
    fi
}

expect_in() {
    local file="$1" text="$2"
    grep -q -F -- "$text" "$file" || fail "'$text' not in $(basename "$file"): $(cat "$file")"
}

# A box's text (on stderr, as every box's) goes on with the line given within a few lines.
expect_box_goes_on() {
    local first="$1" then="$2"
    # awk alone: a second grep that leaves at the first match can kill the first with SIGPIPE.
    first="$first" then="$then" awk 'index($0, ENVIRON["first"]) { at = NR }
        at && NR - at <= 8 && index($0, ENVIRON["then"]) { found = 1; exit }
        END { exit !found }' "$game.stderr" ||
        fail "'$then' does not follow '$first' in the box: $(cat "$game.stderr")"
}

# A fatal box (its title line on stderr) whose text begins with the given text.
expect_box_first() {
    local text="$1"
    text="$text" awk 'after && index($0, ENVIRON["text"]) == 1 { found = 1; exit }
        { after = index($0, "Kirrow FATAL (") == 1 }
        END { exit !found }' "$game.stderr" ||
        fail "no box begins with '$text': $(cat "$game.stderr")"
}

# The game never got going: no tick ran, nothing was closed normally.
expect_no_game() {
    ! grep -q -F "reached end of constructor" "$game.stdout" "$game.stderr" "$game/debug.txt" 2>/dev/null ||
        fail "the start went on"
}

prepare no_settings
rm "$game/settings.xml"
echo "the log of an earlier run" >"$game/debug.txt"
run
# Without settings the log cannot open: the message is on stderr, and the log of an earlier
# run stays as it was.
expect_in "$game.stderr" "Kirrow FATAL (${KIRROW_VERSION:?})"
expect_in "$game.stderr" "settings.xml file does not exist, exiting application. (read directory: $game/)"
[ "$(cat "$game/debug.txt")" = "the log of an earlier run" ] || fail "debug.txt changed: $(cat "$game/debug.txt")"
expect_no_game

# A settings.xml that is a FIFO nobody writes into is no settings file: the start ends as
# without one. Its read once waited for a writer for good.
prepare settings_fifo
rm "$game/settings.xml"
mkfifo "$game/settings.xml"
run
expect_in "$game.stderr" "settings.xml file does not exist, exiting application. (read directory: $game/)"
expect_no_game

# Its stderr a pipe nobody reads any more (started from a terminal into a pager that was
# quit, say): the box's text cannot be written there, and the start still ends as a failed
# start, its log as it was. The write once ended the program by SIGPIPE.
prepare closed_stderr
rm "$game/settings.xml"
code="$(cd "$game" && python3 -c '
import os, subprocess
reader, writer = os.pipe()
os.close(reader)
env = dict(os.environ, SDL_VIDEODRIVER="offscreen", DISPLAY="", WAYLAND_DISPLAY="", LIBGL_ALWAYS_SOFTWARE="1")
print(subprocess.run([os.environ["KIRROW_HANG_GUARD"], "--log", "debug.txt", "120", "./kirrow"],
                     stdout=subprocess.DEVNULL, stderr=writer, env=env).returncode)')"
[ "$code" = "1" ] || fail "with stderr a pipe nobody reads: exit code $code, expected 1"
expect_no_game

# A settings.xml that is there but does not load: the box of a missing one, and on stderr the
# file and its fault after it; the file stays byte for byte as it was (a start once wrote a deep one back,
# a tab a level, until it filled the disk). The file's bytes come on standard input.
settings_case() {
    local name="$1" fault="$2"
    prepare "$name"
    cat >"$game/settings.xml"
    cp "$game/settings.xml" "$work/$name.settings.before"
    run
    expect_in "$game.stderr" "Kirrow FATAL (${KIRROW_VERSION:?})"
    expect_box_first "settings.xml file does not exist, exiting application. (read directory: $game/)"
    expect_box_goes_on "settings.xml file does not exist, exiting application. (read directory: $game/)" "$fault"
    cmp -s "$game/settings.xml" "$work/$name.settings.before" || fail "settings.xml changed"
    expect_no_game
}
# Not through a pipe: the case would run in a subshell, and its failures would not count.
settings_case empty_settings "settings.xml is empty" < <(printf '')
settings_case garbled_settings "settings.xml cannot be parsed: Start-end tags mismatch at offset 43 (line 3)" \
    < <(printf '<Wendmark>\n\t<Settings NovelTitle="Demo">\n</Wendmark>\n')
settings_case cut_settings "settings.xml cannot be parsed: Error parsing element attribute at offset 69 (line 3)" \
    < <(head -c 70 "$stage/settings.xml")
settings_case deep_settings "settings.xml is nested 100001 levels deep, more than 256" < <(
    printf '<Wendmark>'
    yes '<x>' | head -n 100000 | tr -d '\n'
    yes '</x>' | head -n 100000 | tr -d '\n'
    printf '</Wendmark>\n'
)

# Another root element: the file holds no <Settings>, so every setting reads empty and the
# start goes on until it needs one: without a command file the engine core cannot start.
prepare wrong_root
printf '<Game>\n\t<Settings NovelTitle="Demo" CommandFile="commands.xml" />\n</Game>\n' >"$game/settings.xml"
run
expect_box_first "FAILED CHECK: CCommandMgr::GetInstance().Init()"
expect_box_first "CoreMgr Init failed"
expect_no_game

prepare unwritable_write_directory
# A file where the save folder must go: the box's own text, then on stderr the cause.
echo "in the way" >"$game/SaveData"
run
expect_box_first "CStreamLoadMgr init failed, most likely non-writeable directory. exiting application"
expect_box_goes_on "CStreamLoadMgr init failed, most likely non-writeable directory. exiting application" \
    "CStreamLoadMgr init. could not make folder: $game/SaveData/"
expect_no_game

# A write directory that takes no file: the write test's cause follows the same box.
prepare unwritable_check_file
mkdir "$game/krw_write_check.png"
run
expect_box_goes_on "CStreamLoadMgr init failed, most likely non-writeable directory. exiting application" \
    "CStreamLoadMgr init. write test failed"
expect_no_game

# A game folder whose path holds a byte that is not UTF-8: the start is refused with the failed
# check of a read directory that cannot be had; no folder named after a failed conversion
# appears where the game was started from, nor anywhere in the game.
prepare not_utf8_folder
mv "$game" "$work/caf"$'\xe9'
game="$work/caf"$'\xe9'
run
expect_box_first "CStreamLoadMgr init failed, most likely non-writeable directory. exiting application"
expect_in "$game.stderr" "FAILED CHECK: !directory_read.empty()"
[ -z "$(find "$work" -name invalid_string)" ] || fail "a folder named invalid_string was made: $(find "$work" -name invalid_string)"
expect_no_game
rm -rf "$game"

prepare missing_initial_script
rm "$game/Data/Scripts/start.txt"
run
expect_in "$game/debug.txt" "main parser could not be created. filepath: '"
expect_in "$game/debug.txt" "script: /scripts/start.txt does not exist"
expect_in "$game.stderr" "CoreMgr Init failed"
# The start's box holds its own text; on stderr the cause follows it. The log has the error
# line, then the box.
expect_box_first "CoreMgr Init failed"
expect_box_goes_on "CoreMgr Init failed" "script: /scripts/start.txt does not exist"
expect_in_order "$game/debug.txt" "script: /scripts/start.txt does not exist" "Kirrow FATAL (${KIRROW_VERSION:?})" \
    "CoreMgr Init failed"
# The parser's line comes before the fatal box.
line="$(grep -n -F "main parser could not be created" "$game/debug.txt" | head -n 1 | cut -d: -f1)"
[ -n "$line" ] && ! text_in_lines "$game/debug.txt" 1 "$line" "CoreMgr::Init complete" ||
    fail "the core reported a complete start"
expect_no_game

prepare no_command_file
sed -i 's/ CommandFile="[^"]*"//' "$game/settings.xml"
run
expect_in "$game/debug.txt" "FAILED CHECK: stream "
expect_in "$game.stderr" "CoreMgr Init failed"
# The cause follows the failed start's box on stderr.
expect_box_goes_on "CoreMgr Init failed" "FAILED CHECK: stream "
expect_no_game

prepare missing_command_file
sed -i 's/ CommandFile="[^"]*"/ CommandFile="nosuch.xml"/' "$game/settings.xml"
run
expect_in "$game/debug.txt" "FAILED CHECK: stream "
expect_in "$game.stderr" "FAILED CHECK: stream "
expect_no_game

# A GameSettings resolution no target can have: the render manager refuses it and the start
# stops, with no line of the layer manager's own.
prepare unusable_resolution
sed -i 's/<GameSettings \([^>]*\) Width="[^"]*"/<GameSettings \1 Width="0"/' "$game/settings.xml"
grep -q '<GameSettings [^>]* Width="0"' "$game/settings.xml" || fail "the fixture has no GameSettings Width"
run
expect_box_first "CoreMgr Init failed"
! grep -q -F "settings.xml: GameSettings Width" "$game/debug.txt" || fail "the layer manager logged a line of its own"
expect_no_game

# No display: the box of a window that cannot be made, then on stderr why there is none.
prepare no_display
run unset-driver
expect_in "$game.stderr" "Kirrow FATAL (${KIRROW_VERSION:?})"
expect_box_first "tryCreate window failed: most likely graphics card too old."
expect_box_goes_on "tryCreate window failed: most likely graphics card too old." \
    "no display could be opened (DISPLAY: not set, WAYLAND_DISPLAY: not set)"
expect_in "$game.stderr" "To run without a window, set SDL_VIDEODRIVER=offscreen."
expect_no_game

# A window SDL cannot make (the offscreen driver finds no EGL library): SDL's cause stands in
# the log before the box's text, and follows the box on stderr.
prepare no_egl_library
run SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so
expect_box_first "tryCreate window failed: most likely graphics card too old."
expect_box_goes_on "tryCreate window failed: most likely graphics card too old." "SDL_CreateWindow failed: "
expect_in_order "$game/debug.txt" "SDL_CreateWindow failed: " "Kirrow FATAL (${KIRROW_VERSION:?})" \
    "tryCreate window failed: most likely graphics card too old."
expect_no_game

# SIGTERM as soon as the log of a start that then fails before the engine core exists is
# open: every line the start logged is in debug.txt when the program has ended (it once ended
# without writing the lines still queued). The program's stderr is a pipe filled up
# beforehand, read only from the signal on: stderr gets what it takes at once, and the full
# pipe holds up neither the log nor the failed start (the log's worker once waited on it, and
# the start with it until the pipe was read). (Before the log, the start writes nothing to
# stderr: SDL's complaint about a missing XDG_RUNTIME_DIR is kept away with one of its own.)
prepare signal_during_failed_start
fifo="$work/stderr.fifo"
mkfifo "$fifo"
mkdir -m 700 "$work/runtime"
exec 3<>"$fifo"
dd if=/dev/zero of="$fifo" bs=4096 count=1024 oflag=nonblock status=none 2>/dev/null
(cd "$game" && exec env -u SDL_VIDEODRIVER DISPLAY= WAYLAND_DISPLAY= XDG_RUNTIME_DIR="$work/runtime" \
    LIBGL_ALWAYS_SOFTWARE=1 ./kirrow >"$game.stdout" 2>"$fifo" 3>&-) &
pid=$!
# Only the program may hold the pipe's writing end: the reader sees its end when it ends.
"$KIRROW_HANG_GUARD" --log debug.txt --pid "$pid" 300 >/dev/null 2>&1 3>&- &
net=$!
log_open() { [ -e "$game/debug.txt" ]; }
wait_progress 60 log_open
[ -e "$game/debug.txt" ] || fail "the log never opened; stdout: $(cat "$game.stdout")"
signal_child TERM "$pid"
tr -d '\000' <"$fifo" >"$game.stderr" 3>&- &
drain=$!
exec 3>&-
wait "$pid"
code=$?
wait "$drain"
signal_child TERM "$net"
# 143: the signal came once the failed start had closed its log and gone into the exit-time
# clean-up, where a signal ends the process by its default action (a busy machine can take
# the program that far before the signal is sent). Every line must be in the log either way.
[ "$code" = "1" ] || [ "$code" = "143" ] || fail "exit code $code, expected 1 (or 143 once the start's close was done)"
for text in "Kirrow FATAL (${KIRROW_VERSION:?})" \
    "tryCreate window failed: most likely graphics card too old." "no display could be opened" \
    "exiting krw application"; do
    expect_in "$game/debug.txt" "$text"
done
expect_no_game

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: every failed start showed its message and ended with exit code 1"
