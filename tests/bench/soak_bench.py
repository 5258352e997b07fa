"""Memory after bursts of page reports: the PSS of the program's process tree before a burst,
right after it and 30 s after it, and each process's share.

The platform page sends its reports through the page bridge as fast as they are answered, each a
new, rising unread count with the colours flipping: every report pushes the title bar, redraws the
badge and, while the window is not focused, asks for attention and shows a notification (to
python-dbusmock's notification daemon, started on the bus when it is there). Run it on a display
with a session bus, from the repository:

    xvfb-run -a dbus-run-session -- python3 tests/bench/soak_bench.py build/default

`--reports N` sets the size of each burst (2,000 by default), `--bursts K` how many bursts follow
one another, each measured. It measures and prints; it never fails.
"""

from __future__ import annotations

import argparse
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from bench_support import (  # noqa: E402
    Platform, fresh_home, private_by_process, tree_private_mib, tree_pss_mib,
)
from startup_bench import Spawned, sleep_until  # noqa: E402

SETTLE_SECONDS = 5
IDLE_SECONDS = 30


def notification_daemon() -> subprocess.Popen | None:
    """python-dbusmock's notification daemon on the session bus, when python-dbusmock is there."""
    try:
        return subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
                                 "notification_daemon"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    except OSError:
        return None


class Memory:
    """The tree's PSS and its private memory (which other processes on the machine cannot move),
    and each process's private memory."""

    def __init__(self, pid: int):
        self.pss = tree_pss_mib(pid)
        self.private = tree_private_mib(pid)
        self.shares = private_by_process(pid)

    def since(self, start: "Memory") -> str:
        return (f"PSS {self.pss:.1f} MiB ({self.pss - start.pss:+.1f}, "
                f"{100 * (self.pss - start.pss) / start.pss:+.1f} %), private {self.private:.1f} MiB "
                f"({self.private - start.private:+.1f}, "
                f"{100 * (self.private - start.private) / start.private:+.1f} %)\n    private by process: "
                + ", ".join(f"{name} {mib:.1f}" for name, mib in self.shares))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--reports", type=int, default=2000)
    parser.add_argument("--bursts", type=int, default=1)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    program = build / "src" / "kelvaro-desktop" if build.is_dir() else build

    daemon = notification_daemon()
    platform = Platform()
    platform.bursts = True
    try:
        with fresh_home() as home:
            mark = platform.mark()
            with Spawned([str(program)], home.env(platform.origin)) as spawned:
                loaded, _ = platform.wait_for("/__bench/loaded", mark)
                sleep_until(loaded + SETTLE_SECONDS)
                start = Memory(spawned.pid)
                print(f"before: {start.since(start)}")
                for number in range(1, args.bursts + 1):
                    mark = platform.mark()
                    began = time.monotonic()
                    platform.burst(args.reports)
                    done, query = platform.wait_for("/__bench/burst", mark, timeout=3600)
                    print(f"burst {number} ({query} in {done - began:.1f} s), right after: "
                          f"{Memory(spawned.pid).since(start)}")
                    sleep_until(done + IDLE_SECONDS)
                    print(f"burst {number}, {IDLE_SECONDS} s later: {Memory(spawned.pid).since(start)}")
    finally:
        platform.close()
        if daemon is not None:
            daemon.kill()
            daemon.wait()


if __name__ == "__main__":
    main()
