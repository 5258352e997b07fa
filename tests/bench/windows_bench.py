"""Extra windows beside the engine's own bare browser: how fast `window.open()` brings a platform
page up, what each open window costs, and what is left once windows have been closed.

The program and MiniBrowser run on the same local 53 KB Persian platform page (the program opens
it as its sign-in page, MiniBrowser is given it). The page waits on a request that the benchmark
holds until it wants a window (so nothing runs between windows), then calls `window.open()` on
another 53 KB platform page, which reports the time from that call to its own `load` event.
Windows are closed the way a user does, by the window manager's close request, so the same steps
hold for both. Measured:

- open: `window.open()` → the new window's `load`, for each of the first WINDOWS windows of a
  run, over ROUNDS interleaved rounds (each round a fresh run of each, with fresh folders);
- memory: the process tree's PSS and private memory with no extra window and with WINDOWS extra
  windows open (5 s after the last load), per window;
- cycles: CYCLES windows opened and closed one after another in one run of each, the tree's PSS and
  private memory (3 s after a close) after the first 10 and at checkpoints after that, and with
  `--detail` each process's private memory. Private memory is what the tree itself holds; its PSS
  also moves with how many other processes on the machine map the same libraries.

Run it on a display with a session bus, from the repository:

    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
        /usr/bin/python3 tests/bench/windows_bench.py build/default

`--rounds N`, `--windows N` and `--cycles N` change the sizes (1,000 cycles: `--cycles 1000`);
`--baseline PATH` interleaves another build of the program; `--skip-cycles` and `--cycles-only`
run parts of it; `--detail` prints each process's private memory at every checkpoint. It measures
and prints; it never fails.
"""

from __future__ import annotations

import argparse
import json
import pathlib
import statistics
import sys
import time
from dataclasses import dataclass, field

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from bench_support import (  # noqa: E402
    Contender, Platform, XWindows, contenders_for, fresh_home, private_by_process, tree_private_mib, tree_pss_mib,
)
from startup_bench import Spawned, sleep_until, spread  # noqa: E402

SETTLE_SECONDS = 5
CLOSE_SETTLE_SECONDS = 3


@dataclass
class Round:
    opens_ms: list[float] = field(default_factory=list)
    pss_before: float = 0.0
    pss_after: float = 0.0
    private_before: float = 0.0
    private_after: float = 0.0


class Session:
    """One run of a contender on the opener page, with the windows it has on the display."""

    def __init__(self, contender: Contender, platform: Platform, home):
        self.platform = platform
        platform.new_opener()
        self.mark = platform.mark()
        self.spawned = Spawned(contender.command(platform.origin), home.env(platform.origin))
        self.windows = XWindows(self.spawned.pid)
        self.opened = 0
        try:
            loaded, _ = platform.wait_for("/__bench/loaded", self.mark)
            self.windows.wait_for_count(1)
            sleep_until(loaded + SETTLE_SECONDS)
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def open_one(self) -> tuple[float, int]:
        """Opens one window from the page; gives its open time and its X window."""
        before = set(self.windows.mapped())
        self.opened += 1
        mark = self.platform.mark()
        for attempt in range(3):
            self.platform.open_window(self.opened)
            try:
                self.platform.wait_for("/__bench/opened", mark, query=f"n={self.opened}", timeout=20)
                break
            except TimeoutError:
                # The opener page came back after its web process ended: the request it had
                # waiting went with the old process, and may have taken this window's turn.
                if attempt == 2:
                    raise
        took, *self.parts = json.loads(self.platform.body_of("/__bench/opened", mark))
        window = self.windows.wait_for_new(before)
        return took, window

    def close(self, window: int) -> None:
        self.windows.close(window)
        self.windows.wait_until_gone(window)

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, *exc) -> None:
        self.windows.disconnect()
        self.spawned.__exit__(*exc)


def one_round(contender: Contender, platform: Platform, windows: int) -> Round:
    result = Round()
    with fresh_home() as home, Session(contender, platform, home) as session:
        pid = session.spawned.pid
        result.pss_before, result.private_before = tree_pss_mib(pid), tree_private_mib(pid)
        for _ in range(windows):
            took, _window = session.open_one()
            result.opens_ms.append(took)
            time.sleep(0.5)
        time.sleep(SETTLE_SECONDS)
        result.pss_after, result.private_after = tree_pss_mib(pid), tree_private_mib(pid)
    return result


