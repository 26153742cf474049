#!/usr/bin/python3
"""Runs a command under a time bound, and leaves evidence when the bound ends it.

    tools/hang_guard.py [--log FILE] [--lines N] [--only NAME] BOUND COMMAND [ARG...]
    tools/hang_guard.py [--log FILE] [--lines N] [--only NAME] [--term-watched] --pid PID BOUND

The first form runs COMMAND as its only child (so a script that looks for the program
among the guard's children finds it), passes on the signals a script or a terminal sends
(TERM, INT, HUP, QUIT, USR1, USR2) and ends as the command ended: with its exit code, or
by the same signal. The command is killed when the guard is (SIGKILL to the guard). The
second form watches a process that is already running (not necessarily its child) and ends
when it ends.

When BOUND seconds have passed and the process is still there, the guard first writes a
report: the processes below it (pid, parent, state, kernel wait, command line), the
threads of each (state, kernel wait, the CPU each last ran on and those it may run on), every
thread's stack of each of them (gdb's "thread apply all bt"; with --only, of those named
NAME alone) and the last N lines (50) of the log FILE, a relative FILE being taken in
each such process's working folder. Then it kills the process and everything below it
with SIGKILL; the first form exits with 137, as `timeout -s KILL` does. With --term-watched
the watched process itself gets SIGTERM once those below it are gone (SIGKILL if it is still
there 10 s later), so that a test script can still show what it holds.

The report goes to the file named by KIRROW_HANG_REPORT (appended) when that is set, else
to standard error: a program's standard error is often redirected into a file of its own,
and the caller then shows the report file in its own output.
"""

import ctypes
import os
import select
import signal
import subprocess
import sys
import time

PASSED_ON = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2]
GDB_BOUND = 120


def usage(text):
    sys.stderr.write(f"hang_guard: {text}\n{__doc__}")
    sys.exit(125)


def parse(argv):
    options = {"log": None, "lines": 50, "only": None, "pid": None, "term-watched": False}
    i = 0
    while i < len(argv) and argv[i].startswith("--"):
        name = argv[i][2:]
        if name == "":
            i += 1
            break
        if name == "term-watched":
            options[name] = True
            i += 1
            continue
        if name not in options or i + 1 >= len(argv):
            usage(f"unknown option or missing value: {argv[i]}")
        options[name] = argv[i + 1]
        i += 2
    if i >= len(argv):
        usage("no bound given")
    try:
        bound = float(argv[i])
        lines = int(options["lines"])
        pid = int(options["pid"]) if options["pid"] is not None else None
    except ValueError:
        usage("the bound, --lines and --pid take numbers")
    command = argv[i + 1:]
    if (pid is None) == (not command):
        usage("give either a command or --pid")
    return bound, options["log"], lines, options["only"], pid, options["term-watched"], command


class Report:
    """Where the report goes, opened only when there is one to write."""

    def __init__(self):
        path = os.environ.get("KIRROW_HANG_REPORT")
        self.out = open(path, "a", encoding="utf-8", errors="replace") if path else sys.stderr

    def write(self, text):
        self.out.write(text if text.endswith("\n") else text + "\n")
        self.out.flush()


def read(path, binary=False):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    return data if binary else data.decode("utf-8", "replace")


def stat_fields(pid):
    """State, parent and name of the process, or None when it is gone."""
    text = read(f"/proc/{pid}/stat")
    if not text or ")" not in text:
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return fields[0], int(fields[1]), name


def tree(root):
    """The process and every process below it, parents before their children; never the
    guard itself and what it runs (a guard watching its own parent is below that)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = stat_fields(int(entry))
            if fields:
                children.setdefault(fields[1], []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop(0)
        if pid in found or pid == os.getpid():
            continue
        found.append(pid)
        todo.extend(sorted(children.get(pid, [])))
    return [pid for pid in found if stat_fields(pid)]


def describe(pid):
    fields = stat_fields(pid)
    if not fields:
        return f"  {pid} (gone)"
    state, parent, name = fields
    wchan = (read(f"/proc/{pid}/wchan") or "").strip() or "-"
    threads = len(os.listdir(f"/proc/{pid}/task")) if os.path.isdir(f"/proc/{pid}/task") else 0
    line = (read(f"/proc/{pid}/cmdline", binary=True) or b"").replace(b"\0", b" ").decode("utf-8", "replace")
    return f"  {pid} parent {parent} state {state} threads {threads} wait {wchan} {name}: {line.strip()[:300]}"


def threads(pid):
    """One line a thread: its state, the kernel wait, the CPU it last ran on and the CPUs it
    may run on (a thread moved off the process's CPUs, or waiting for one, shows here)."""
    lines = []
    for tid in sorted(os.listdir(f"/proc/{pid}/task"), key=int) if os.path.isdir(f"/proc/{pid}/task") else []:
        text = read(f"/proc/{pid}/task/{tid}/stat")
        if not text or ")" not in text:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        status = read(f"/proc/{pid}/task/{tid}/status") or ""
        allowed = next((line.split(":", 1)[1].strip() for line in status.splitlines()
                        if line.startswith("Cpus_allowed_list:")), "?")
        wchan = (read(f"/proc/{pid}/task/{tid}/wchan") or "").strip() or "-"
        lines.append(f"  {tid} {name}: state {fields[0]} wait {wchan} last CPU {fields[36]} CPUs {allowed}")
    return "\n".join(lines)


def ptrace_note():
    scope = (read("/proc/sys/kernel/yama/ptrace_scope") or "").strip()
    scope_text = f"kernel.yama.ptrace_scope is {scope}" if scope else "no Yama ptrace_scope on this kernel"
    return (f"hang_guard: gdb could not attach ({scope_text}; running as uid {os.getuid()}): run the tests as root, "
            "or set /proc/sys/kernel/yama/ptrace_scope to 0, for the stacks")


def stacks(report, pid):
    fields = stat_fields(pid)
    report.write(f"---- stacks of {pid} ({fields[2] if fields else 'gone'}): gdb thread apply all bt ----")
    command = ["gdb", "-nx", "-batch", "-iex", "set auto-load off", "-p", str(pid), "-ex", "set pagination off",
               "-ex", "info threads",
               "-ex", "thread apply all bt"]
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=GDB_BOUND)
    except FileNotFoundError:
        report.write("hang_guard: gdb is not installed: no stacks (install the package gdb)")
        return
    except subprocess.TimeoutExpired as expired:
        report.write((expired.output or b"").decode("utf-8", "replace"))
        report.write(f"hang_guard: gdb did not finish within {GDB_BOUND} s")
        return
    text = done.stdout.decode("utf-8", "replace")
    # Lines about missing debug files and the like say nothing about where the threads stand.
    kept = [line for line in text.splitlines()
            if not line.startswith(("warning: Missing auto-load", "Missing separate debuginfo", "Try: ",
                                    "[Thread debugging using", "Using host libthread_db"))]
    report.write("\n".join(kept))
    if "ptrace:" in text or "Could not attach" in text or "Operation not permitted" in text:
        report.write(ptrace_note())


