# The hang guard (tools/hang_guard.py) of the acceptance scripts; sourced by common.sh and
# play_demo.sh once $work is there. Every game a script starts runs under the guard with its
# bound ("$KIRROW_HANG_GUARD" --log debug.txt SECONDS ./kirrow ..., or --pid for a game that
# must be the script's own child): a game still running at its bound leaves every thread's
# stack and its log's last 50 lines before it is killed. Those reports are gathered in
# $KIRROW_HANG_REPORT (a game's own stderr goes to a file) and shown on the script's stderr
# when it exits (show_hang_reports), so that ctest --output-on-failure shows them.
#
# The script as a whole is watched the same way when KIRROW_SCRIPT_BOUND is set
# (tests/CMakeLists.txt sets it a minute below the test's TIMEOUT): at that bound the games
# still running leave their stacks and logs, then everything below the script is killed and
# the script ends, before ctest would have killed it without a word.

export KIRROW_HANG_GUARD
KIRROW_HANG_GUARD="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)/hang_guard.py"
export KIRROW_HANG_REPORT="$work/hang_report.txt"

show_hang_reports() {
    if [ -s "$KIRROW_HANG_REPORT" ]; then
        cat "$KIRROW_HANG_REPORT" >&2
        rm -f "$KIRROW_HANG_REPORT"
    fi
}

if [ -n "${KIRROW_SCRIPT_BOUND:-}" ]; then
    # Its report goes straight to the script's stderr; it leaves when the script ends.
    KIRROW_HANG_REPORT="" "$KIRROW_HANG_GUARD" --only kirrow --log debug.txt --term-watched --pid $$ "$KIRROW_SCRIPT_BOUND" &
fi
