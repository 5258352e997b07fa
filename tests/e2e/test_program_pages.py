"""The start and offline page and the injected page script on the real engine."""

import base64
import hashlib
import json
import pathlib
import re
import urllib.parse

from test_program_startup import program  # noqa: F401  (the fixture)

SOURCE = pathlib.Path(__file__).resolve().parents[2]
POLICY = ("default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
          "img-src 'self' data:; font-src 'self'; connect-src 'self' https: http:; "
          "frame-ancestors 'none'")
GATEWAYS = re.findall(r'"([^"]+)"', re.search(r"kPaymentGateways = \{([^}]*)\}",
                                               (SOURCE / "config/identity.h").read_text()).group(1))


def shell_info(origin: str, start: str) -> dict:
    host = urllib.parse.urlsplit(origin).hostname
    return {"gateways": GATEWAYS, "home": start, "name": "کلوارو", "root": host, "start": start,
            "version": "0.6.2"}


def test_the_platforms_pages_see_the_windows_shell_info(program, platform):
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    platform.wait_for_request("/__mock/shell")
    report = platform.shell_reports()[0]
    sign_in = f"{platform.origin}/login/app"
    assert report["href"] == sign_in
    assert report["shell"] == shell_info(platform.origin, sign_in)
    assert report["frozen"] is True


def page_script(info: dict) -> str:
    text = json.dumps(info, ensure_ascii=False, separators=(",", ":"), sort_keys=True)
    return (SOURCE / "pages/page-script.js").read_text().replace("__SHELL__", text)


def index_asset() -> dict:
    text = (SOURCE / "pages/index.html").read_text()
    script = re.search(r"<script>(.*?)</script>", text, re.S).group(1)
    digest = base64.b64encode(hashlib.sha256(script.encode()).digest()).decode()
    return {"text": text, "hashes": [f"'sha256-{digest}'"]}


def test_the_offline_page_waits_for_the_platform_and_returns_by_itself(probe, platform):
    target = f"{platform.origin}/login/app"
    platform.go_offline()
    p = probe({
        "csp": POLICY,
        "assets": {"/index.html": index_asset()},
        "grants": {"report": [{"webviews": ["page-*"]}]},
        "windows": [{"label": "main", "title": "offline", "width": 800, "height": 600,
                     "webviews": [{"label": "page-main", "bounds": [0, 0, 800, 600],
                                   "local": "index.html?" + urllib.parse.urlencode({"to": target}),
                                   "script": page_script(shell_info(platform.origin, target))}]}],
    })
    p.event("load", webview="page-main", kind="finished")
    # The offline state shows while the platform is away.
    p.act("eval", webview="page-main", script=(
        "window.__bridge__.invoke('report', {offline: !document.getElementById('offline').hidden,"
        " starting: !document.getElementById('starting').hidden})"))
    assert p.report(offline=True, starting=False)
    # Back online: the page's own probe finds the platform and goes on to the failed address.
    platform.go_online()
    platform.wait_for_request("/internal/health", timeout=60)
    platform.wait_for_request("/login/app", timeout=60)
