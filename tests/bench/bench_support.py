"""What the benchmarks share: a platform served on 127.0.0.1, the process tree's memory and CPU,
and fresh user folders for each run.

The platform serves one Persian sign-in page of about 53 KB (`/login/app`) that reports its
`load` event, a second page for an extra window, a page that sends bursts of page reports, a page
that opens windows when told to, and the health probe. It can also accept connections and never
answer (a platform that hangs). `XWindows` finds a program's windows on the X display and closes
them as a window manager does.
"""

from __future__ import annotations

import contextlib
import os
import pathlib
import queue
import shutil
import socket
import tempfile
import threading
import time
from dataclasses import dataclass
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# ---- the platform ---------------------------------------------------------------------------

_ROW = (
    "<tr><td>{n}</td><td>آپارتمان {n} خوابه در محلهٔ {area}</td><td>{size} متر مربع</td>"
    "<td>{price} میلیون تومان</td><td><span class=\"tag\">{state}</span></td></tr>\n"
)
_AREAS = ["ونک", "سعادت‌آباد", "پونک", "نارمک", "تجریش", "یوسف‌آباد", "جردن", "شهرک غرب"]
_STATES = ["فروش", "اجاره", "رهن کامل", "پیش‌فروش"]

# Reports its load to the server once, as a platform page's scripts would run, with the page's
# own timing (ms after its navigation began: fetch start, response start and end, DOM interactive,
# DOMContentLoaded done, load); with SECOND it opens an extra window of the platform 6 s later.
_LOADED = """
addEventListener('load', () => {
  const n = performance.getEntriesByType('navigation')[0];
  const at = (name) => Math.round(n[name]);
  const timing = [at('fetchStart'), at('responseStart'), at('responseEnd'), at('domInteractive'),
                  at('domContentLoadedEventEnd'), at('loadEventStart')];
  fetch('/__bench/loaded?page=' + encodeURIComponent(location.pathname),
        {method: 'POST', body: JSON.stringify(timing)});
  if (SECOND) setTimeout(() => window.open('/second', '_blank'), 6000);
});
"""

# A platform page that, each time the server lets it go on (a request it holds until then, so
# nothing runs while it waits), sends a burst of page reports through the page bridge as fast as
# they are answered: a rising count each, the colours flipping. It tells the server when each burst
# is done.
_BURST = """
addEventListener('load', async () => {
  fetch('/__bench/loaded?page=' + encodeURIComponent(location.pathname), {method: 'POST'});
  const invoke = window.__bridge__ && window.__bridge__.invoke;
  let count = 0;
  for (;;) {
    const size = Number(await (await fetch('/__bench/go', {cache: 'no-store'})).text());
    let answered = 0;
    for (let i = 0; invoke && i < size; i++) {
      count++;
      try { await invoke('page_state', {dark: count % 2 === 0, unread: count}); answered++; }
      catch (_) {}
    }
    await fetch('/__bench/burst?answered=' + answered, {method: 'POST'});
  }
});
"""


# Opens a platform window each time the server lets it go on (a request it holds until then, so
# nothing runs between windows), passing the moment of the call; the new page reports how long
# it took from that moment to its own `load`.
_OPENER = """
addEventListener('load', async () => {
  fetch('/__bench/loaded?page=' + encodeURIComponent(location.pathname), {method: 'POST'});
  for (;;) {
    const n = (await (await fetch('/__bench/next', {cache: 'no-store'})).text());
    const at = performance.timeOrigin + performance.now();
    window.open('/extra?n=' + n + '&at=' + at, '_blank');
  }
});
"""

_OPENED = """
addEventListener('load', () => {
  const asked = new URLSearchParams(location.search);
  const at = Number(asked.get('at'));
  const n = performance.getEntriesByType('navigation')[0];
  const parts = ['fetchStart', 'connectStart', 'requestStart', 'responseStart', 'responseEnd',
                 'domInteractive', 'loadEventStart'].map((name) => Math.round(n[name]));
  const took = performance.timeOrigin + performance.now() - at;
  fetch('/__bench/opened?n=' + asked.get('n'), {method: 'POST',
        body: JSON.stringify([took, Math.round(performance.timeOrigin - at), ...parts])});
});
"""


