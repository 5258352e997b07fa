"""The framework's facilities with the real engine and the real desktop services: single instance,
window state, desktop notifications, the system opener, browsing data and the program's identity
on the desktop, driven through the framework probe."""
import json
import os
import pathlib
import re
import signal
import socket
import stat
import subprocess
import sys
import uuid

import pytest

from framework_probe import EVERYONE, PERMISSIVE, Probe, executable, page
from waiting import wait_until
from x11 import geometry, start_window_manager, window_id, xprop

IDENTIFIER = "com.kelvaro.probe"
SOURCE = pathlib.Path(__file__).resolve().parents[2]


def main_window(facilities, **extra):
    config = {
        "csp": PERMISSIVE,
        "facilities": facilities,
        "assets": {"/a.html": page("a")},
        "windows": [{"label": "main", "title": "Probe main",
                     "webviews": [{"label": "page-main", "local": "a.html", "bounds": [0, 0, 600, 400]}]}],
    }
    config.update(extra)
    return config


def launch(build_dir, env, config, args=(), cwd=None):
    """A launch that is expected to hand over: its exit code and what it printed."""
    done = subprocess.run([str(executable(build_dir)), *args], input=json.dumps(config) + "\n",
                          env=env, cwd=cwd, capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


# ---- single instance ----

def test_a_second_launch_hands_over_and_exits_zero_before_any_window(probe, build_dir, app_env, tmp_path):
    first = probe(main_window(["single_instance"]))
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    code, out, err = launch(build_dir, app_env, main_window(["single_instance"]),
                            args=["--open", "two words"], cwd=elsewhere)
    assert (code, out) == (0, ""), err  # no ready event: neither set-up nor a window
    handed = first.event("second_instance")
    assert handed["args"] == [str(executable(build_dir)), "--open", "two words"]
    assert handed["cwd"] == str(elsewhere)
    first.event("window", window="main", kind="focused", focused=True)
    assert first.act("windows")["value"] == ["main"]
    # The channel is private to the user.
    runtime = pathlib.Path(app_env["XDG_RUNTIME_DIR"])
    assert stat.S_IMODE((runtime / f"{IDENTIFIER}.socket").stat().st_mode) == 0o600
    assert stat.S_IMODE(runtime.stat().st_mode) == 0o700


def test_launches_at_the_same_moment_leave_exactly_one_instance(build_dir, app_env):
    # No session bus at all: the hand-over does not need one.
    env = dict(app_env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
    probes = [Probe(build_dir, env, main_window(["single_instance"])) for _ in range(4)]
    try:
        wait_until(lambda: sum(p.proc.poll() is not None for p in probes) == 3, what="three launches ended")
        running = [p for p in probes if p.proc.poll() is None]
        assert len(running) == 1
        assert all(p.proc.returncode == 0 and p.events == [] for p in probes if p is not running[0])
        running[0].wait_for(lambda e: sum(x["event"] == "second_instance" for x in running[0].events) == 3,
                            what="three hand-overs to the one left")
    finally:
        for p in probes:
            p.close()


def test_an_instance_killed_outright_does_not_block_the_next(probe, build_dir, app_env):
    dead = probe(main_window(["single_instance"]))
    dead.proc.send_signal(signal.SIGKILL)
    dead.proc.wait(30)
    runtime = pathlib.Path(app_env["XDG_RUNTIME_DIR"])
    assert (runtime / f"{IDENTIFIER}.socket").exists() and (runtime / f"{IDENTIFIER}.lock").exists()
    alive = probe(main_window(["single_instance"]))  # starts: the stale socket is replaced
    code, _, err = launch(build_dir, app_env, main_window(["single_instance"]))
    assert code == 0, err
    alive.event("second_instance")


def test_without_a_runtime_folder_the_channel_is_private_to_the_user(probe, build_dir, app_env):
    identifier = f"com.kelvaro.probe-{uuid.uuid4().hex[:8]}"
    env = {k: v for k, v in app_env.items() if k != "XDG_RUNTIME_DIR"}
    # A folder of the user's own beside the cache folder, named for the machine.
    folder = pathlib.Path(env["XDG_CACHE_HOME"]) / f"{identifier}-runtime-{socket.gethostname()}"
    config = main_window(["single_instance"], identifier=identifier)
    try:
        first = Probe(build_dir, env, config)
        first.event("ready")
        assert stat.S_IMODE(folder.stat().st_mode) == 0o700 and folder.stat().st_uid == os.getuid()
        # Another user cannot reach into the folder to signal the instance.
        other = subprocess.run(
            ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", sys.executable, "-c",
             "import os, sys\n"
             "try: os.listdir(sys.argv[1])\nexcept PermissionError: sys.exit(13)\n",
             str(folder)], capture_output=True, text=True)
        assert other.returncode == 13, other.stderr
        code, _, err = launch(build_dir, env, config)
        assert code == 0, err
        first.event("second_instance")
        assert sum(e["event"] == "second_instance" for e in first.events) == 1
        first.close()
    finally:
        subprocess.run(["rm", "-rf", str(folder)], check=False)


# ---- window state ----

def state_file(app_env):
    return pathlib.Path(app_env["XDG_CONFIG_HOME"]) / IDENTIFIER / ".window-state.json"


def saved(app_env):
    try:
        return json.loads(state_file(app_env).read_text())
    except (OSError, ValueError):
        return None


def two_windows():
    config = main_window(["window_state"], track=["main"])
    config["windows"].append({"label": "other", "title": "Probe other", "position": [10, 10], "width": 300,
                              "height": 200, "webviews": [{"label": "other", "local": "a.html",
                                                           "bounds": [0, 0, 300, 200]}]})
    return config


@pytest.fixture
def window_manager(app_env):
    """openbox on the test display for one test: maximising needs a window manager."""
    wm = start_window_manager(["openbox", "--sm-disable"], app_env)
    yield
    wm.terminate()
    wm.wait(30)
    subprocess.run(["xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"], env=app_env, check=False)


def test_size_and_position_come_back_after_a_killed_run(probe, app_env):
    first = probe(two_windows())
    wid = window_id(app_env, "Probe main")
    subprocess.run(["xdotool", "windowsize", wid, "700", "500"], env=app_env, check=True)
    subprocess.run(["xdotool", "windowmove", wid, "150", "120"], env=app_env, check=True)
    # Saved shortly after the change, with no exit: a killed run keeps it.
    wait_until(lambda: geometry_saved(app_env) == (150, 120, 700, 500), what="the moved window saved")
    assert set(saved(app_env)) == {"main"}  # only the windows the filter keeps
    first.proc.send_signal(signal.SIGKILL)
    first.proc.wait(30)

    probe(two_windows())
    assert geometry(app_env, window_id(app_env, "Probe main")) == (150, 120, 700, 500)


def test_the_maximised_state_comes_back_after_a_restart(probe, app_env, window_manager):
    state_file(app_env).parent.mkdir(parents=True)
    state_file(app_env).write_text(json.dumps({"main": ENTRY}))
    first = probe(main_window(["window_state"]))
    assert first.act("maximize", window="main")["ok"]
    wait_until(lambda: (saved(app_env) or {}).get("main", {}).get("maximized"), what="the maximised state saved")
    first.request_exit()
    assert first.proc.wait(30) == 0
    # The size and place to return to are those from before.
    assert saved(app_env)["main"] == dict(ENTRY, maximized=True)

    second = probe(main_window(["window_state"]))
    wait_until(lambda: second.act("maximized", window="main")["value"], what="the window maximised")


def geometry_saved(app_env):
    entry = (saved(app_env) or {}).get("main", {})
    return entry.get("x"), entry.get("y"), entry.get("width"), entry.get("height")


ENTRY = {"x": 100, "y": 100, "width": 500, "height": 300, "maximized": False, "visible": True,
         "decorated": True, "fullscreen": False}


@pytest.mark.parametrize("content, expected", [
    ("not json at all", (660, 340, 600, 400)),
    (json.dumps({"main": ENTRY})[:40], (660, 340, 600, 400)),          # cut off while written
    (json.dumps({"main": dict(ENTRY, width="wide")}), (660, 340, 600, 400)),
    (json.dumps({"main": dict(ENTRY, x=5000, y=-3000)}), (710, 390, 500, 300)),  # off every monitor
    (json.dumps({"main": ENTRY}), (100, 100, 500, 300)),
], ids=["garbage", "half-written", "wrong-type", "off-screen", "good"])
def test_a_bad_state_file_gives_defaults_and_is_replaced(probe, app_env, content, expected):
    state_file(app_env).parent.mkdir(parents=True, exist_ok=True)
    state_file(app_env).write_text(content)
    p = probe(main_window(["window_state"]))
    assert geometry(app_env, window_id(app_env, "Probe main")) == expected  # centred on the 1920 x 1080 screen
    p.request_exit()
    assert p.proc.wait(30) == 0
    assert saved(app_env)["main"]["width"] == expected[2]


def test_windows_carry_the_identifier_as_their_class_and_the_default_icon(probe, app_env, build_dir):
    probe(main_window([], icon_file=str(build_dir / "icons" / "32x32.png")))
    wid = window_id(app_env, "Probe main")
    assert xprop(app_env, wid, "WM_CLASS").split("=")[1].strip() == f'"{IDENTIFIER}", "{IDENTIFIER}"'
    icon = xprop(app_env, wid, "_NET_WM_ICON")
    assert re.search(r"=\s*32, 32,", icon) or "Icon (32 x 32)" in icon, icon[:200]


# ---- notifications ----

def test_a_notification_reaches_the_service_with_its_title_and_body(probe, notifications):
    p = probe(main_window(["notifications"], product_name="کلوارو"))
    assert p.act("notify", body="یک اعلان تازه دارید.")["ok"]
    call = notifications.wait_for("یک اعلان تازه دارید.")
    assert "کلوارو" in call  # the default title is the product name
    p.event("notification_outcome", ok=True)
    assert p.act("notify", title="Other title", body="second")["ok"]
    assert "Other title" in notifications.wait_for("second")


def test_pages_show_notifications_only_in_web_views_that_may_ask_for_them(probe, platform,
                                                                         notifications):
    # The engine asks only for a request made with the user's gesture, as an evaluation from the
    # program counts.
    script = ("window.__show = () => Notification.requestPermission().then(answer => {"
              " try { new Notification('from ' + location.href, {body: 'page body'}); } catch (e) {}"
              " __bridge__.invoke('report', {at: location.host, answer, permission: Notification.permission});"
              " });")
    shows = page(f"<script>{script}</script>")
    remote = platform.serve_page("/shows", shows["text"])
    grants = {"report": EVERYONE + [{"remote_prefix": platform.origin + "/", "webviews": ["*"]}]}
    p = probe(main_window(["notifications"], grants=grants, permission="allow",
                          assets={"/bar.html": shows},
                          windows=[{"label": "main", "title": "Probe main", "webviews": [
                              {"label": "bar-main", "local": "bar.html", "bounds": [0, 0, 600, 40],
                               "permission_hook": False},
                              {"label": "page-main", "url": remote, "bounds": [0, 40, 600, 360]}]}]))
    for webview in ("bar-main", "page-main"):
        p.event("load", webview=webview, kind="finished")
        p.act("eval", webview=webview, script="__show()")
    # A web view without a permission hook (a title bar, a dialog) refuses; one whose hook allows
    # lets its page show notifications, which reach the desktop under the program's name.
    assert p.report(at="local")["args"] == {"at": "local", "answer": "denied", "permission": "denied"}
    page_host = f"localhost:{platform.port}"
    assert p.report(at=page_host)["args"] == {"at": page_host, "answer": "granted",
                                              "permission": "granted"}
    calls = notifications.wait_for(f"from {remote}")
    assert "page body" in calls and "'Probe'" in calls
    assert p.act("notify", body="marker")["ok"]
    notifications.wait_for("marker")
    assert "from app:" not in "\n".join(notifications.calls())


def test_without_a_notification_service_the_failure_comes_back_quickly(build_dir, app_env, tmp_path):
    config = tmp_path / "bus.conf"
    config.write_text(
        "<!DOCTYPE busconfig PUBLIC '-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN'"
        " 'http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd'>"
        f"<busconfig><type>session</type><listen>unix:dir={tmp_path}</listen>"
        "<policy context='default'><allow send_destination='*' eavesdrop='true'/>"
        "<allow eavesdrop='true'/><allow own='*'/></policy></busconfig>")
    bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--print-address", "--nofork"],
                           stdout=subprocess.PIPE, text=True)
    try:
        address = bus.stdout.readline().strip()
        p = Probe(build_dir, dict(app_env, DBUS_SESSION_BUS_ADDRESS=address), main_window(["notifications"]))
        p.event("ready")
        assert p.act("notify", body="nobody listens")["ok"]  # queued: the loop does not wait
        assert p.act("inner_size", window="main")["ok"]
        outcome = p.wait_for(lambda e: e["event"] == "notification_outcome", what="the notification's outcome")
        assert outcome["ok"] is False and "not shown" in outcome["error"]
        p.close()
    finally:
        bus.terminate()
        bus.wait(30)


