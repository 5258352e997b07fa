"""A stand-in for the real-estate platform, served on 127.0.0.1 for end-to-end tests.

It answers the addresses the desktop shell cares about: the sign-in pages, agency panels in both
the subdomain form (NAME.localhost:PORT/panel) and the path form (/e/NAME/panel), the health probe,
pages with a notification bell whose count a test changes while the page is open, a switch for the
dark colour scheme, pages that open windows or link mailto:/tel:, a page that links a manifest, /__mock/cookie
(which sets a lasting cookie with ?set=VALUE), and any page, redirect or file a test gives it
(serve_page, redirect, serve_file; a file can be cut off half-way, as a dropped connection leaves
it), behind an HTTP sign-in if the test wants (require_sign_in). A test can hold back the answer to
a path, or the second half of its page, until it releases it, and pages post what they saw to
/__mock/note (read back with notes()).
Every request is recorded with its headers, and the server can go offline and come back on the
same port so tests can watch the shell's offline page recover. Offline, the port is either closed
(connections are refused) or cut: each connection is read, recorded and reset without an answer,
so a test can see what the program asked for while the platform was away. A proxy request
(CONNECT) is recorded and refused, so a test can point a program's proxy here and see which hosts
it tries to reach.

Run by hand: python3 tests/e2e/mock_platform.py [--port N]
"""

from __future__ import annotations

import argparse
import base64
import html
import json
import re
import socket
import struct
import threading
import time
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

from waiting import wait_until

AGENCY_NAME = re.compile(r"^[a-z0-9][a-z0-9-]*$")
# Test pages also served inside an agency's panel (/e/NAME/panel/links ...).
PAGES_IN_PANELS = {"/links", "/camera", "/notify"}


@dataclass
class Request:
    method: str
    host: str
    path: str
    headers: dict[str, str]
    body: bytes = b""
    time: float = field(default_factory=time.monotonic)


@dataclass
class PageState:
    """What the bell pages show; tests change it while a page is open."""

    count: int | None = 0
    dark: bool = False
    goto: str | None = None  # a path the open bell pages go to, as a user's click would
    version: int = 0


# Every page tells the mock what the desktop shell gave it, so tests can read it back.
REPORT_SHELL = """
fetch('/__mock/shell', {method: 'POST', body: JSON.stringify({
  href: location.href,
  shell: window.__KELVARO_SHELL__ === undefined ? null : window.__KELVARO_SHELL__,
  frozen: Object.isFrozen(window.__KELVARO_SHELL__),
})}).catch(() => {});
"""




# A page's way to tell the test what it saw (read back with Platform.notes()).
NOTE = "const note = (value) => fetch('/__mock/note', {method: 'POST', body: JSON.stringify(value)});"


def ask_on_click(request: str, then: str) -> str:
    """A script that makes the request (a promise) when the element #ask is clicked, then `then`."""
    return NOTE + f"document.getElementById('ask').addEventListener('click', () => {request}.then({then}));"


def band(top: int) -> str:
    """A style that puts an element across the page from `top` px down, 100 px high, for tests
    that click it."""
    return f"position:fixed;left:0;top:{top}px;width:100%;height:100px;display:block;border:0"


def _page(title: str, body: str, head: str = "", script: str = "") -> bytes:
    return f"""<!doctype html>
<html lang="fa" dir="rtl"><head><meta charset="utf-8"><title>{html.escape(title)}</title>{head}</head>
<body><h1>{html.escape(title)}</h1>{body}<script>{REPORT_SHELL}{script}</script></body></html>
""".encode()


BELL_SCRIPT = """
(function () {
  let seen = -1;
  async function poll() {
    try {
      const r = await fetch('/__mock/state', {cache: 'no-store'});
      const s = await r.json();
      if (s.version !== seen) {
        seen = s.version;
        document.documentElement.classList.toggle('dark', s.dark);
        const badge = document.querySelector('[data-slot="live-badge"]');
        if (s.count === null) badge.removeAttribute('data-count');
        else badge.setAttribute('data-count', String(s.count));
        if (s.goto && location.pathname !== s.goto) location.assign(s.goto);
      }
    } catch (e) {}
    setTimeout(poll, 200);
  }
  poll();
})();
"""


