"""Start-up, memory and idle CPU of the program beside the engine's own bare browser.

The program and MiniBrowser run interleaved on the same local 53 KB Persian page (the program goes
through its start page to `/login/app`, MiniBrowser opens `/login/app` itself), a warm-up run of
each first, then RUNS runs of each. Every run gets fresh user folders: copied from that
contender's warm-up (data and caches as on a user's everyday start) or, in the empty-cache variant,
empty (a new user's first run). Measured per run:

- start: spawn until the page's `load` event has reached the server;
- PSS of the whole process tree 5 s after load;
- CPU time of the tree from load to +10 s and from +10 s to +20 s.

Then the program's idle CPU per 10 s with the platform page, with the offline page (the platform
refuses connections), while the start page waits for a platform that never answers, and with the
main-agency dialog open; and the memory a second window costs.

Run it on a display with a session bus, from the repository:

    xvfb-run -a dbus-run-session -- python3 tests/bench/startup_bench.py build/default

`--runs N` changes the number of runs, `--baseline PATH` adds another build of the program to the
interleaving (its ratios are to MiniBrowser too), `--detail` prints each process's share, and
`--skip-idle` leaves out the idle and second-window part. It measures and prints; it never fails.
"""

from __future__ import annotations

import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from bench_support import (  # noqa: E402
    Contender, Platform, closed_origin, contenders_for, cpu_ms_between, cpu_ms_by_process, cpu_ticks,
    fresh_home, pss_by_process, process_tree, tree_pss_mib,
)

DIALOG_TITLE = "بنگاه اصلی"
IDLE_RUNS = 3


@dataclass
class Run:
    start_ms: float
    asked_ms: float  # spawn until the page was asked of the server
    page_timing: list[int]  # the page's own timing, in ms after its navigation began
    pss_mib: float = 0.0
    cpu_first_ms: float = 0.0
    cpu_second_ms: float = 0.0
    pss_detail: list = field(default_factory=list)
    cpu_detail: list = field(default_factory=list)


class Spawned:
    """One contender's process; on leaving, its whole tree is killed by process id."""

    def __init__(self, command: list[str], env: dict[str, str]):
        self.started = time.monotonic()
        self.proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.pid = self.proc.pid

    def __enter__(self) -> "Spawned":
        return self

    def __exit__(self, *exc) -> None:
        for pid in reversed(process_tree(self.pid)):
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        self.proc.wait()


def sleep_until(moment: float) -> None:
    time.sleep(max(0.0, moment - time.monotonic()))


def one_run(contender: Contender, platform: Platform, template: pathlib.Path | None,
            settle: bool, keep: pathlib.Path | None = None) -> Run:
    with fresh_home(template) as home:
        mark = platform.mark()
        with Spawned(contender.command(platform.origin), home.env(platform.origin)) as spawned:
            loaded, _ = platform.wait_for("/__bench/loaded", mark)
            asked, _ = platform.wait_for("GET /login/app", mark)
            run = Run((loaded - spawned.started) * 1000, (asked - spawned.started) * 1000,
                      json.loads(platform.body_of("/__bench/loaded", mark)))
            if settle:
                at_load = cpu_ticks(spawned.pid)
                sleep_until(loaded + 5)
                run.pss_mib = tree_pss_mib(spawned.pid)
                run.pss_detail = pss_by_process(spawned.pid)
                sleep_until(loaded + 10)
                at_ten = cpu_ticks(spawned.pid)
                sleep_until(loaded + 20)
                at_twenty = cpu_ticks(spawned.pid)
                run.cpu_first_ms = cpu_ms_between(at_load, at_ten)
                run.cpu_second_ms = cpu_ms_between(at_ten, at_twenty)
                run.cpu_detail = cpu_ms_by_process(spawned.pid, at_ten, at_twenty)
            else:
                time.sleep(1)  # let the run's writes settle before the folders go
        if keep is not None:
            shutil.copytree(home.path, keep, symlinks=True, ignore=shutil.ignore_patterns("runtime"))
    return run


# ---- the table ------------------------------------------------------------------------------


def spread(values: list[float], unit: str) -> str:
    return f"{statistics.median(values):.0f} ({min(values):.0f}–{max(values):.0f}) {unit}"


def ratio(value: float, reference: float) -> str:
    return f"{value / reference:.2f}×" if reference > 0 else "—"