# ---- browsing data ----

def test_a_cookie_from_the_platform_survives_a_restart(probe, app_env, platform):
    def visit(url):
        config = main_window([])
        config["windows"][0]["webviews"][0] = {"label": "page-main", "url": url, "bounds": [0, 0, 600, 400]}
        p = probe(config)
        p.event("load", kind="finished", url=url)
        return p

    first = visit(platform.origin + "/__mock/cookie?set=signed-in")
    first.request_exit()
    assert first.proc.wait(30) == 0
    visit(platform.origin + "/__mock/cookie")
    request = platform.wait_for_request("/__mock/cookie")
    assert "kelvaro_test=signed-in" in request.headers.get("Cookie", "")
    data = pathlib.Path(app_env["XDG_DATA_HOME"]) / IDENTIFIER / "browsing"
    assert (data / "cookies.sqlite").exists()


# ---- system opener ----

def test_an_address_goes_to_the_default_handler_of_its_scheme(probe, app_env, tmp_path):
    written = tmp_path / "handled.txt"
    handler = tmp_path / "handler.sh"
    handler.write_text(f"#!/bin/sh\nprintf '%s' \"$1\" > {written}.part && mv {written}.part {written}\n")
    handler.chmod(0o755)
    applications = pathlib.Path(app_env["XDG_DATA_HOME"]) / "applications"
    applications.mkdir(parents=True)
    (applications / "fake-mail.desktop").write_text(
        f"[Desktop Entry]\nType=Application\nName=Fake mail\nExec={handler} %u\n"
        "MimeType=x-scheme-handler/mailto;\n")
    (pathlib.Path(app_env["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/mailto=fake-mail.desktop\n")

    p = probe(main_window(["opener"]))
    assert p.act("open", text="mailto:info@example.org?subject=hi")["ok"]
    p.event("open_outcome", ok=True)
    wait_until(written.exists, what="the handler ran")
    assert written.read_text() == "mailto:info@example.org?subject=hi"

    assert p.act("open", text="kelvaro-no-handler:x")["ok"]
    assert p.event("open_outcome", ok=False)["error"].startswith("cannot open kelvaro-no-handler:x")
    assert p.act("open", text="no scheme here") == {
        "event": "result", "id": p.next_id, "ok": False, "error": "not an address with a scheme: no scheme here"}


# ---- identity files ----

def test_the_desktop_entry_and_metainfo_validate_and_install(build_dir, tmp_path):
    entry = SOURCE / "data" / "com.kelvaro.desktop.desktop"
    metainfo = SOURCE / "data" / "com.kelvaro.desktop.metainfo.xml"
    subprocess.run(["desktop-file-validate", str(entry)], check=True)
    subprocess.run(["appstreamcli", "validate", "--no-net", str(metainfo)], check=True,
                   capture_output=True)
    identity = (SOURCE / "config" / "identity.h").read_text()
    identifier = re.search(r'kIdentifier = "([^"]+)"', identity).group(1)
    version = re.search(r'kVersion = "([^"]+)"', identity).group(1)
    assert f"StartupWMClass={identifier}\n" in entry.read_text()
    assert f"Icon={identifier}\n" in entry.read_text()
    assert f'<release version="{version}"' in metainfo.read_text()

    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(build_dir), "--prefix", str(prefix)], check=True,
                   capture_output=True)
    share = prefix / "share"
    assert (share / "applications" / f"{identifier}.desktop").exists()
    assert (share / "metainfo" / f"{identifier}.metainfo.xml").exists()
    for size in (16, 32, 48, 128, 256):
        assert (share / "icons" / "hicolor" / f"{size}x{size}" / "apps" / f"{identifier}.png").exists()
    assert (share / "icons" / "hicolor" / "scalable" / "apps" / f"{identifier}.svg").exists()
