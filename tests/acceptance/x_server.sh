# X servers of the acceptance scripts' own, for the runs on a virtual display; sourced by
# common.sh and play_demo.sh after progress.sh (signal_child), which set work (a folder for
# the server's output) and fail.

# Starts an X server ($xvfb, on display $display) with a screen of $1 (1280x720x24 when not
# given): Xvfb picks a free display itself and writes its number to the descriptor given, so
# runs that start at the same moment never take the same one (xvfb-run -a's own choice did,
# and one of them then had no display). Exits the script when it gives none. The server does
# not reset when its last client leaves: the check below is such a client, and a game that
# connected while the server reset after it found no display (about one run of the acceptance
# tests in two, with two runs side by side), though the display took clients before and after.
start_x_server() {
    local try
    for try in 1 2 3 4 5; do
        exec {numbers}<> <(:)
        Xvfb -displayfd "$numbers" -screen 0 "${1:-1280x720x24}" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        xvfb=$!
        display=""
        read -r -t 300 -u "$numbers" display
        exec {numbers}<&-
        # A server that named its display but takes no client (seen once, on a display another
        # run had just given back) is replaced by a new one.
        if [ -n "$display" ] && DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1; then
            return 0
        fi
        signal_child KILL "$xvfb"
        wait "$xvfb" 2>/dev/null
    done
    fail "Xvfb gave no display that takes a client: $(cat "$work/xvfb.log")"
    exit 1
}

# Runs the command given on an X server of its own (1920 x 1080) and stops the server after
# it; answers the command's exit code.
on_x_server() {
    local code
    start_x_server 1920x1080x24
    DISPLAY=":$display" "$@"
    code=$?
    signal_child TERM "$xvfb"
    wait "$xvfb" 2>/dev/null
    return "$code"
}
