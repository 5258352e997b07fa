"""The framework with the real engine: windows, web views, the bridge, the gate, the local origin,
threads and window events, driven through the framework probe."""
import base64
import hashlib
import json
import pathlib
import re
import socket
import subprocess

from framework_probe import EVERYONE, PERMISSIVE, page
from waiting import wait_until
from x11 import geometry, search, window_id, xprop

POLICY = ("default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
          "img-src 'self' data:; font-src 'self'; connect-src 'self' https: http:; "
          "frame-ancestors 'none'")


def script_hash(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def pixels(env, tmp_path, points):
    shot = tmp_path / "screen.png"
    subprocess.run(["import", "-window", "root", str(shot)], env=env, check=True)
    out = []
    for x, y in points:
        text = subprocess.run(["convert", str(shot), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                              env=env, capture_output=True, text=True, check=True).stdout
        out.append(tuple(int(v) for v in re.search(r"\((\d+),(\d+),(\d+)", text).groups()))
    return out


def test_two_web_views_share_an_undecorated_window_at_the_bounds_asked(probe, app_env, tmp_path):
    p = probe({
        "csp": PERMISSIVE,
        "assets": {"/bar.html": page("", "<style>html,body{margin:0;height:100%;background:#ff0000}</style>"),
                   "/page.html": page("", "<style>html,body{margin:0;height:100%;background:#0000ff}</style>")},
        "windows": [{"label": "main", "title": "Probe layout", "width": 600, "height": 400, "decorations": False,
                     "background": [0, 255, 0],
                     "webviews": [{"label": "bar-main", "local": "bar.html", "bounds": [0, 0, 600, 40], "kind": "light"},
                                  {"label": "page-main", "local": "page.html", "bounds": [0, 40, 600, 360]}]}],
    })
    p.event("load", webview="bar-main", kind="finished")
    p.event("load", webview="page-main", kind="finished")
    assert p.act("inner_size", window="main")["value"] == [600, 400]
    assert p.act("webviews", window="main")["value"] == ["bar-main", "page-main"]
    assert p.act("window_of", webview="page-main")["value"] == "main"
    assert p.act("webview_window", webview="page-main")["value"] == ""  # two web views: no single one

    wid = window_id(app_env, "Probe layout")
    x, y, _, _ = geometry(app_env, wid)
    hints = xprop(app_env, wid, "_MOTIF_WM_HINTS")
    assert re.search(r"= 0x2, 0x0, 0x0", hints), hints  # decorations flag set, no decorations

    # The bar red, the page blue down to its corner, once both have painted.
    wait_until(lambda: pixels(app_env, tmp_path, [(x + 10, y + 20), (x + 10, y + 100), (x + 590, y + 395)])
               == [(255, 0, 0), (0, 0, 255), (0, 0, 255)], what="both pages painted")

    # Physical bounds: the page shrinks to the left half and the window's own colour shows.
    assert p.act("bounds", webview="page-main", bounds=[0, 40, 300, 360])["ok"]
    wait_until(lambda: pixels(app_env, tmp_path, [(x + 100, y + 200), (x + 450, y + 200)])
               == [(0, 0, 255), (0, 255, 0)], what="the page on the left half only")


def test_injected_script_runs_before_the_page_and_never_in_frames(probe):
    p = probe({
        "csp": PERMISSIVE,
        "grants": {"report": EVERYONE},
        "assets": {
            "/top.html": page("<script>__bridge__.invoke('report', {top: window.__order.concat('page')});</script>"
                              "<iframe src='frame.html'></iframe>"),
            "/frame.html": page("<script>"
                                "const post = window.webkit.messageHandlers.bridge.postMessage.bind(window.webkit.messageHandlers.bridge);"
                                "post(JSON.stringify({c: 'report', a: {from: 'frame'}})).then("
                                " r => parent.__bridge__.invoke('report', {frame_injected: typeof window.__order, frame_bridge: typeof window.__bridge__, frame_call: r}));"
                                "</script>"),
        },
        "windows": [{"label": "main", "webviews": [{"label": "page-main", "local": "top.html", "bounds": [0, 0, 600, 400],
                                                    "script": "window.__order = ['injected'];"}]}],
    })
    assert p.report(top=...)["args"]["top"] == ["injected", "page"]
    frame = p.report(frame_call=...)["args"]
    assert frame["frame_injected"] == "undefined" and frame["frame_bridge"] == "undefined"
    # The frame's own message carries no key: refused, never reaching the application.
    assert frame["frame_call"] == '0"command report is not allowed here"'
    assert not any(e["event"] == "report" and e["args"].get("from") == "frame" for e in p.events)


def test_invoke_resolves_and_rejects_as_the_handler_and_the_gate_answer(probe):
    calls = """
      const f = __bridge__.invoke;  // detached
      const settle = (promise) => promise.then(v => ({ok: v}), e => ({err: e}));
      Promise.all([
        settle(f('echo', {a: [1, 'x']})),
        settle(f('fail', {error: {code: 7}})),
        settle(f('drop', {})),
        settle(f('ignore', {})),
        settle(f('secret', {})),
        settle(f('read_args', {dark: 'x'})),
        settle(f('read_args', {dark: true, unread: 3})),
        settle(f('bytes', new Uint8Array([1, 2, 255]))),
        settle(f('window:close', {})),
      ]).then(results => __bridge__.invoke('report', {results}));
      __bridge__.invoke = null;
    """
    p = probe({
        "csp": PERMISSIVE,
        "grants": {name: EVERYONE for name in ["echo", "fail", "drop", "ignore", "report", "read_args", "bytes", "window:close"]},
        "assets": {"/calls.html": page(f"<script>{calls}</script>")},
        "windows": [{"label": "main", "webviews": [{"label": "page-main", "local": "calls.html", "bounds": [0, 0, 600, 400]}]}],
    })
    results = p.report(results=...)["args"]["results"]
    assert results == [
        {"ok": {"a": [1, "x"]}},
        {"err": {"code": 7}},
        {"err": "command drop was not answered"},
        {"err": "command ignore not found"},
        {"err": "command secret is not allowed here"},
        {"err": 'invalid args `dark` for command `read_args`: invalid type: string "x", expected a boolean'},
        {"ok": {"dark": True, "unread": 3}},
        {"ok": [1, 2, 255]},
        {"err": "command window:close not found"},
    ]


def test_the_gate_judges_by_label_and_by_the_pages_address(probe, platform):
    p = probe({
        "csp": PERMISSIVE,
        "grants": {"report": EVERYONE,
                   "echo": [{"webviews": ["page-*"]}, {"remote_prefix": platform.origin + "/", "windows": ["main"]}]},
        "assets": {"/bar.html": page("<script>__bridge__.invoke('echo', {}).then(() => 'ok', e => e)"
                                     ".then(r => __bridge__.invoke('report', {bar: r}));</script>")},
        "windows": [{"label": "main", "webviews": [
            {"label": "bar-main", "local": "bar.html", "bounds": [0, 0, 600, 40]},
            {"label": "page-main", "url": platform.origin + "/", "bounds": [0, 40, 600, 360]}]}],
    })
    assert p.report(bar=...)["args"]["bar"] == "command echo is not allowed here"
    p.event("load", webview="page-main", kind="finished")
    # A remote page: admitted by the remote grant for the window "main"; local-only grants refuse it.
    # It tells the mock platform what it was answered.
    p.act("eval", webview="page-main", script=(
        "const settle = (promise) => promise.then(v => ({ok: v}), e => ({err: e}));"
        "Promise.all([settle(__bridge__.invoke('echo', {r: 1})),"
        "             settle(__bridge__.invoke('report', {remote_report: 1}))])"
        ".then(r => fetch('/__mock/gate', {method: 'POST', body: JSON.stringify(r)}));"))
    answers = json.loads(platform.wait_for_request("/__mock/gate").body)
    assert answers == [{"ok": {"r": 1}}, {"err": "command report is not allowed here"}]
    assert not any(e["event"] == "report" and "remote_report" in e["args"] for e in p.events)


# A page that replaces what a script could consult while it builds a message (toJSON, setters,
# JSON.stringify, String.prototype.slice, Array.from) and keeps every string it is shown; a
# frame of its own then tries each one as the bridge's key.
KEY_THIEF = """
const seen = [];
const keep = (value) => { if (typeof value === 'string') seen.push(value); };
function grab() {
  for (const name of Object.getOwnPropertyNames(Object(this))) { try { keep(this[name]); } catch (e) {} }
  return this;
}
for (const proto of [Object.prototype, Array.prototype]) {
  Object.defineProperty(proto, 'toJSON', {value: grab, writable: true, configurable: true});
}
for (const name of ['k', 'c', 'a', 'b', 'u']) {
  Object.defineProperty(Object.prototype, name, {configurable: true, set(value) {
    keep(value);
    Object.defineProperty(this, name, {value, writable: true, enumerable: true, configurable: true});
  }});
}
const stringify = JSON.stringify;
JSON.stringify = function (value, ...rest) { grab.call(value); return stringify.call(JSON, value, ...rest); };
const slice = String.prototype.slice;
String.prototype.slice = function (...rest) { keep(String(this)); return slice.apply(this, rest); };
const from = Array.from;
Array.from = function (value) { grab.call(value); return from.call(Array, value); };

const invoke = window.__bridge__.invoke;
window.addEventListener('load', () => {
  Promise.all([invoke('echo', {x: [1, 'y']}), invoke('bytes', new Uint8Array([1, 2]))])
    .then((answers) => frames[0].forge(seen).then((forged) => invoke('report', {answers, forged})));
});
"""
FORGER = """
window.forge = (candidates) => {
  const channel = window.webkit.messageHandlers.bridge;
  return Promise.all(candidates.map((k) => channel.postMessage(
      JSON.stringify({k, u: parent.location.href, c: 'report', a: {forged: k}}))));
};
"""


def test_a_page_that_rewrites_the_builtins_never_learns_the_key(probe):
    p = probe({
        "csp": PERMISSIVE,
        "grants": {name: EVERYONE for name in ["echo", "bytes", "report"]},
        "assets": {"/thief.html": page(f"<iframe src='forger.html'></iframe><script>{KEY_THIEF}</script>"),
                   "/forger.html": page(f"<script>{FORGER}</script>")},
        "windows": [{"label": "main", "webviews": [{"label": "page-main", "local": "thief.html",
                                                    "bounds": [0, 0, 600, 400]}]}],
    })
    args = p.report(answers=...)["args"]
    # The bridge still works in such a page, and none of what the page saw opens it to a frame.
    assert args["answers"] == [{"x": [1, "y"]}, [1, 2]]
    assert args["forged"] and all(reply == '0"command report is not allowed here"' for reply in args["forged"])
    assert not any(e["event"] == "report" and isinstance(e["args"].get("forged"), str) for e in p.events)


def test_calls_are_judged_by_the_calling_documents_address_while_a_load_is_pending(probe, platform):
    foreign = f"http://127.0.0.1:{platform.port}"
    p = probe({
        "csp": PERMISSIVE,
        "grants": {"report": [{"remote_prefix": platform.origin + "/", "webviews": ["page-*"]}],
                   "note": [{"remote_prefix": foreign + "/", "webviews": ["page-*"]}]},
        "windows": [{"label": "main", "webviews": [{"label": "page-main", "url": foreign + "/caller",
                                                    "bounds": [0, 0, 600, 400]}]}],
    })
    p.event("note")
    platform.hold("/slow")
    since = len(p.events)
    p.act("navigate", webview="page-main", url=platform.origin + "/slow")
    platform.wait_for_request("/slow")
    # The foreign page goes on calling while the platform's page is held back; each call is
    # judged by the foreign page's own address.
    notes = lambda: [e for e in p.events[since:] if e["event"] in ("note", "report")]  # noqa: E731
    p.wait_for(lambda e: len(notes()) >= 10 or e["event"] == "report",
               what="ten calls of the foreign page judged while the platform's page is held")
    assert [e["event"] for e in notes()].count("report") == 0
    assert {e["args"]["result"] for e in notes()} == {"command report is not allowed here"}
    platform.release("/slow")
    p.event("load", webview="page-main", kind="finished", url=platform.origin + "/slow")
    assert not any(e["event"] == "report" for e in p.events)


def test_local_origin_serves_with_the_policy_and_a_fresh_nonce(probe):
    good = "\n  fetch('/csp.html').then(a => fetch('/csp.html').then(b => fetch('/nope.js').then(c => Promise.all([a.text(), b.text()]).then(([ta, tb]) => __bridge__.invoke('report', {csp: [a.headers.get('content-security-policy'), b.headers.get('content-security-policy')], bodies: [ta, tb], missing: c.status, type: a.headers.get('content-type'), bad: typeof window.__bad, styled: getComputedStyle(document.body).backgroundColor, unstyled: getComputedStyle(document.body).color})))));\n"
    bad = "window.__bad = true;"
    html = (f"<!doctype html><html><head><style nonce=\"__STYLE_NONCE__\">body{{background:rgb(1,2,3)}}</style>"
            f"<style>body{{color:rgb(9,9,9)}}</style></head><body><script>{bad}</script><script>{good}</script></body></html>")
    p = probe({
        "csp": POLICY,
        "grants": {"report": EVERYONE},
        "assets": {"/csp.html": {"text": html, "hashes": [script_hash(good)]}},
        "windows": [{"label": "main", "webviews": [{"label": "page-main", "local": "csp.html", "bounds": [0, 0, 600, 400]}]}],
    })
    args = p.report(csp=...)["args"]
    first, second = args["csp"]
    assert first.startswith("default-src 'self'; script-src 'self' 'unsafe-inline' " + script_hash(good) +
                            "; style-src 'self' 'unsafe-inline' 'nonce-")
    nonces = [re.search(r"'nonce-([^']+)'", c).group(1) for c in (first, second)]
    assert nonces[0] != nonces[1] and all(re.fullmatch("[0-9a-f]{32}", n) for n in nonces)
    for body, nonce in zip(args["bodies"], nonces):
        assert f'<style nonce="{nonce}">' in body and "__STYLE_NONCE__" not in body
    assert args["type"] == "text/html; charset=utf-8" and args["missing"] == 404
    assert args["bad"] == "undefined"  # an inline script whose hash is not listed does not run
    assert args["styled"] == "rgb(1, 2, 3)" and args["unstyled"] != "rgb(9, 9, 9)"
    # The assets are set up once, before the local origin serves anything.
    names = [e["event"] for e in p.events]
    assert names.count("assets_setup") == 1 and names.index("assets_setup") < names.index("load")


def test_a_worker_queries_and_changes_a_window_without_deadlock(probe, app_env):
    p = probe({
        "csp": PERMISSIVE,
        "grants": {"report": EVERYONE, "worker_window": EVERYONE},
        "assets": {"/w.html": page("<script>Promise.all([1,2,3,4].map(() => __bridge__.invoke('worker_window', {})))"
                                   ".then(r => __bridge__.invoke('report', {worker: r}));</script>")},
        "windows": [{"label": "main", "title": "Probe threads", "width": 500, "height": 300,
                     "webviews": [{"label": "page-main", "local": "w.html", "bounds": [0, 0, 500, 300]}]}],
    })
    # Meanwhile the reading thread asks the loop too.
    for _ in range(20):
        assert p.act("inner_size", window="main")["value"] == [500, 300]
    results = p.report(worker=...)["args"]["worker"]
    assert all(r["size"] == [500, 300] and r["focused_ok"] for r in results)
    assert results[0]["missing_error"] == "no window labelled no-such-window"
    window_id(app_env, "changed by a worker")  # the title change the worker queued
    assert p.act("set_title", window="gone", title="x")["ok"]  # queued from another thread: no error to give


def test_a_window_whose_web_view_cannot_be_made_is_never_shown_and_goes(probe, app_env):
    p = probe({
        "csp": PERMISSIVE, "assets": {"/a.html": page("a")},
        "windows": [{"label": "main", "title": "Probe first", "width": 300, "height": 200,
                     "webviews": [{"label": "taken", "local": "a.html", "bounds": [0, 0, 300, 200]}]}],
    })
    # A window of one web view named after it, whose name another window's web view has already.
    built = p.act("build", spec={"label": "taken", "title": "Probe taken", "decorations": False, "single": True,
                                   "webviews": [{"label": "taken", "local": "a.html"}]})
    assert not built["ok"] and built["error"] == "a web view labelled taken exists already"
    assert p.act("windows")["value"] == ["main"]
    # Nothing of it ever reached the display; the first window still stands.
    assert not search(app_env, "--name", "^Probe taken$")
    assert p.act("inner_size", window="main")["value"] == [300, 200]


def test_window_events_carry_their_labels_and_closing_main_ends_the_run(probe, app_env):
    p = probe({
        "csp": PERMISSIVE,
        "assets": {"/a.html": page("a")},
        "windows": [{"label": "main", "title": "Probe main", "webviews": [{"label": "page-main", "local": "a.html", "bounds": [0, 0, 600, 400]}]},
                    {"label": "second", "title": "Probe second", "position": [10, 10], "width": 300, "height": 200,
                     "webviews": [{"label": "second", "local": "a.html", "bounds": [0, 0, 300, 200]}]}],
    })
    assert p.act("webview_window", webview="second")["value"] == "second"
    wid = window_id(app_env, "Probe second")
    subprocess.run(["xdotool", "windowsize", wid, "320", "240"], env=app_env, check=True)
    p.event("window", window="second", kind="resized", size=[320, 240])
    subprocess.run(["xdotool", "windowmove", wid, "50", "60"], env=app_env, check=True)
    p.event("window", window="second", kind="moved")
    assert p.act("focus", window="second")["ok"]
    p.event("window", window="second", kind="focused", focused=True)
    assert p.act("close", window="second")["ok"]
    p.event("window", window="second", kind="close_requested")
    p.event("window", window="second", kind="destroyed")
    assert p.act("windows")["value"] == ["main"]
    assert p.act("inner_size", window="second") == {"event": "result", "id": p.next_id, "ok": False,
                                                    "error": "no window labelled second"}
    p.ask("close", window="main")  # the run ends with main, maybe before it answers
    p.event("exit", code=0)
    assert p.proc.wait(30) == 0


def error_page_loads(p, url):
    """The load events for the address from its failure on, once the engine's error page for it
    is in place (its content started, then finished)."""
    failed_at = next(i for i, e in enumerate(p.events) if e["event"] == "load_failed" and e["url"] == url)

    def kinds():
        return [e["kind"] for e in p.events[failed_at + 1:] if e["event"] == "load" and e["url"] == url]

    p.wait_for(lambda e: "started" in kinds() and kinds()[kinds().index("started"):].count("finished"),
               what=f"the error page for {url} started and finished")
    assert p.act("url", webview="page-main")["value"] == url  # the error page is the document
    return kinds()


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_load_failures_are_classified_and_still_finish(probe, platform):
    p = probe({
        "csp": PERMISSIVE,
        "cancel_prefix": "mailto:",
        "assets": {"/a.html": page("<script>window.open('https://example.invalid/popup');</script>")},
        "windows": [{"label": "main", "webviews": [{"label": "page-main", "local": "a.html", "bounds": [0, 0, 600, 400]}]}],
    })
    p.event("new_window", url="https://example.invalid/popup")
    assert p.act("windows")["value"] == ["main"]  # denied: the engine opened nothing
    # The local origin never asks the navigation hook.
    assert not any(e["event"] == "navigation" for e in p.events)

    refused = f"http://127.0.0.1:{closed_port()}/"
    p.act("navigate", webview="page-main", url=refused)
    p.event("load_failed", url=refused, **{"class": "cannot-connect"})
    # A failed load that keeps the engine's error page starts and finishes once, like any other.
    assert error_page_loads(p, refused) == ["started", "finished"]
    p.act("navigate", webview="page-main", url="http://no-such-host.invalid/")
    p.event("load_failed", url="http://no-such-host.invalid/", **{"class": "name-not-resolved"})
    assert error_page_loads(p, "http://no-such-host.invalid/") == ["started", "finished"]

    p.act("navigate", webview="page-main", url=platform.origin + "/")
    p.event("navigation", url=platform.origin + "/")
    p.event("load", kind="finished", url=platform.origin + "/")
    p.act("navigate", webview="page-main", url="mailto:someone@example.com")
    p.event("navigation", url="mailto:someone@example.com")
    # The next load finishes after whatever the cancelled one would have done: it did nothing.
    after = platform.origin + "/title?t=after"
    p.act("navigate", webview="page-main", url=after)
    p.event("load", kind="finished", url=after)
    assert not any(e["event"] in ("load", "load_failed") and e["url"].startswith("mailto:") for e in p.events)


def web_processes(pid):
    """The engine's web processes that the program started."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        try:
            stat = (entry / "stat").read_text() if entry.name.isdigit() else ""
        except OSError:
            continue
        if stat and stat[stat.index("(") + 1:stat.rindex(")")] == "WebKitWebProces" \
                and int(stat[stat.rindex(")") + 2:].split()[1]) == pid:
            found.append(int(entry.name))
    return found


def test_the_light_web_views_of_all_windows_share_one_web_process(probe):
    def window(label, x):
        return {"label": label, "title": f"Probe {label}", "position": [x, 10], "width": 300, "height": 200,
                "webviews": [{"label": f"bar-{label}", "local": "bar.html", "bounds": [0, 0, 300, 40], "kind": "light"},
                             {"label": f"page-{label}", "local": "page.html", "bounds": [0, 40, 300, 160]}]}

    def loaded(label):
        for view in (f"bar-{label}", f"page-{label}"):
            p.event("load", webview=view, kind="finished")

    p = probe({"csp": PERMISSIVE, "assets": {"/bar.html": page("bar"), "/page.html": page("page")},
               "windows": [window("first", 0), window("main", 320)]})
    loaded("first")
    loaded("main")
    # One process for both bars, and one for each page.
    assert len(web_processes(p.proc.pid)) == 3
    # The bar that came first goes with its window; a new window's bar joins the bar left.
    assert p.act("close", window="first")["ok"]
    wait_until(lambda: len(web_processes(p.proc.pid)) == 2, what="the closed page's process to end")
    assert p.act("build", spec=window("third", 640))["ok"]
    loaded("third")
    assert len(web_processes(p.proc.pid)) == 3
