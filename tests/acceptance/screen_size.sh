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
} && step "title"
close_game
SESSION

# Runs the session for the copy in $game; a failure unless it reached the title.
reach_title() {
    out="$work/$case.out"
    mkdir -p "$out"
    on_x_server "$work/session.sh" "$game" "$out" || fail "the session could not run"
    local outcome
    outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
    [ "$outcome" = "title" ] || fail "outcome '$outcome'; stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
    if grep -q -F "40000" "$game/settings.xml"; then
        fail "settings.xml holds the size: $(grep -F 40000 "$game/settings.xml")"
    fi
}

# The size asked for by the script, the game's first lines.
prepare asked
sed -i "1i screen 1 40000 40000\nSystemLog \"$passed\"" "$game/Data/Scripts/start.txt"
sed -i 's|<GameSettings |<GameSettings vn_sysWindowMode="1" vn_win_width="1024" vn_win_height="576" |' \
    "$game/settings.xml"
grep -q 'vn_win_width="1024"' "$game/settings.xml" || fail "settings.xml keeps no window size"
reach_title
grep -q 'vn_win_width="1024" vn_win_height="576"' "$game/settings.xml" ||
    fail "settings.xml no longer keeps the size it had: $(grep -F GameSettings "$game/settings.xml")"

# The size stored by an earlier version: the start's own screen line reads it.
prepare stored
sed -i "1i SystemLog \"$passed\"" "$game/Data/Scripts/start.txt"
sed -i 's|<GameSettings |<GameSettings vn_sysWindowMode="1" vn_win_width="40000" vn_win_height="40000" |' \
    "$game/settings.xml"
grep -q 'vn_win_width="40000"' "$game/settings.xml" || fail "settings.xml keeps no window size"
reach_title

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: a window size no window can have was taken as none, asked for by a script line or stored"
