"""Start-up time and memory of the program beside a bare WebKitGTK window.

Measures, over several runs each, the time from spawn until the platform's sign-in page has run
its scripts (the mock platform records the page's report), and the proportional set size (PSS)
of the whole process tree a few seconds later. The bare window is WebKitGTK's MiniBrowser on the
same page. Run it on a display with a session bus, for example:

    xvfb-run -a dbus-run-session -- python3 tests/bench/startup_bench.py build/default
"""

from __future__ import annotations

import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))
from mock_platform import Platform  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
RUNS = 5
SETTLE_SECONDS = 3.0


def process_tree(root: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry.name))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def pss_kib(pids: list[int]) -> int:
    total = 0
    for pid in pids:
        try:
            for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def one_run(command: list[str], env: dict[str, str], platform: Platform) -> tuple[float, int]:
    before = len(platform.recorded("/__mock/shell"))
    start = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while len(platform.recorded("/__mock/shell")) == before:
            if time.monotonic() - start > 60:
                raise TimeoutError(f"{command[0]} never loaded the page")
            time.sleep(0.005)
        loaded = time.monotonic() - start
        time.sleep(SETTLE_SECONDS)
        return loaded, pss_kib(process_tree(proc.pid))
    finally:
        proc.kill()
        proc.wait()


def measure(name: str, command: list[str], platform: Platform) -> None:
    # One home for all runs, as a user's everyday start: the first run fills the caches and is
    # reported apart.
    times, memory = [], []
    with tempfile.TemporaryDirectory() as home:
        runtime = pathlib.Path(home) / "runtime"
        runtime.mkdir(mode=0o700)
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=str(runtime),
                   XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
                   XDG_CACHE_HOME=f"{home}/.cache", KELVARO_ORIGIN=platform.origin)
        for _ in range(RUNS + 1):
            loaded, pss = one_run(command, env, platform)
            times.append(loaded * 1000)
            memory.append(pss / 1024)
    print(f"{name:<16} first run {times[0]:.0f} ms; then", [round(t) for t in times[1:]])
    times, memory = times[1:], memory[1:]
    print(f"{name:<16} page loaded: median {statistics.median(times):7.0f} ms "
          f"(min {min(times):.0f}, max {max(times):.0f});  "
          f"PSS: median {statistics.median(memory):6.0f} MiB")


def main() -> None:
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/default")
    with Platform() as platform:
        sign_in = f"{platform.origin}/login/app"
        measure("kelvaro-desktop", [str(build / "src" / "kelvaro-desktop")], platform)
        if pathlib.Path(MINIBROWSER).exists():
            measure("bare window", [MINIBROWSER, sign_in], platform)


if __name__ == "__main__":
    main()
