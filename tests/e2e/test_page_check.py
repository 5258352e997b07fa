"""The build's page check against the engine: each page the bundler refuses is one that WebKitGTK
would break without a word under the local pages' policy. The page is served as a check blind to
the fault would have stored it, with the hash of its script's bytes; a script of the test's own,
injected at document start, notes what the engine refuses and which elements fail to load, and
the page's script notes that it ran. (WebKitGTK refuses an inline event handler without a
violation event; the image's failed load shows that the engine read it as markup.)"""

import base64
import hashlib
import json
import subprocess

import pytest

from test_program_pages import POLICY

NOTE_REFUSALS = """
const seen = [];
window.__note = (what) => { seen.push(what); document.title = JSON.stringify(seen); };
addEventListener("securitypolicyviolation", (e) => __note(e.effectiveDirective), true);
addEventListener("load", () => __note("loaded"));
addEventListener("error", (e) => __note("error " + e.target.tagName), true);
"""


def page(body: str, script: str) -> str:
    return ("<!doctype html>\n<html lang=\"fa\" dir=\"rtl\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<style nonce=\"__STYLE_NONCE__\">p { margin: 0; }</style>\n</head>\n<body>\n"
            f"{body}\n<script>{script}</script>\n</body>\n</html>\n")


RAN = "\n  __note(\"ran\");\n"
WITH_NONCE = "\n  __note(\"ran __STYLE_NONCE__\");\n"

# name: (page, the script the blind check hashed, the bundler's complaint, what the engine does)
FAULTS = {
    "bang-comment": (
        page("<!-- old notes --!>\n<script>__note(\"hidden\");</script>\n"
             "<img src=\"missing.png\" onerror=\"__note('handler')\">\n-->", RAN),
        RAN, ":8: a comment closed by \"--!>\"",
        ["script-src-elem", "error IMG", "ran", "loaded"]),
    "nonce-in-script": (
        page("<p>x</p>", WITH_NONCE), WITH_NONCE,
        ":10: the style-nonce placeholder __STYLE_NONCE__ inside the script",
        ["script-src-elem", "loaded"]),
    "cr-line-ends": (
        page("<p>x</p>", RAN).replace("\n", "\r\n"), RAN.replace("\n", "\r\n"),
        ":1: a CR line end", ["script-src-elem", "loaded"]),
}


def hash_source(text: str) -> str:
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


@pytest.mark.parametrize("name", FAULTS)
def test_the_bundler_refuses_what_the_engine_would_break(name, probe, build_dir, tmp_path):
    html, hashed, complaint, engine = FAULTS[name]

    source = tmp_path / f"{name}.html"
    source.write_bytes(html.encode())
    (tmp_path / "icon.png").write_bytes(b"png")
    run = subprocess.run([str(build_dir / "config/bundler/kelvaro_bundler"),
                          "--output", str(tmp_path / "out.cpp"), "--window-icon",
                          str(tmp_path / "icon.png"), str(source)], capture_output=True, text=True)
    assert run.returncode == 1 and f"{source}{complaint}" in run.stderr, run.stderr

    p = probe({
        "csp": POLICY,
        "assets": {f"/{name}.html": {"text": html, "hashes": [hash_source(hashed)]}},
        "windows": [{"label": "main", "webviews": [{"label": "page-main", "local": f"{name}.html",
                                                    "bounds": [0, 0, 600, 400],
                                                    "script": NOTE_REFUSALS}]}],
    })
    title = p.wait_for(lambda e: e["event"] == "title" and "loaded" in json.loads(e["title"]),
                       what="the page's title saying it loaded")["title"]
    assert sorted(json.loads(title)) == sorted(engine)