def log_tails(report, log, lines, pids):
    paths = []
    for pid in pids:
        path = log if os.path.isabs(log) else os.path.join(f"/proc/{pid}/cwd", log)
        real = os.path.realpath(path)
        if real not in paths and os.path.exists(real):
            paths.append(real)
    if not paths:
        paths.append(os.path.realpath(log))
    for path in paths:
        text = read(path)
        if text is None:
            report.write(f"---- no log at {path} ----")
            continue
        tail = text.splitlines()[-lines:]
        report.write(f"---- the last {len(tail)} lines of {path} ----")
        report.write("\n".join(tail))


def give_evidence_and_kill(root, bound, log, lines, only, term_watched):
    """term_watched: the pidfd of a watched process that gets SIGTERM, or None."""
    report = Report()
    report.write(f"==== hang_guard: process {root} still running after {bound:g} s (its bound): "
                 "its processes, their threads' stacks and the log's last lines; then they are killed ====")
    pids = tree(root)
    report.write("processes:\n" + "\n".join(describe(pid) for pid in pids))
    chosen = [pid for pid in pids if only is None or (stat_fields(pid) or ("", 0, ""))[2] == only]
    if not chosen:
        report.write(f"hang_guard: no process named {only} below {root}")
    for pid in chosen:
        report.write(f"threads of {pid}:\n" + threads(pid))
        stacks(report, pid)
    if log:
        log_tails(report, log, lines, chosen)
    # Taken again: processes started while the stacks were taken go too. A test script
    # watched with --term-watched is sent SIGTERM once those below it are gone, so that it can
    # still show what it holds (a shell runs its exit trap), and SIGKILL if it is still there
    # 10 s later.
    for pid in dict.fromkeys(pids + tree(root)):
        if pid != root or term_watched is None:
            kill(pid, signal.SIGKILL)
    if term_watched is not None:
        kill(root, signal.SIGTERM)
        if not wait_until(term_watched, time.monotonic() + 10):
            kill(root, signal.SIGKILL)
    report.write(f"==== hang_guard: killed {root} and the processes below it ====")


def kill(pid, sig):
    try:
        os.kill(pid, sig)
    except OSError:
        pass


def wait_until(pidfd, deadline):
    """Whether the process behind the pidfd ended before the deadline."""
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([pidfd], [], [], left)
        if ready:
            return True


def watch(bound, log, lines, only, pid, term):
    try:
        pidfd = os.pidfd_open(pid)
    except OSError:
        return 0
    if not wait_until(pidfd, time.monotonic() + bound):
        give_evidence_and_kill(pid, bound, log, lines, only, term_watched=pidfd if term else None)
    return 0


def die_with_parent():
    """In the command's process before it starts: SIGKILL when the guard is gone, so that a
    script that kills the guard (the process it started) never leaves the program behind."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def run(bound, log, lines, only, command):
    # A signal ignored when the guard started stays ignored in the command, as it would be
    # without the guard in between.
    passed_on = [sig for sig in PASSED_ON if signal.getsignal(sig) != signal.SIG_IGN]
    child = None

    def pass_on(sig, _frame):
        if child is not None:
            try:
                os.kill(child.pid, sig)
            except OSError:
                pass

    for sig in passed_on:
        signal.signal(sig, pass_on)
    try:
        child = subprocess.Popen(command, close_fds=False, preexec_fn=die_with_parent)
    except OSError as error:
        sys.stderr.write(f"hang_guard: cannot run {command[0]}: {error}\n")
        return 127
    pidfd = os.pidfd_open(child.pid)
    if not wait_until(pidfd, time.monotonic() + bound):
        give_evidence_and_kill(child.pid, bound, log, lines, only, term_watched=None)
        child.wait()
        return 128 + signal.SIGKILL
    code = child.wait()
    if code >= 0:
        return code
    # Ends by the same signal, so that the caller sees what the command saw.
    sig = -code
    signal.signal(sig, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, [sig])
    os.kill(os.getpid(), sig)
    return 128 + sig


def main():
    bound, log, lines, only, pid, term, command = parse(sys.argv[1:])
    if pid is not None:
        return watch(bound, log, lines, only, pid, term)
    return run(bound, log, lines, only, command)


if __name__ == "__main__":
    sys.exit(main())