def _sign_in_page(second: bool, script: str | None = None) -> bytes:
    rows = "".join(
        _ROW.format(n=n, area=_AREAS[n % len(_AREAS)], size=60 + n % 140,
                    price=1500 + 37 * n, state=_STATES[n % len(_STATES)])
        for n in range(1, 231)
    )
    if script is None:
        script = _LOADED.replace("SECOND", "true" if second else "false")
    return f"""<!doctype html>
<html lang="fa" dir="rtl"><head><meta charset="utf-8"><title>ورود به سامانه</title>
<style>
body {{ margin: 0; font: 15px/1.8 Tahoma, sans-serif; background: #f8f9ff; color: #141c27; }}
header {{ padding: 16px 24px; background: #04254c; color: #fff; }}
form {{ display: grid; gap: 12px; max-width: 360px; margin: 24px auto; }}
input, button {{ height: 44px; border-radius: 8px; border: 1px solid #c4c6cf; padding: 0 12px; }}
table {{ border-collapse: collapse; width: calc(100% - 48px); margin: 0 24px 24px; }}
td {{ border-bottom: 1px solid #e3e8f2; padding: 6px 8px; }}
.tag {{ background: #eff4ff; border-radius: 6px; padding: 2px 8px; }}
</style></head>
<body><header><h1>سامانهٔ بنگاه‌های املاک</h1></header>
<form><label>نام کاربری<input name="user"></label><label>گذرواژه<input name="pass" type="password"></label>
<button type="button">ورود</button></form>
<table>{rows}</table>
<script>{script}</script></body></html>
""".encode()


def _burst_page() -> bytes:
    return f"""<!doctype html><html lang="fa" dir="rtl"><head><meta charset="utf-8">
<title>پنل</title></head><body><h1>پنل</h1>
<div data-slot="notification-bell"><span data-slot="live-badge"></span></div>
<script>{_BURST}</script></body></html>
""".encode()