# Calls "report" through the page bridge every 25 ms and tells each outcome ("admitted", or the
# refusal's text) through the command "note".
CALLER_SCRIPT = """
let calls = 0;
setInterval(() => {
  const n = ++calls, invoke = window.__bridge__ && window.__bridge__.invoke;
  if (!invoke) return;
  invoke('report', {from: location.host, n}).then(() => 'admitted', String)
    .then((result) => invoke('note', {n, result})).catch(() => {});
}, 25);
"""


class Platform:
    """The mock platform server. Use as a context manager or call start()/stop()."""

    def __init__(self, port: int = 0):
        self.requests: list[Request] = []
        self.state = PageState()
        self.pages: dict[str, tuple[bytes, dict[str, str]]] = {}
        self.redirects: dict[str, str] = {}
        self.files: dict[str, tuple[bytes, dict[str, str], bool]] = {}
        self.signed: dict[str, str] = {}  # path -> the Authorization header it wants
        self._lock = threading.Lock()
        self._port = port
        self._server: ThreadingHTTPServer | None = None
        self._thread: threading.Thread | None = None
        self.cut: list[Request] = []
        self._cutter: _Cutter | None = None
        self._held: dict[str, threading.Event] = {}
        self._held_bodies: dict[str, threading.Event] = {}

    # -- lifecycle ---------------------------------------------------------------------------
    def start(self) -> "Platform":
        platform = self

        class Handler(_Handler):
            owner = platform

        class Server(ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

        self._server = Server(("127.0.0.1", self._port), Handler)
        self._port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        return self

    def stop(self) -> None:
        if self._server is None:
            return
        with self._lock:
            held = [*self._held.values(), *self._held_bodies.values()]
            self._held, self._held_bodies = {}, {}
        for gate in held:
            gate.set()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()
        self._server = None

    def go_offline(self, cut: bool = False) -> None:
        """Stop serving until go_online(): connections to the port are refused, or with `cut`
        read, recorded in .cut and reset."""
        self.stop()
        if cut:
            self._cutter = _Cutter(self._port, self._record_cut)

    def go_online(self) -> None:
        """Listen again on the same port."""
        if self._cutter is not None:
            self._cutter.close()
            self._cutter = None
        if self._server is None:
            self.start()

    @property
    def online(self) -> bool:
        return self._server is not None

    def __enter__(self) -> "Platform":
        return self.start()

    def __exit__(self, *exc) -> None:
        if self._cutter is not None:
            self._cutter.close()
        self.stop()

    # -- what tests read and change ----------------------------------------------------------
    @property
    def port(self) -> int:
        return self._port

    @property
    def origin(self) -> str:
        return f"http://localhost:{self._port}"

    def agency_url(self, name: str, rest: str = "", form: str = "subdomain") -> str:
        if form == "subdomain":
            return f"http://{name}.localhost:{self._port}/panel{rest}"
        return f"{self.origin}/e/{name}/panel{rest}"

    def serve_page(self, path: str, body: str, headers: dict[str, str] | None = None) -> str:
        """Serves a test's own HTML at `path` (query included), with extra response headers;
        gives its address."""
        with self._lock:
            self.pages[path] = (body.encode(), dict(headers or {}))
        return self.origin + path

    def redirect(self, path: str, location: str) -> str:
        """Answers `path` (query included) with a 302 to `location`; gives the path's address."""
        with self._lock:
            self.redirects[path] = location
        return self.origin + path

    def serve_file(self, path: str, body: bytes, content_type: str = "application/octet-stream",
                   headers: dict[str, str] | None = None, cut: bool = False) -> str:
        """Serves bytes at `path` with that type and extra headers; with `cut`, the answer promises
        them all and the connection closes after half. Gives its address."""
        with self._lock:
            self.files[path] = (body, {"Content-Type": content_type, **(headers or {})}, cut)
        return self.origin + path

    def require_sign_in(self, path: str, user: str, password: str) -> None:
        """Answers `path` (query aside) only to HTTP basic sign-in with these credentials, and asks
        for them with 401 otherwise."""
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        with self._lock:
            self.signed[path] = f"Basic {token}"

    def set_count(self, count: int | None) -> None:
        with self._lock:
            self.state.count = count
            self.state.version += 1

    def set_dark(self, dark: bool) -> None:
        with self._lock:
            self.state.dark = dark
            self.state.version += 1

    def send_to(self, path: str) -> None:
        """The open bell pages go to this path (on their own host) unless they are on it."""
        with self._lock:
            self.state.goto = path
            self.state.version += 1

    def hold(self, path: str) -> None:
        """Answers to this path (query aside) wait until release(path)."""
        with self._lock:
            self._held[path] = threading.Event()

    def hold_body(self, path: str) -> None:
        """Answers to this path (query aside) send their head and half the page, and the rest waits
        until release(path): the page's load is under way, as a slow page's is."""
        with self._lock:
            self._held_bodies[path] = threading.Event()

    def release(self, path: str) -> None:
        with self._lock:
            gates = [self._held.pop(path, None), self._held_bodies.pop(path, None)]
        for gate in gates:
            if gate is not None:
                gate.set()

    def _wait_if_held(self, path: str) -> None:
        with self._lock:
            gate = self._held.get(path)
        if gate is not None:
            gate.wait()

    def notes(self, since: float = 0.0) -> list[dict]:
        """What pages posted to /__mock/note, oldest first, from the given monotonic time on."""
        return [json.loads(r.body) for r in self.recorded("/__mock/note")
                if r.method == "POST" and r.time >= since]

    def recorded(self, path_prefix: str = "") -> list[Request]:
        with self._lock:
            return [r for r in self.requests if r.path.startswith(path_prefix)]

    def wait_for_request(self, path_prefix: str, timeout: float = 60.0) -> Request:
        """The latest request for the path, once there is one."""
        return wait_until(lambda: self.recorded(path_prefix), timeout,
                          what=f"a request for {path_prefix!r}")[-1]

    def cut_requests(self, path_prefix: str = "") -> list[Request]:
        """What was asked for while the platform was offline with `cut`."""
        with self._lock:
            return [r for r in self.cut if r.path.startswith(path_prefix)]

    def wait_for_cut(self, path_prefix: str, timeout: float = 60.0) -> Request:
        """The latest request for the path made while offline with `cut`, once there is one."""
        return wait_until(lambda: self.cut_requests(path_prefix), timeout,
                          what=f"a cut request for {path_prefix!r}")[-1]

    def shell_reports(self) -> list[dict]:
        """What the pages reported of the shell's global, oldest first."""
        return [json.loads(r.body) for r in self.recorded("/__mock/shell") if r.method == "POST"]

    def _record(self, request: Request) -> None:
        with self._lock:
            self.requests.append(request)

    def _record_cut(self, request: Request) -> None:
        with self._lock:
            self.cut.append(request)

    def _state_json(self) -> bytes:
        with self._lock:
            return json.dumps(
                {"count": self.state.count, "dark": self.state.dark, "goto": self.state.goto,
                 "version": self.state.version}
            ).encode()


class _Handler(BaseHTTPRequestHandler):
    owner: Platform
    protocol_version = "HTTP/1.1"

    def log_message(self, *args) -> None:  # keep test output quiet
        pass

    def do_POST(self) -> None:
        host = self.headers.get("Host", "")
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length)
        self.owner._record(Request("POST", host, self.path, dict(self.headers.items()), body))
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_CONNECT(self) -> None:
        # A program whose proxy points here: record where it wanted to go, and refuse.
        self.owner._record(Request("CONNECT", self.path, self.path, dict(self.headers.items())))
        self.send_response(502)
        self.send_header("Content-Length", "0")
        self.end_headers()
        self.close_connection = True

    def do_GET(self) -> None:
        host = self.headers.get("Host", "")
        self.owner._record(Request("GET", host, self.path, dict(self.headers.items())))
        self.owner._wait_if_held(urlsplit(self.path).path)
        with self.owner._lock:
            page = self.owner.pages.get(self.path)
            location = self.owner.redirects.get(self.path)
            file = self.owner.files.get(self.path)
            wanted = self.owner.signed.get(urlsplit(self.path).path)
        if location is not None:
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if wanted is not None and self.headers.get("Authorization") != wanted:
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="panel"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if file:
            self._send_file(*file)
            return
        extra: dict[str, str] = {}
        if page:
            status, content_type, (body, extra) = 200, "text/html; charset=utf-8", page
        else:
            status, content_type, body = self._route(host.split(":")[0].lower(), urlsplit(self.path))
        self.send_response(status)
        for name, value in extra.items():
            self.send_header(name, value)
        cookie = parse_qs(urlsplit(self.path).query).get("set")
        if urlsplit(self.path).path == "/__mock/cookie" and cookie:
            # A lasting cookie, as a signed-in session has.
            self.send_header("Set-Cookie", f"kelvaro_test={cookie[0]}; Max-Age=86400; Path=/")
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        with self.owner._lock:
            gate = self.owner._held_bodies.get(urlsplit(self.path).path)
        if gate is not None:
            half = len(body) // 2
            self.wfile.write(body[:half])
            self.wfile.flush()
            gate.wait()
            body = body[half:]
        self.wfile.write(body)

    def _send_file(self, body: bytes, headers: dict[str, str], cut: bool) -> None:
        self.send_response(200)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        with self.owner._lock:
            gate = self.owner._held_bodies.get(urlsplit(self.path).path)
        half = len(body) // 2
        if gate is not None or cut:
            self.wfile.write(body[:half])
            self.wfile.flush()
        if cut:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if gate is not None:
            gate.wait()
            body = body[half:]
        self.wfile.write(body)

    def _route(self, host: str, url) -> tuple[int, str, bytes]:
        path, query = url.path, parse_qs(url.query)
        html_type = "text/html; charset=utf-8"
        subdomain = host[: -len(".localhost")] if host.endswith(".localhost") else None

        if path == "/internal/health":
            return 200, "application/json", b'{"ok":true}'
        if path == "/__mock/state":
            return 200, "application/json", self.owner._state_json()
        if path == "/__mock/cookie":
            return 200, html_type, _page("کوکی", html.escape(self.headers.get("Cookie", "")))
        if path == "/app.webmanifest":
            return 200, "application/manifest+json", b'{"name":"panel","start_url":"/panel"}'
        if subdomain is not None:
            if AGENCY_NAME.match(subdomain) and (path == "/panel" or path.startswith("/panel/")):
                return 200, html_type, self._panel(subdomain, path)
            return 404, html_type, _page("پیدا نشد", "")
        if path == "/login/app":
            return 200, html_type, _page("ورود", '<form><input name="user"></form>')
        if path == "/login":
            return 200, html_type, _page("ورود سایت", "")
        match = re.fullmatch(r"/e/([^/]+)(/panel(?:/.*)?)", path)
        if match and AGENCY_NAME.match(match.group(1)):
            inner = match.group(2)[len("/panel"):]
            if inner not in PAGES_IN_PANELS:
                return 200, html_type, self._panel(match.group(1), match.group(2))
            # The same page inside an agency's panel, where a main window can be made to open.
            path = inner
        if path == "/bell":
            return 200, html_type, self._bell_page("زنگ")
        if path == "/links":
            body = (
                f'<a id="mail" href="mailto:info@example.org" style="{band(100)}">mail</a>'
                f'<a id="tel" href="tel:+982100000000" style="{band(250)}">tel</a>'
                '<a id="blank" target="_blank" href="/bell">new</a>'
                '<a id="foreign" target="_blank" href="https://example.org/">foreign</a>'
                '<button id="open">open</button>'
            )
            target = html.escape(query.get("open", ["/bell"])[0])
            script = f"document.getElementById('open').onclick=()=>window.open('{target}');"
            return 200, html_type, _page("پیوندها", body, script=script)
        if path == "/camera":
            # Asks for the camera on a click and notes the outcome; links the same page on the
            # foreign host 127.0.0.1.
            foreign = f"http://127.0.0.1:{self.server.server_address[1]}/camera"
            body = (f'<button id="ask" style="{band(100)}">camera</button>'
                    f'<a id="foreign" href="{foreign}" style="{band(250)}">foreign</a>')
            script = ask_on_click("navigator.mediaDevices.getUserMedia({video: true})"
                                  ".then(() => 'granted', (e) => e.name)",
                                  "(camera) => note({camera, host: location.host})")
            return 200, html_type, _page("دوربین", body, script=script)
        if path == "/notify":
            # Asks to show notifications on a click; shows one once allowed.
            body = f'<button id="ask" style="{band(100)}">notify</button>'
            script = ask_on_click("Notification.requestPermission()",
                                  "(permission) => { note({permission}); if (permission === 'granted')"
                                  " new Notification('پیام تازه', {body: 'یک پیام از سامانه'}); }")
            return 200, html_type, _page("اعلان", body, script=script)
        if path == "/manifest-page":
            return 200, html_type, _page("مانیفست", "", head='<link rel="manifest" href="/app.webmanifest">')
        if path == "/caller":
            return 200, html_type, _page("تماس", "", script=CALLER_SCRIPT)
        if path == "/title":
            title = query.get("t", ["عنوان"])[0]
            return 200, html_type, _page(title, "")
        if path == "/":
            return 200, html_type, _page("سامانه", '<a href="/login/app">ورود</a>')
        return 404, html_type, _page("پیدا نشد", "")

    def _bell_page(self, title: str) -> bytes:
        bell = '<div data-slot="notification-bell"><span data-slot="live-badge"></span></div>'
        return _page(title, bell, head='<link rel="manifest" href="/app.webmanifest">', script=BELL_SCRIPT)

    def _panel(self, agency: str, rest: str) -> bytes:
        if rest == "/panel/open":
            # One link over the whole page, so a click anywhere opens a new window.
            link = ('<a id="open" target="_blank" href="listings" '
                    'style="position:fixed;inset:0;display:block">باز کن</a>')
            return _page(f"پنل {agency}", link)
        return self._bell_page(f"پنل {agency}{rest[len('/panel'):]}")


class _Cutter:
    """Holds the port while the platform is offline: reads each connection's request head,
    records it and resets the connection without an answer."""

    def __init__(self, port: int, record):
        self._record = record
        self._listener = socket.socket()
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", port))
        self._listener.listen(16)
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self) -> None:
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return  # closed by go_online
            with connection:
                connection.settimeout(5)
                self._record(_request_head(connection))
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

    def close(self) -> None:
        self._listener.shutdown(socket.SHUT_RDWR)
        self._listener.close()
        self._thread.join()


def _request_head(connection: socket.socket) -> Request:
    head = b""
    try:
        while b"\r\n\r\n" not in head and len(head) < 65536:
            chunk = connection.recv(4096)
            if not chunk:
                break
            head += chunk
    except OSError:
        pass
    lines = head.split(b"\r\n\r\n")[0].decode("latin-1").split("\r\n")
    method, path = (lines[0].split(" ") + ["", ""])[:2]
    headers = dict(line.split(": ", 1) for line in lines[1:] if ": " in line)
    return Request(method, headers.get("Host", ""), path, headers)


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    with Platform(args.port) as platform:
        print(f"KELVARO_ORIGIN={platform.origin}", flush=True)
        try:
            while True:
                time.sleep(3600)
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
