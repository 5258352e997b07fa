"""The local pages under their policy on WebKitGTK, served from the program's own bundle by the
code the program serves them with (the probe's "bundle"): each file's headers through the
program's scheme, inline scripts the page's policy does not list, and the font and the mark
loading on the start page, the title bar and the dialog."""

import base64
import hashlib
import json
import re

from framework_probe import EVERYONE
from test_framework_probe import closed_port
from test_program_pages import POLICY, SOURCE

PAGES = ["index.html", "titlebar.html", "choose-agency.html", "error.html"]


def page_script_text(page: str) -> str:
    return re.search(r"<script>(.*?)</script>", (SOURCE / "pages" / page).read_text(), re.S).group(1)


def hash_source(text: str) -> str:
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def expected_policy(page: str, nonce: str) -> str:
    return (POLICY.replace("script-src 'self' 'unsafe-inline'",
                           "script-src 'self' 'unsafe-inline' " + hash_source(page_script_text(page)))
            .replace("style-src 'self' 'unsafe-inline'", f"style-src 'self' 'unsafe-inline' 'nonce-{nonce}'"))


FETCH_EVERY_FILE = """
(async () => {
  const answer = async (path) => {
    const response = await fetch(path, {cache: "no-store"});
    const bytes = new Uint8Array(await response.arrayBuffer());
    const text = new TextDecoder().decode(bytes);
    const nonce = text.match(/<style nonce="([^"]*)">/);
    return {status: response.status, type: response.headers.get("content-type"),
            policy: response.headers.get("content-security-policy"),
            sniff: response.headers.get("x-content-type-options"),
            cache: response.headers.get("cache-control"), size: bytes.length,
            start: text.slice(0, 4), nonce: nonce && nonce[1], placeholder: text.includes("__STYLE_NONCE__")};
  };
  const files = {};
  for (const path of ["/index.html", "/titlebar.html", "/choose-agency.html", "/error.html",
                      "/mark.svg", "/Vazirmatn-Variable.woff2"])
    files[path] = [await answer(path), await answer(path)];
  __bridge__.invoke("report", {files});
})();
"""

# Adds two inline scripts the page's policy does not list (a new one, and the script of another
# local page, whose hash only that page's policy lists) and tries eval; then reports what the
# engine refused and whether the font and the mark loaded.
TRY_THE_POLICY = """
(async () => {
  const refused = [];
  const bothRefused = new Promise((resolve) => document.addEventListener("securitypolicyviolation", (e) => {
    refused.push(e.effectiveDirective);
    if (refused.filter((d) => d === "script-src-elem").length === 2) resolve();
  }));
  let evaluated;
  try { evaluated = eval("'ran'"); } catch (error) { evaluated = error.name; }
  for (const text of ["window.__added = 'new';", OTHER_SCRIPT]) {
    const script = document.createElement("script");
    script.textContent = text;
    document.body.append(script);
  }
  await bothRefused;
  await document.fonts.ready;
  const mark = document.querySelector('img[src="mark.svg"]');
  await mark.decode().catch(() => {});
  __bridge__.invoke("report", {
    page: location.pathname, refused, evaluated, added: typeof window.__added,
    font: document.fonts.check("16px Vazirmatn"),
    faces: [...document.fonts].map((face) => `${face.family} ${face.status}`),
    mark: [mark.naturalWidth, mark.naturalHeight],
  });
})();
"""


def start_pages(probe):
    offline = f"http://127.0.0.1:{closed_port()}/"  # the start page stays on its offline state
    return probe({
        "bundle": True,
        "grants": {"report": EVERYONE},
        "windows": [{"label": "main", "width": 1200, "height": 500, "webviews": [
            {"label": "bar-main", "local": "titlebar.html", "bounds": [0, 0, 1200, 40], "kind": "light"},
            {"label": "page-main", "local": "index.html?to=" + offline, "bounds": [0, 40, 600, 460]},
            {"label": "choose-agency", "local": "choose-agency.html", "bounds": [600, 40, 600, 460],
             "kind": "light"}]}],
    })


def test_every_file_comes_through_the_scheme_with_its_type_and_each_page_with_its_policy(probe):
    p = start_pages(probe)
    p.event("load", webview="page-main", kind="finished")
    p.act("eval", webview="page-main", script=FETCH_EVERY_FILE)
    files = p.report(files=...)["args"]["files"]

    for page in PAGES:
        first, second = files["/" + page]
        for answer in (first, second):
            assert (answer["status"], answer["type"], answer["sniff"], answer["cache"]) == \
                (200, "text/html; charset=utf-8", "nosniff", "no-store")
            assert re.fullmatch("[0-9a-f]{32}", answer["nonce"]) and not answer["placeholder"]
            assert answer["policy"] == expected_policy(page, answer["nonce"])
        assert first["nonce"] != second["nonce"]
    for path, kind, size in [("/mark.svg", "image/svg+xml", None),
                             ("/Vazirmatn-Variable.woff2", "font/woff2", 111152)]:
        answer = files[path][0]
        assert (answer["status"], answer["type"], answer["sniff"], answer["policy"]) == (200, kind, "nosniff", None)
        assert size is None or (answer["size"], answer["start"]) == (size, "wOF2")


def test_each_page_refuses_scripts_its_policy_does_not_list_and_loads_its_font_and_mark(probe):
    p = start_pages(probe)
    # Each page is given the script of the next one, which only that page's policy lists.
    for webview, page, other in [("page-main", "index.html", "titlebar.html"),
                                 ("bar-main", "titlebar.html", "choose-agency.html"),
                                 ("choose-agency", "choose-agency.html", "index.html")]:
        p.event("load", webview=webview, kind="finished")
        script = TRY_THE_POLICY.replace("OTHER_SCRIPT", json.dumps(page_script_text(other)))
        p.act("eval", webview=webview, script=script)
        seen = p.report(page="/" + page)["args"]
        assert sorted(seen["refused"]) == ["script-src", "script-src-elem", "script-src-elem"], seen
        assert (seen["evaluated"], seen["added"]) == ("EvalError", "undefined"), seen
        assert seen["font"] and seen["faces"] == ["Vazirmatn loaded"], seen
        assert seen["mark"][0] > 0 and seen["mark"][1] > 0, seen