def print_table(results: dict[str, dict[str, list[Run]]], reference: str, settled: bool) -> None:
    columns = [
        ("start", "warm", lambda r: r.start_ms, "ms"),
        ("start, empty cache", "empty", lambda r: r.start_ms, "ms"),
        ("PSS 5 s after load", "warm", lambda r: r.pss_mib, "MiB"),
        ("CPU load→+10 s", "warm", lambda r: r.cpu_first_ms, "ms"),
        ("CPU +10→+20 s", "warm", lambda r: r.cpu_second_ms, "ms"),
    ][:None if settled else 2]
    header = f"| {'':<16} |" + "".join(f" {title} | ratio |" for title, *_ in columns)
    print(header)
    print("|" + "---|" * (1 + 2 * len(columns)))
    for name, variants in results.items():
        cells = []
        for _, variant, pick, unit in columns:
            values = [pick(r) for r in variants[variant]]
            ref = statistics.median(pick(r) for r in results[reference][variant])
            cells.append(f" {spread(values, unit)} | {ratio(statistics.median(values), ref)} |")
        print(f"| {name:<16} |" + "".join(cells))


def print_detail(results: dict[str, dict[str, list[Run]]]) -> None:
    print("\nWhere the start goes (medians, ms): spawn → the page asked of the server → its load; "
          "in the page, after its navigation began: response start, response end, DOM interactive, "
          "DOMContentLoaded done, load")
    for name, variants in results.items():
        for variant, runs in variants.items():
            asked = statistics.median(r.asked_ms for r in runs)
            rest = statistics.median(r.start_ms - r.asked_ms for r in runs)
            inside = [statistics.median(column) for column in zip(*(r.page_timing[1:] for r in runs))]
            print(f"  {name:<16} {variant:<6} {asked:5.0f} + {rest:4.0f};  "
                  + " ".join(f"{value:4.0f}" for value in inside))
    for name, variants in results.items():
        runs = sorted(variants["warm"], key=lambda r: r.pss_mib)
        middle = runs[len(runs) // 2]
        if not middle.pss_detail:
            continue
        print(f"\n{name}, the run of median PSS: PSS 5 s after load, CPU +10→+20 s, per process")
        cpu = dict(middle.cpu_detail)
        for process, pss in middle.pss_detail:
            print(f"  {process:<32} {pss:7.1f} MiB  {cpu.get(process, 0):6.0f} ms")


# ---- idle and the second window -------------------------------------------------------------


def idle_cpu(program: Contender, platform: Platform, origin: str, begin, detail: bool) -> list[float]:
    """CPU per 10 s of the program's tree once `begin(spawned)` says the state is reached."""
    used = []
    for _ in range(IDLE_RUNS):
        with fresh_home(program.template) as home:
            mark = platform.mark()
            with Spawned(program.command(origin), home.env(origin)) as spawned:
                begin(spawned, mark)
                before = cpu_ticks(spawned.pid)
                time.sleep(10)
                after = cpu_ticks(spawned.pid)
                used.append(cpu_ms_between(before, after))
                if detail:
                    print("   ", ", ".join(f"{p} {ms:.0f} ms"
                                           for p, ms in cpu_ms_by_process(spawned.pid, before, after)))
    return used


def open_dialog(spawned: Spawned) -> None:
    """Presses the star in the main window's title bar and waits for the dialog to map."""
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                             str(spawned.pid)], capture_output=True, text=True, timeout=30)
    wid = window.stdout.split()[0]
    shape = dict(line.split("=") for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True, text=True,
        timeout=10).stdout.split())
    # The star is the first button of the bar's left group: 6 px in, 32 px wide, 40 px high.
    x, y = int(shape["X"]) + 22, int(shape["Y"]) + 20
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True, timeout=10)
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", DIALOG_TITLE],
                   capture_output=True, timeout=30, check=True)


