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

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: text_in_lines"
