#!/usr/bin/env bash
# The log checks the acceptance scripts share (tests/acceptance/common.sh), on small logs: a
# text looked for in a range of lines is found or not found by what the lines hold, never by
# how much follows it. A log whose text is followed by 2 MB made `tail | grep -q` under
# pipefail fail every time (the tail died of SIGPIPE once grep had its match); on the sample
# game's real log it failed about one time in fifty.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../acceptance/common.sh" /nonexistent
case=text_in_lines

log="$work/story.log"
{
    printf 'Title screen\nRoute: none\nChoice: cross the bridge or go home\nRoute: bridge\n'
    printf 'Ending: the hero crosses the bridge\n'
    printf 'a dot . a star * a bracket [x] a backslash \\d\n'
    head -c 2000000 /dev/zero | tr '\0' 'x' | fold -w 100
    printf '\nThe end\n'
} >"$log"

expect() {  # expect <0 found | 1 not found> <from> <to> <text>
    local want="$1" got=0
    text_in_lines "$log" "$2" "$3" "$4" || got=1
    [ "$got" = "$want" ] || fail "lines $2 to $3, '$4': got $got, want $want"
}
for run in 1 2 3 4 5; do
    expect 0 3 0 "Route: bridge"
done
expect 0 1 0 "Title screen"
expect 1 5 0 "Route: bridge"
expect 0 1 4 "Route: bridge"
expect 1 1 3 "Route: bridge"
expect 0 4 4 "Route: bridge"
expect 0 1 0 "The end"
expect 1 1 100 "The end"
expect 0 1 0 "a dot . a star * a bracket [x] a backslash \\d"
expect 1 1 0 "a dot x"
expect 1 1 0 "Route: home"

# Which button the pointer stands on, after a given line of the log: the last one whose
# arrival came after that line and that has not noted its leave since.
case=hovered_after
printf '%s\n' "Hover: title_start" "Hover ends: title_start" "Hover: title_load" "cur parse line: SystemLog \"Hover: title_quit\"" \
    "Hover: prefixtitle" "Hover ends: prefixtitle" "Hover: title_quit" "Hover ends: title_load" >"$log"
hover_case() {  # hover_case <from> <button, or empty for none>
    local got=""
    hovered_after "$1" && got="$hovered"
    [ "$got" = "$2" ] || fail "after line $1: '$got', want '$2'"
}
hover_case 0 title_quit
hover_case 2 title_quit
hover_case 7 ""
hover_case 8 ""
printf '%s\n' "Hover: qm_save" >>"$log"
hover_case 8 qm_save
hover_case 0 qm_save
# The lines of a command's stack quote its text: they note nothing.
printf '%s\n' "Hover ends: qm_save" "cur parse line: SystemLog \"Hover: qm_save\"" >>"$log"
hover_case 8 ""
hover_case 0 title_quit
# Of two buttons that noted no leave (one was taken away under the pointer), the later.
printf '%s\n' "Hover: zz_first" "Hover: aa_second" "Hover: mm_third" "Hover ends: mm_third" >"$log"
hover_case 0 aa_second
rm -f "$log"
hover_case 0 ""

# The buttons of a script note the pointer's arrival and leave; an "if" line's button is
# noted after its "else" line, every button of a line of several commands is noted, and lines
# that only name a button, or comment one out, are left alone.
case=log_hovers
script="$work/buttons.txt"
printf '%s\n' 'button title_start 490 330 20 "datavar title_pick = \"start\""' 'btnText title_start DejaVuSans.ttf 22 "Start"' \
    'if (used) button0 slot{{n}} a.png b.png c.png 1 2 3 datavar pick = {{n}}' 'else button0 slot{{n}} a.png b.png c.png 1 2 3 datavar pick = -1' \
    '// button commented 1 2 3 | button0 commented 1 2 3' 'buttonFree x' \
    'touchableRes a.png b.png c.png "" click.wav | button0 one 1 2 3 datavar pick = 1 | button0 two 4 5 6 datavar pick = 2' >"$script"
log_hovers "$script"
expected="$(printf '%s\n' 'button title_start 490 330 20 "datavar title_pick = \"start\""' \
    'onTouchStart title_start SystemLog "Hover: title_start"' 'onTouchExit title_start SystemLog "Hover ends: title_start"' \
    'btnText title_start DejaVuSans.ttf 22 "Start"' 'if (used) button0 slot{{n}} a.png b.png c.png 1 2 3 datavar pick = {{n}}' \
    'else button0 slot{{n}} a.png b.png c.png 1 2 3 datavar pick = -1' \
    'onTouchStart slot{{n}} SystemLog "Hover: slotn"' 'onTouchExit slot{{n}} SystemLog "Hover ends: slotn"' \
    '// button commented 1 2 3 | button0 commented 1 2 3' 'buttonFree x' \
    'touchableRes a.png b.png c.png "" click.wav | button0 one 1 2 3 datavar pick = 1 | button0 two 4 5 6 datavar pick = 2' \
    'onTouchStart one SystemLog "Hover: one"' 'onTouchExit one SystemLog "Hover ends: one"' \
    'onTouchStart two SystemLog "Hover: two"' 'onTouchExit two SystemLog "Hover ends: two"')"
[ "$(cat "$script")" = "$expected" ] || fail "got: $(cat "$script")"

# A signal reaches the script's own child only. A number kept from a child that has ended
# passes to whatever process is started next, on a busy machine within minutes: a close sent
# to it ended another run's game (the walk under the saves screen stopped with exit code 0)
# or X server (a game that found no display). Here that other process is a grandchild, whose
# parent has ended.
case=signal_child
sleep 60 &
child=$!
( sleep 60 &
    echo "$!" >"$work/other" )
other="$(cat "$work/other")"
own_child "$child" || fail "its own child is not taken for one"
! own_child "$other" || fail "another process is taken for its own child"
! signal_child TERM "$other" || fail "a signal was sent to another process"
kill -0 "$other" 2>/dev/null || fail "another process was ended"
signal_child TERM "$child" || fail "no signal was sent to its own child"
wait "$child"
[ "$?" = "143" ] || fail "its own child did not end by the signal"
! own_child "$child" || fail "a child that was waited for is still taken for one"
! signal_child TERM "$child" || fail "a signal was sent to a child that was waited for"
kill -KILL "$other" 2>/dev/null

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: text_in_lines, hovered_after, log_hovers, signal_child"