def idle_part(program: Contender, platform: Platform, detail: bool) -> None:
    # Steady idle: the engine's own work after a load or a dialog (collections, caches given
    # back) is over within about 30 s and comes once, so the ten seconds measured begin there.
    def after_load(spawned: Spawned, mark: int) -> None:
        loaded, _ = platform.wait_for("/__bench/loaded", mark)
        sleep_until(loaded + 30)

    def after(seconds: float):
        return lambda spawned, mark: sleep_until(spawned.started + seconds)

    def with_dialog(spawned: Spawned, mark: int) -> None:
        loaded, _ = platform.wait_for("/__bench/loaded", mark)
        sleep_until(loaded + 2)
        open_dialog(spawned)
        time.sleep(30)

    scenarios = [
        ("platform page (load +30 s)", platform.origin, after_load),
        # Its attempts come 3, 7.5, 14.25, 24.4, 39.6 and 62.4 s after it opens: the ten seconds
        # from +42 s lie between two of them.
        ("offline page (+42 s)", closed_origin(), after(42)),
        ("start page waiting (+5 s)", platform.origin, after(5)),
        ("dialog open (+30 s)", platform.origin, with_dialog),
    ]
    print(f"\nIdle CPU of the program's process tree per 10 s, {IDLE_RUNS} runs each "
          "(median, min–max; % of one core)")
    for name, origin, begin in scenarios:
        platform.hang = name.startswith("start page waiting")
        try:
            if detail:
                print(f"  {name}:")
            used = idle_cpu(program, platform, origin, begin, detail)
        except (subprocess.SubprocessError, TimeoutError, IndexError) as error:
            print(f"  {name:<28} not measured: {error}")
            continue
        finally:
            platform.hang = False
        print(f"  {name:<28} {spread(used, 'ms')}  {statistics.median(used) / 100:.2f} %")

    # The second window: 6 s after its load the sign-in page opens one more of the platform's
    # pages; the tree's PSS 5 s after each load.
    platform.second = True
    one, two = [], []
    try:
        for _ in range(IDLE_RUNS):
            with fresh_home(program.template) as home:
                mark = platform.mark()
                with Spawned(program.command(platform.origin), home.env(platform.origin)) as spawned:
                    loaded, _ = platform.wait_for("/__bench/loaded", mark)
                    sleep_until(loaded + 5)
                    one.append(tree_pss_mib(spawned.pid))
                    second, _ = platform.wait_for("/__bench/loaded", mark, "page=%2Fsecond")
                    sleep_until(second + 5)
                    two.append(tree_pss_mib(spawned.pid))
                    if detail:
                        print("   ", ", ".join(f"{p} {m:.0f} MiB" for p, m in pss_by_process(spawned.pid)))
    except TimeoutError as error:
        print(f"  second window not measured: {error}")
        return
    finally:
        platform.second = False
    cost = [b - a for a, b in zip(one, two)]
    print(f"\nMemory, {IDLE_RUNS} runs: one window {spread(one, 'MiB')}, two windows "
          f"{spread(two, 'MiB')}: the second window costs {spread(cost, 'MiB')}")


# ---- main -----------------------------------------------------------------------------------


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--baseline", help="another build's kelvaro-desktop, run interleaved")
    parser.add_argument("--detail", action="store_true")
    parser.add_argument("--skip-idle", action="store_true")
    parser.add_argument("--idle-only", action="store_true")
    parser.add_argument("--start-only", action="store_true",
                        help="only the start times, with no memory or CPU figures")
    args = parser.parse_args()

    contenders = contenders_for(args.build, args.baseline)

    platform = Platform()
    with tempfile.TemporaryDirectory(prefix="kelvaro-bench-warm-") as warm:
        for contender in contenders:
            contender.template = pathlib.Path(warm) / contender.name
            one_run(contender, platform, None, settle=False, keep=contender.template)
        if args.idle_only:
            args.runs = 0

        results = {c.name: {"warm": [], "empty": []} for c in contenders}
        for round_ in range(args.runs):
            # Each round turns the order round, so no contender always runs first.
            order = contenders[round_ % len(contenders):] + contenders[:round_ % len(contenders)]
            for contender in order:
                results[contender.name]["warm"].append(
                    one_run(contender, platform, contender.template, settle=not args.start_only))
                results[contender.name]["empty"].append(
                    one_run(contender, platform, None, settle=False))
            print(f"round {round_ + 1}/{args.runs}: " + ", ".join(
                f"{c.name} {results[c.name]['warm'][-1].start_ms:.0f}/"
                f"{results[c.name]['empty'][-1].start_ms:.0f} ms" for c in contenders),
                file=sys.stderr, flush=True)

        if args.runs > 0:
            print(f"\nStart-up and memory: {args.runs} interleaved runs each after a warm-up "
                  "(median, min–max; ratio of the medians to MiniBrowser's)\n")
            print_table(results, "MiniBrowser", settled=not args.start_only)
            if args.detail or args.start_only:
                print_detail(results)
        if not args.skip_idle and not args.start_only:
            idle_part(contenders[0], platform, args.detail)
    platform.close()


if __name__ == "__main__":
    main()