def print_opens(results: dict[str, list[Round]], windows: int) -> None:
    print(f"\n`window.open()` → the new window's `load`, ms (median over rounds, min–max); "
          "per window of a run, then over all windows")
    reference = statistics.median(t for r in results["MiniBrowser"] for t in r.opens_ms)
    header = "| | " + " | ".join(f"#{n}" for n in range(1, windows + 1)) + " | all | ratio | worst |"
    print(header)
    print("|" + "---|" * (windows + 5))
    for name, rounds in results.items():
        per_window = [statistics.median(r.opens_ms[n] for r in rounds) for n in range(windows)]
        every = [t for r in rounds for t in r.opens_ms]
        print(f"| {name} | " + " | ".join(f"{t:.0f}" for t in per_window)
              + f" | {spread(every, 'ms')} | {statistics.median(every) / reference:.2f}× "
              f"| {max(every) / reference:.2f}× |")


def print_memory(results: dict[str, list[Round]], windows: int) -> None:
    print(f"\nMemory of the process tree with no extra window and with {windows} open "
          "(median over rounds), and per extra window")
    print("| | PSS, none | PSS, all open | PSS per window | private per window | ratio |")
    print("|---|---|---|---|---|---|")
    reference = statistics.median((r.private_after - r.private_before) / windows
                                  for r in results["MiniBrowser"])
    for name, rounds in results.items():
        before = statistics.median(r.pss_before for r in rounds)
        after = statistics.median(r.pss_after for r in rounds)
        pss = statistics.median((r.pss_after - r.pss_before) / windows for r in rounds)
        private = statistics.median((r.private_after - r.private_before) / windows for r in rounds)
        print(f"| {name} | {before:.0f} MiB | {after:.0f} MiB | {pss:.1f} MiB | {private:.1f} MiB "
              f"| {private / reference:.2f}× |")


def cycles(contender: Contender, platform: Platform, count: int, detail: bool) -> None:
    checkpoints = sorted({10, *range(50, count + 1, 50 if count <= 200 else 100), count})
    with fresh_home() as home, Session(contender, platform, home) as session:
        pid = session.spawned.pid
        at_ten = None
        pss_line, private_line = [], []
        opens = []
        began = time.monotonic()
        for n in range(1, count + 1):
            took, window = session.open_one()
            opens.append(took)
            session.close(window)
            if n not in checkpoints:
                continue
            time.sleep(CLOSE_SETTLE_SECONDS)
            now = (tree_pss_mib(pid), tree_private_mib(pid))
            at_ten = at_ten or now
            pss_line.append(f"{n}: {now[0]:.0f} ({100 * (now[0] - at_ten[0]) / at_ten[0]:+.1f} %)")
            private_line.append(f"{n}: {now[1]:.0f} ({100 * (now[1] - at_ten[1]) / at_ten[1]:+.1f} %)")
            if detail:
                print(f"    {contender.name} after {n}, private by process: " + ", ".join(
                    f"{p} {m:.0f}" for p, m in private_by_process(pid)), flush=True)
        # A page process that ended and came back loads the opener page again.
        again = session.platform.count("/__bench/loaded", session.mark) - 1
        print(f"  {contender.name:<16} open {spread(opens, 'ms')}, {time.monotonic() - began:.0f} s"
              + (f"; the opener page loaded again {again} times" if again else "")
              + "\n    PSS MiB after N cycles (change from 10): " + ", ".join(pss_line)
              + "\n    private MiB after N cycles (change from 10): " + ", ".join(private_line),
              flush=True)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--windows", type=int, default=10)
    parser.add_argument("--cycles", type=int, default=200)
    parser.add_argument("--baseline", help="another build's kelvaro-desktop, run interleaved")
    parser.add_argument("--skip-cycles", action="store_true")
    parser.add_argument("--cycles-only", action="store_true")
    parser.add_argument("--detail", action="store_true")
    args = parser.parse_args()

    # The bare browser lets pages open windows, as the program does.
    contenders = contenders_for(args.build, args.baseline, "--javascript-can-open-windows-automatically=true")

    platform = Platform()
    platform.opener = True
    try:
        if not args.cycles_only:
            results = {c.name: [] for c in contenders}
            for round_ in range(args.rounds):
                order = contenders[round_ % len(contenders):] + contenders[:round_ % len(contenders)]
                for contender in order:
                    results[contender.name].append(one_round(contender, platform, args.windows))
                print(f"round {round_ + 1}/{args.rounds}: " + ", ".join(
                    f"{c.name} " + " ".join(f"{t:.0f}" for t in results[c.name][-1].opens_ms)
                    for c in contenders), file=sys.stderr, flush=True)
            print_opens(results, args.windows)
            print_memory(results, args.windows)
        if not args.skip_cycles:
            print(f"\n{args.cycles} windows opened and closed one after another")
            for contender in contenders:
                cycles(contender, platform, args.cycles, args.detail)
    finally:
        platform.close()


if __name__ == "__main__":
    main()