class Platform:
    """The benchmark's platform on 127.0.0.1. `second` makes the sign-in page open an extra window;
    `hang` makes every request wait for ever; `bursts` makes the sign-in page the page of report
    bursts, each of the size given to `burst`; `opener` makes it the page that opens a window
    at each `open_window`."""

    def __init__(self) -> None:
        self.second = False
        self.hang = False
        self.bursts = False
        self.opener = False
        self._sizes: queue.Queue[int] = queue.Queue()
        self._opens: queue.Queue[int] = queue.Queue()
        self._events: list[tuple[str, float, str, str]] = []
        self._cond = threading.Condition()
        platform = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args) -> None:
                pass

            def do_POST(self) -> None:
                url = urlsplit(self.path)
                body = self.rfile.read(int(self.headers.get("Content-Length", "0") or 0))
                platform._note(url.path, url.query, body.decode(errors="replace"))
                self._answer(204, "text/plain", b"")

            def do_GET(self) -> None:
                platform._note("GET " + urlsplit(self.path).path, "")
                if platform.hang:
                    # Holds the connection open and never answers, as a platform that hangs.
                    while platform.hang:
                        time.sleep(0.2)
                    return
                url = urlsplit(self.path)
                if url.path == "/login/app" and platform.bursts:
                    self._answer(200, "text/html; charset=utf-8", _burst_page())
                elif url.path == "/__bench/go":
                    size = platform._sizes.get()
                    self._answer(200, "text/plain", str(size).encode())
                elif url.path == "/__bench/next":
                    self._answer(200, "text/plain", str(platform._opens.get()).encode())
                elif url.path == "/login/app" and platform.opener:
                    self._answer(200, "text/html; charset=utf-8", _sign_in_page(False, _OPENER))
                elif url.path == "/extra":
                    self._answer(200, "text/html; charset=utf-8", _sign_in_page(False, _OPENED))
                elif url.path == "/login/app":
                    self._answer(200, "text/html; charset=utf-8", _sign_in_page(platform.second))
                elif url.path == "/second":
                    self._answer(200, "text/html; charset=utf-8", _sign_in_page(False))
                elif url.path == "/internal/health":
                    self._answer(200, "application/json", b'{"ok":true}')
                else:
                    self._answer(404, "text/plain", b"not here")

            def _answer(self, status: int, kind: str, body: bytes) -> None:
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        class Server(ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request, client_address) -> None:
                pass  # a browser that drops a request it no longer wants (a closed window's)

        self._server = Server(("127.0.0.1", 0), Handler)
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    @property
    def origin(self) -> str:
        return f"http://localhost:{self._server.server_address[1]}"

    def burst(self, size: int) -> None:
        """Lets the page of bursts send `size` reports."""
        self._sizes.put(size)

    def new_opener(self) -> None:
        """A fresh queue of windows to open, for the next run's opener page: a run that ended
        leaves its own request waiting on the old one."""
        self._opens = queue.Queue()

    def open_window(self, number: int) -> None:
        """Lets the opener page open its window number `number`."""
        self._opens.put(number)

    def close(self) -> None:
        self.hang = False
        self._server.shutdown()
        self._server.server_close()

    def _note(self, path: str, query: str, body: str = "") -> None:
        with self._cond:
            self._events.append((path, time.monotonic(), query, body))
            self._cond.notify_all()

    def body_of(self, path: str, since: int) -> str:
        """The body of the first report to `path` after `since` (it must have come)."""
        with self._cond:
            return next(body for name, _, _, body in self._events[since:] if name == path)

    def count(self, path: str, since: int) -> int:
        """How many reports to `path` came after `since`."""
        with self._cond:
            return sum(1 for name, *_ in self._events[since:] if name == path)

    def mark(self) -> int:
        with self._cond:
            return len(self._events)

    def wait_for(self, path: str, since: int, query: str | None = None,
                 timeout: float = 60.0) -> tuple[float, str]:
        """The time and query of the first report to `path` (with that query, if given) after
        `since`."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for name, at, asked, _ in self._events[since:]:
                    if name == path and (query is None or asked == query):
                        return at, asked
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no {path} within {timeout:.0f} s")
                self._cond.wait(left)


@dataclass
class Contender:
    """A program measured: this build's, another build's to compare, or the engine's bare browser."""
    name: str
    program: list[str]
    opens_page_itself: bool  # MiniBrowser is given the page; the program finds it by itself
    template: pathlib.Path | None = None  # its warm-up's folders

    def command(self, origin: str) -> list[str]:
        return self.program + ([f"{origin}/login/app"] if self.opens_page_itself else [])


def contenders_for(build: str, baseline: str | None, *browser_args: str) -> list[Contender]:
    """The program of a build folder (or the program itself), then another build's program when
    given, then MiniBrowser with these arguments."""
    path = pathlib.Path(build)
    program = path / "src" / "kelvaro-desktop" if path.is_dir() else path
    found = [Contender("kelvaro-desktop", [str(program)], False)]
    if baseline:
        found.append(Contender("baseline", [baseline], False))
    found.append(Contender("MiniBrowser", [MINIBROWSER, *browser_args], True))
    return found


def closed_origin() -> str:
    """An origin on a port that nothing listens on: every connection is refused."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return f"http://localhost:{s.getsockname()[1]}"


# ---- the process tree -----------------------------------------------------------------------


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


def process_name(pid: int) -> str:
    try:
        return pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode().rsplit("/", 1)[-1]
    except OSError:
        return "?"


def memory_kib(pid: int, *fields: str) -> int:
    """The sum of those fields of the process's memory summary (smaps_rollup), in KiB."""
    total = 0
    try:
        for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            name, _, rest = line.partition(":")
            if name in fields:
                total += int(rest.split()[0])
    except (OSError, ValueError, IndexError):
        pass
    return total


def pss_kib(pid: int) -> int:
    return memory_kib(pid, "Pss")


def private_kib(pid: int) -> int:
    """Memory of the process's own: unlike PSS, no share of what other processes map too."""
    return memory_kib(pid, "Private_Clean", "Private_Dirty")


def tree_pss_mib(root: int) -> float:
    return sum(pss_kib(pid) for pid in process_tree(root)) / 1024


def tree_private_mib(root: int) -> float:
    return sum(private_kib(pid) for pid in process_tree(root)) / 1024


def pss_by_process(root: int) -> list[tuple[str, float]]:
    """Each process of the tree with its PSS in MiB, in the order the processes started."""
    return [(f"{process_name(pid)}[{pid}]", pss_kib(pid) / 1024) for pid in sorted(process_tree(root))]


