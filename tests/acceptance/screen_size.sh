#!/usr/bin/env bash
# A window size longer than the window system and GL take, on a virtual X display with
# software GL. `screen 1 40000 40000` once ran GL out of memory and drew a refusal from the X
# server: no further script line ran, and the size, stored in settings.xml, stopped every
# later start the same way. Now the size counts as none: the line after it runs, the game
# reaches its title, and settings.xml keeps the size it had; and a start whose settings.xml
# already holds such a size (written by an earlier version) reaches its title too.
#
# Usage: screen_size.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

passed="the line after screen ran"

write_session 300 <<SESSION
step() { echo "\$1" >"\$out/outcome.txt"; }
step "the line after screen never ran"
wait_logged "$passed" && {
    step "no title"
    wait_logged "Title screen"
} && step "ended"
close_game
SESSION

# A start of a fresh copy ($1) whose script begins with the lines $2 and whose settings.xml
# keeps the GameSettings attributes $3: it reaches the title, and settings.xml is never left
# with the size.
start_case() {
    prepare "$1"
    sed -i "1i $2" "$game/Data/Scripts/start.txt"
    sed -i "s|<GameSettings |<GameSettings $3 |" "$game/settings.xml"
    grep -q -F "$3" "$game/settings.xml" || fail "settings.xml keeps no window size"
    run_session "$1"
    if grep -q -F "40000" "$game/settings.xml"; then
        fail "settings.xml holds the size: $(grep -F 40000 "$game/settings.xml")"
    fi
}

# The size asked for by the script, the game's first lines: settings.xml keeps its size.
kept='vn_win_width="1024" vn_win_height="576"'
start_case asked "screen 1 40000 40000\nSystemLog \"$passed\"" "vn_sysWindowMode=\"1\" $kept"
grep -q -F "$kept" "$game/settings.xml" ||
    fail "settings.xml no longer keeps the size it had: $(grep -F GameSettings "$game/settings.xml")"

# The size stored by an earlier version: the start's own screen line reads it.
start_case stored "SystemLog \"$passed\"" 'vn_sysWindowMode="1" vn_win_width="40000" vn_win_height="40000"'

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: a window size no window can have was taken as none, asked for by a script line or stored"
