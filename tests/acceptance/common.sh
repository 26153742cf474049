# What the acceptance scripts share; sourced after `set -uo pipefail` with the staged game
# folder as $1. Sets stage, work (removed on exit) and failures; fail records a failure of
# the current case; prepare makes a fresh copy of the staged game for one case in $game.

stage="${1:?staged game folder}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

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
    game="$(cd "$game" && pwd)"
}
