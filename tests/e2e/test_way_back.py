"""The way-back button on WebKitGTK, on foreign sites that guard themselves: one whose policy
forbids inline styles, and one whose script replaced the DOM's functions before the button was
built. The site's script (shared with the page tests in Chromium) reports through the title what
it reached of the button and where the button takes the pointer."""

import json
import subprocess

import pytest

from waiting import wait_until
from x11 import geometry, window_id
from test_framework_probe import pixels
from test_program_pages import SOURCE, page_script, shell_info

FOREIGN_SCRIPT = (SOURCE / "tests/pages/fixtures/foreign-page.js").read_text()
STRICT_POLICY = "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self'"
BUTTON_BACKGROUND = (4, 37, 76)


def foreign_page() -> str:
    return (f"<!doctype html><html><head><meta charset='utf-8'><script>{FOREIGN_SCRIPT}</script>"
            "</head><body><p>foreign</p></body></html>")


@pytest.mark.parametrize("query", ["", "?take-over"], ids=["strict-style-policy", "replaced-dom"])
def test_the_button_keeps_its_text_look_and_click(probe, platform, app_env, tmp_path, query):
    address = platform.serve_page("/foreign" + query, foreign_page(),
                                  {"Content-Security-Policy": STRICT_POLICY})
    home = platform.origin + "/title?t=home"
    p = probe({
        "windows": [{"label": "main", "title": "way back", "width": 800, "height": 600,
                     "decorations": False,
                     "webviews": [{"label": "page-main", "url": address, "bounds": [0, 0, 800, 600],
                                   "script": page_script(shell_info("https://kelvaro.com", home))}]}],
    })
    title = p.wait_for(lambda e: e["event"] == "title" and e["title"].startswith("{"),
                       what="the page's findings in its title")["title"]
    seen = json.loads(title)
    assert seen["reached"] == [], "the page reached none of the button"
    assert seen["through"], "the strip beside the button lets the pointer through"
    assert seen["box"], "the button takes the pointer"

    left, top, right, bottom = seen["box"]
    x, y, _, _ = geometry(app_env, window_id(app_env, "way back"))
    # The button's own background, in its top padding above the text, with the pointer away
    # from it (an earlier test may have left the pointer where this button now lies).
    subprocess.run(["xdotool", "mousemove", str(x + 790), str(y + 10)], env=app_env, check=True)
    point = (x + (left + right) // 2, y + top + 3)
    wait_until(lambda: pixels(app_env, tmp_path, [point])[0] == BUTTON_BACKGROUND,
               what=f"the button's background at {point}")
    subprocess.run(["xdotool", "mousemove", str(x + (left + right) // 2), str(y + (top + bottom) // 2),
                    "click", "1"], env=app_env, check=True)
    p.event("navigation", webview="page-main", url=home)
