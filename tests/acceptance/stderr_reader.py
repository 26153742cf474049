#!/usr/bin/env python3
"""Runs a game with its stderr a terminal (a pty) or a pipe, read as a slow reader would.

Usage: stderr_reader.py MODE GAME_FOLDER RECEIVED_FILE [LOG_MARKER [STDERR_MARKER]]

MODE:
  pty-slow   stderr a pty, read 4 KiB every 2 ms from the start
  pipe-late  stderr a pipe, read only once debug.txt holds LOG_MARKER, 8 s after that, then
             as fast as it comes
  pipe-fresh as pipe-late, but STDERR_MARKER counts only as the start of a line "MARKER N"
             whose N is more than 10 past the highest N debug.txt held when the reading began:
             a line logged once stderr was read, not one that waited in a buffer from before
  pty-unread stderr a pty that is held open and never read
In the reading modes the game gets SIGTERM once STDERR_MARKER (LOG_MARKER when not given)
has come through stderr, or once the bound below passed, and stderr is read to its end. What came is written to RECEIVED_FILE
with the pty's line ends made plain; the exit code is the game's (124: killed at the bound).
"""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import time

# Only the net for a game or a reader that hangs, not a measure of speed.
BOUND_S = 120


def start(folder, stderr_fd):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", DISPLAY="", WAYLAND_DISPLAY="", LIBGL_ALWAYS_SOFTWARE="1")
    return subprocess.Popen(["timeout", "-s", "KILL", str(BOUND_S + 30), "./kirrow"], cwd=folder, env=env,
                            stdout=open(folder + ".stdout", "wb"), stderr=stderr_fd)


def read_piece(fd, size):
    try:
        return os.read(fd, size)
    except OSError:  # a pty whose other side closed answers EIO
        return b""


def wait_bounded(game):
    try:
        return game.wait(timeout=BOUND_S)
    except subprocess.TimeoutExpired:
        game.kill()
        game.wait()
        return 124


def main():
    mode, folder, received_file = sys.argv[1:4]
    log_marker = sys.argv[4].encode() if len(sys.argv) > 4 else b""
    marker = sys.argv[5].encode() if len(sys.argv) > 5 else log_marker
    folder = os.path.abspath(folder)
    if mode in ("pipe-late", "pipe-fresh"):
        read_end, write_end = os.pipe()
    else:
        read_end, write_end = pty.openpty()
    game = start(folder, write_end)
    os.close(write_end)
    if mode == "pty-unread":
        code = wait_bounded(game)
        os.close(read_end)
        open(received_file, "wb").close()
        return code

    deadline = time.monotonic() + BOUND_S
    came = lambda received: marker in received
    if mode in ("pipe-late", "pipe-fresh"):
        log = os.path.join(folder, "debug.txt")
        while time.monotonic() < deadline and game.poll() is None:
            if os.path.exists(log) and log_marker in open(log, "rb").read():
                break
            time.sleep(0.05)
        time.sleep(8)
    if mode == "pipe-fresh":
        numbered = re.compile(rb"^" + re.escape(marker) + rb" (\d+)$", re.MULTILINE)
        logged = [int(n) for n in numbered.findall(open(log, "rb").read())] if os.path.exists(log) else []
        last = max(logged, default=0) + 10
        came = lambda received: any(int(n) > last for n in numbered.findall(received))
    piece, pause = (4096, 0.002) if mode == "pty-slow" else (65536, 0)
    received = b""
    signalled = False
    while True:
        if not signalled and (came(received) or time.monotonic() > deadline):
            game.send_signal(signal.SIGTERM)
            signalled = True
        if not select.select([read_end], [], [], 1.0)[0]:
            continue
        got = read_piece(read_end, piece)
        if not got:
            break
        received += got
        if pause:
            time.sleep(pause)
    os.close(read_end)
    with open(received_file, "wb") as out:
        out.write(received.replace(b"\r\n", b"\n"))
    return wait_bounded(game)


if __name__ == "__main__":
    sys.exit(main())