def private_by_process(root: int) -> list[tuple[str, float]]:
    return [(f"{process_name(pid)}[{pid}]", private_kib(pid) / 1024) for pid in sorted(process_tree(root))]


def cpu_ticks(root: int) -> dict[int, int]:
    """User plus system time of every process in the tree, in clock ticks."""
    ticks = {}
    for pid in process_tree(root):
        try:
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            ticks[pid] = int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return ticks


def cpu_ms_between(before: dict[int, int], after: dict[int, int]) -> float:
    """CPU time the tree used between two samples; a process that started between them counts
    from its start."""
    used = sum(ticks - before.get(pid, 0) for pid, ticks in after.items())
    return used * 1000 / CLOCK_TICKS


def cpu_ms_by_process(root: int, before: dict[int, int], after: dict[int, int]) -> list[tuple[str, float]]:
    return [(f"{process_name(pid)}[{pid}]", (after[pid] - before.get(pid, 0)) * 1000 / CLOCK_TICKS)
            for pid in sorted(after)]


# ---- windows on the display -----------------------------------------------------------------


class XWindows:
    """The top-level windows a process shows on the X display (no window manager needed), and
    the window manager's close request."""

    def __init__(self, pid: int) -> None:
        from Xlib import display as xdisplay  # only the benchmarks of windows need it

        self.pid = pid
        self._dpy = xdisplay.Display()
        self._pid_atom = self._dpy.intern_atom("_NET_WM_PID")

    def mapped(self) -> list[int]:
        from Xlib import X
        from Xlib.error import XError

        found = []
        for window in self._dpy.screen().root.query_tree().children:
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                owner = window.get_full_property(self._pid_atom, X.AnyPropertyType)
            except XError:
                continue  # gone meanwhile
            if owner is not None and owner.value and owner.value[0] == self.pid:
                found.append(window.id)
        return found

    def wait_for_count(self, count: int, timeout: float = 60.0) -> list[int]:
        return self._wait(lambda: (lambda w: w if len(w) >= count else None)(self.mapped()),
                          f"{count} windows", timeout)

    def wait_for_new(self, before: set[int], timeout: float = 60.0) -> int:
        return self._wait(lambda: next((w for w in self.mapped() if w not in before), None),
                          "a new window", timeout)

    def wait_until_gone(self, window: int, timeout: float = 60.0) -> None:
        self._wait(lambda: window not in self.mapped() or None, "the window to close", timeout)

    def close(self, window: int) -> None:
        from Xlib import X
        from Xlib.protocol import event

        target = self._dpy.create_resource_object("window", window)
        message = event.ClientMessage(
            window=target, client_type=self._dpy.intern_atom("WM_PROTOCOLS"),
            data=(32, [self._dpy.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        target.send_event(message, event_mask=X.NoEventMask)
        self._dpy.sync()

    def disconnect(self) -> None:
        self._dpy.close()

    @staticmethod
    def _wait(find, what: str, timeout: float):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = find()
            if found:
                return found
            time.sleep(0.02)
        raise TimeoutError(f"no {what} within {timeout:.0f} s")


# ---- user folders ---------------------------------------------------------------------------


@dataclass
class Home:
    """A user's folders for one run: HOME, the XDG folders and a private runtime folder."""

    path: pathlib.Path

    def env(self, origin: str) -> dict[str, str]:
        home = str(self.path)
        runtime = self.path / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        return dict(os.environ, HOME=home, XDG_RUNTIME_DIR=str(runtime),
                    XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
                    XDG_CACHE_HOME=f"{home}/.cache", KELVARO_ORIGIN=origin)


@contextlib.contextmanager
def fresh_home(template: pathlib.Path | None = None):
    """Fresh folders, empty or copied from a template (the warm-up's data and caches)."""
    with tempfile.TemporaryDirectory(prefix="kelvaro-bench-") as root:
        path = pathlib.Path(root) / "home"
        if template is not None:
            shutil.copytree(template, path, symlinks=True,
                            ignore=shutil.ignore_patterns("runtime"))
        else:
            path.mkdir()
        yield Home(path)
