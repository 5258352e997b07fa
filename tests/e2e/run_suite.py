"""Runs pytest with the given arguments and leaves no process of the run behind.

The fixtures stop what they start (Xvfb, Weston, window managers, the program), but a run that
ends abruptly (a crash of pytest, a timeout of CTest) skips them, and their servers would live on.
This runner adopts every orphan of the run (it is the run's subreaper) and ends the ones still
there once pytest has ended, however pytest ended.
"""

from __future__ import annotations

import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper() -> None:
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def children() -> list[int]:
    found = []
    me = str(os.getpid())
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                # The parent's pid follows the state, after the command name in parentheses.
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[1] == me:
            found.append(int(entry))
    return found


def reap() -> None:
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def end_leftovers(grace: float = 10.0) -> None:
    """Asks every adopted process to end, then kills what is still there after the grace time."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in children():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while True:
            reap()
            if not children() or time.monotonic() > deadline:
                break
            time.sleep(0.05)


def main() -> int:
    become_subreaper()
    suite = subprocess.Popen([sys.executable, "-m", "pytest", *sys.argv[1:]])
    # CTest ends a test that runs too long with SIGTERM: pass it on, then clean up as usual.
    signal.signal(signal.SIGTERM, lambda *_: suite.terminate())
    code = suite.wait()
    end_leftovers()
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())
