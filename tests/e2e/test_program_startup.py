"""The real program on the real engine: start-up, stored agencies, the origin rule and shutdown."""

import fcntl
import json
import os
import pathlib
import random
import re
import shutil
import signal
import socket
import stat
import struct
import subprocess
import tempfile
import termios

import pytest

import full_disk
from waiting import wait_until
from x11 import focused_window, geometry, request_close, search, server_time, shaped_pixels, xprop

IDENTIFIER = "com.kelvaro.desktop"
BUILT_IN_HOST = re.search(r'kRootHost = "([^"]+)"', (pathlib.Path(__file__).resolve().parents[2] /
                                                     "config/identity.h").read_text()).group(1)


class Program:
    """One run of kelvaro-desktop with the test's environment."""

    def __init__(self, build_dir, env, wrapper=()):
        exe = build_dir / "src" / "kelvaro-desktop"
        self.env = env
        self.proc = subprocess.Popen([*wrapper, str(exe)], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self._read = {"stdout": b"", "stderr": b""}

    def said(self, stream="stderr") -> str:
        """What the program has written to the stream until now, read without waiting."""
        fd = getattr(self.proc, stream).fileno()
        os.set_blocking(fd, False)
        while True:
            try:
                chunk = os.read(fd, 65536)
            except BlockingIOError:
                break
            if not chunk:
                break
            self._read[stream] += chunk
        return self._read[stream].decode(errors="replace")

    def windows(self, name=None):
        """The program's visible windows, or those of that title (each test has the display to
        itself). A window's title follows its page, so by default windows are found by class."""
        criteria = ["--name", f"^{name}$"] if name else ["--classname", f"^{IDENTIFIER}$"]
        return search(self.env, "--onlyvisible", *criteria)

    def wait_for_window(self, timeout=60):
        """The first visible window of the program, once there is one; fails at once if the
        program ends first."""
        def found():
            windows = self.windows()
            if not windows and self.proc.poll() is not None:
                raise AssertionError(f"the program ended with {self.proc.returncode}: {self.said()}")
            return windows

        return wait_until(found, timeout, what="the main window")[0]

    def geometry(self, window):
        """The window's width and height."""
        return geometry(self.env, window)[2:]

    def close_window(self, window):
        request_close(self.env["DISPLAY"], int(window))

    def wait(self, timeout=60):
        return self.proc.wait(timeout)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(30)


@pytest.fixture
def program(build_dir, app_env):
    started = []

    def start(**env):
        run = Program(build_dir, {**app_env, **env})
        started.append(run)
        return run

    yield start
    for run in started:
        run.stop()


def data_dir(env) -> pathlib.Path:
    return pathlib.Path(env["XDG_DATA_HOME"]) / IDENTIFIER


@pytest.mark.core
def test_first_run_opens_main_on_the_sign_in_page(program, platform, app_env):
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    assert run.geometry(window) == (1280, 820)
    # The start page goes on to the start address: with nothing stored, the sign-in page.
    platform.wait_for_request("/login/app")
    # Loading alone remembers no agency.
    assert not (data_dir(app_env) / "main-agency.txt").exists()
    assert not (data_dir(app_env) / "signed-in.txt").exists()


@pytest.mark.parametrize("stored,form", [
    ("main-agency.txt", "subdomain"),
    ("signed-in.txt", "path"),
])
def test_a_stored_agency_is_where_the_main_window_opens(program, platform, app_env, stored, form):
    folder = data_dir(app_env)
    folder.mkdir(parents=True)
    address = platform.agency_url("acme", form=form)
    (folder / stored).write_text(f"  {address}\n")
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    request = platform.wait_for_request("/panel" if form == "subdomain" else "/e/acme/panel")
    if form == "subdomain":
        assert request.host == f"acme.localhost:{platform.port}"
    assert not platform.recorded("/login/app")


@pytest.mark.parametrize("stored,make", [
    ("main-agency.txt", lambda path: path.mkdir()),
    ("main-agency.txt", lambda path: os.mkfifo(path)),
    ("signed-in.txt", lambda path: path.symlink_to("/dev/zero")),
], ids=["folder", "pipe", "endless"])
def test_a_stored_file_that_is_no_small_file_is_no_agency(program, platform, app_env, stored, make):
    folder = data_dir(app_env)
    folder.mkdir(parents=True)
    make(folder / stored)
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    platform.wait_for_request("/login/app")
    # It holds the instance lock as usual: a second launch hands over.
    second = program(KELVARO_ORIGIN=platform.origin)
    assert second.wait() == 0


def test_temporary_files_a_killed_run_left_are_removed_at_start_and_nothing_else(
        program, platform, app_env):
    data = data_dir(app_env)
    config = pathlib.Path(app_env["XDG_CONFIG_HOME"]) / IDENTIFIER
    for folder in (data, config):
        folder.mkdir(parents=True)
    left = [data / ".signed-in.txt.k3Yq0Z", data / ".main-agency.txt.AAAAAA",
            config / ".window-state.json.x9x9x9"]
    others = [data / ".signed-in.txt.notes", data / "signed-in.txt.k3Yq0Z",
              config / ".signed-in.txt.k3Yq0Z"]
    for path in left + others:
        path.write_text("https://half")
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    wait_until(lambda: not any(path.exists() for path in left), what="the leftovers to go")
    assert all(path.read_text() == "https://half" for path in others)


def test_without_a_display_the_stop_says_which_display_failed(build_dir, app_env):
    env = {key: value for key, value in app_env.items() if key != "WAYLAND_DISPLAY"}
    run = Program(build_dir, {**env, "DISPLAY": ":65000"})
    assert run.wait() == -signal.SIGABRT
    assert "the app starts: cannot open display :65000\n" in run.proc.stderr.read()


@pytest.fixture
def own_user(app_env):
    """Folders and a wrapper that run the program as an ordinary user: the test's own, or, under
    root (who may write anywhere), a user id of this test's own."""
    root = os.getuid() == 0
    uid = random.randrange(100_000, 2**31) if root else os.getuid()
    home = pathlib.Path(tempfile.mkdtemp(prefix="kelvaro-user-"))
    env = dict(app_env, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
               XDG_DATA_HOME=str(home / ".local/share"), XDG_CACHE_HOME=str(home / ".cache"),
               XDG_RUNTIME_DIR=str(home / "runtime"))
    (home / "runtime").mkdir()
    if root:
        for folder in [home, home / "runtime"]:
            os.chown(folder, uid, uid)
    wrapper = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups"] if root else []
    yield uid, env, wrapper
    shutil.rmtree(home, ignore_errors=True)
    if root:
        shutil.rmtree(f"/tmp/{IDENTIFIER}-{uid}", ignore_errors=True)


def own_folder(env) -> pathlib.Path:
    """Where the channel goes when the runtime folder cannot hold it."""
    return pathlib.Path(env["XDG_CACHE_HOME"]) / f"{IDENTIFIER}-runtime-{socket.gethostname()}"


def one_instance_says(build_dir, env, wrapper) -> str:
    """Runs the program, checks that a second launch hands over to it, and answers what the first
    said on standard error."""
    first = Program(build_dir, env, wrapper)
    try:
        window = first.wait_for_window()
        # A second launch looks where the first did, finds it and hands over.
        second = Program(build_dir, env, wrapper)
        assert second.wait() == 0, second.said()
        assert first.windows() == [window]
        return first.said()
    finally:
        first.stop()


def plant_as_another_user(path: pathlib.Path, mode: str):
    """A folder made by another user, as another local user could make it before the program."""
    if os.geteuid() != 0:
        pytest.skip("acting as another user needs root")
    subprocess.run(["setpriv", f"--reuid={OTHER_USER}", f"--regid={OTHER_USER}", "--clear-groups",
                    "mkdir", "-m", mode, str(path)], check=True)


OTHER_USER = 65534


@pytest.mark.parametrize("planted", ["in /tmp", "as the runtime folder"])
def test_a_folder_another_user_planted_does_not_keep_the_program_from_starting(
        build_dir, platform, own_user, planted):
    uid, env, wrapper = own_user
    env["KELVARO_ORIGIN"] = platform.origin
    if planted == "in /tmp":
        # Where earlier versions went without a runtime folder.
        del env["XDG_RUNTIME_DIR"]
        place = pathlib.Path(f"/tmp/{IDENTIFIER}-{uid}")
        why = "XDG_RUNTIME_DIR is not set"
    else:
        place = pathlib.Path(tempfile.mktemp(prefix="kelvaro-planted-", dir="/tmp"))
        env["XDG_RUNTIME_DIR"] = str(place)
        why = f"{place} is not a private folder this user can write to"
    try:
        plant_as_another_user(place, "0777")
        said = one_instance_says(build_dir, env, wrapper)
        assert (own_folder(env) / f"{IDENTIFIER}.socket").is_socket()
        assert f"kelvaro-desktop: the instance socket is in {own_folder(env)} because {why}\n" in said
        assert stat.S_IMODE(own_folder(env).stat().st_mode) == 0o700
        # Nothing of the program's went there (the toolkit's settings cache may).
        assert not [path for path in place.iterdir() if path.name.startswith(IDENTIFIER)]
    finally:
        shutil.rmtree(place, ignore_errors=True)


def test_a_runtime_folder_the_user_cannot_write_is_passed_over(build_dir, platform, own_user):
    uid, env, wrapper = own_user
    runtime = pathlib.Path(env["XDG_RUNTIME_DIR"])
    runtime.chmod(0o500)
    env["KELVARO_ORIGIN"] = platform.origin
    said = one_instance_says(build_dir, env, wrapper)
    assert (own_folder(env) / f"{IDENTIFIER}.socket").is_socket()
    assert f"because {runtime} is not a private folder this user can write to\n" in said


@pytest.mark.parametrize("left,failing", [
    (0, "cannot open the instance lock in {runtime}: No space left on device"),
    (1, "cannot bind the instance socket in {runtime}: No space left on device"),
], ids=["no inode", "one inode"])
def test_a_full_runtime_folder_is_passed_over(build_dir, platform, own_user, left, failing):
    uid, env, wrapper = own_user
    runtime = pathlib.Path(env["XDG_RUNTIME_DIR"])
    env["KELVARO_ORIGIN"] = platform.origin
    with full_disk.tmpfs(runtime, f"size=1m,nr_inodes=16,mode=0700,uid={uid},gid={uid}"):
        made = full_disk.fill_inodes(runtime)
        for path in made[len(made) - left:]:
            path.unlink()
        said = one_instance_says(build_dir, env, wrapper)
    assert (own_folder(env) / f"{IDENTIFIER}.socket").is_socket()
    assert f"because {failing.format(runtime=runtime)}\n" in said


class SlowLaunch:
    """A connection to the running instance, as a launch that has not finished its message."""

    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX)
        self.socket.connect(path)
        self.heard = b""

    def unread(self) -> int:
        """How many of the bytes sent the running instance has not read yet."""
        return struct.unpack("i", fcntl.ioctl(self.socket.fileno(), termios.TIOCOUTQ, b"\0" * 4))[0]

    def dropped(self) -> bool:
        """Whether the running instance has closed the connection; what it said is in .heard."""
        while True:
            try:
                chunk = self.socket.recv(16, socket.MSG_DONTWAIT)
            except BlockingIOError:
                return False
            except ConnectionResetError:
                return True
            if not chunk:
                return True
            self.heard += chunk


def test_launches_hold_a_bounded_number_of_connections_and_bytes_of_the_running_instance(
        program, build_dir, platform, app_env):
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    path = str(pathlib.Path(app_env["XDG_RUNTIME_DIR"]) / f"{IDENTIFIER}.socket")

    # 1 MiB from all of them together: the connection that goes past it is dropped and told the
    # instance is busy, while the first is still waited for.
    first, second = SlowLaunch(path), SlowLaunch(path)
    first.socket.sendall(b"\0" * (600 << 10))
    wait_until(lambda: first.unread() == 0, what="the first message read")
    second.socket.settimeout(20)
    with pytest.raises((BrokenPipeError, ConnectionResetError)):
        # Far more than the socket's buffers hold: the drop comes while it is still sending.
        second.socket.sendall(b"\0" * (2 << 20))
    assert second.dropped() and second.heard == b"?"
    assert not first.dropped()

    # Eight launches that have not finished are waited for; a ninth is dropped at once.
    held = [first] + [SlowLaunch(path) for _ in range(7)]
    extra = SlowLaunch(path)
    wait_until(extra.dropped, what="the ninth connection to be dropped")
    assert extra.heard == b"?"
    assert not any(launch.dropped() for launch in held)
    for launch in held + [extra, second]:
        launch.socket.close()

    # A launch is heard as ever.
    launch = Program(build_dir, run.env)
    assert launch.wait() == 0, launch.said()
    assert run.windows() == [window]


def test_the_main_agency_wins_over_the_signed_in_one(program, platform, app_env):
    folder = data_dir(app_env)
    folder.mkdir(parents=True)
    (folder / "main-agency.txt").write_text(platform.agency_url("main", form="path"))
    (folder / "signed-in.txt").write_text(platform.agency_url("other", form="path"))
    run = program(KELVARO_ORIGIN=platform.origin)
    run.wait_for_window()
    platform.wait_for_request("/e/main/panel")
    assert not platform.recorded("/e/other/")


@pytest.mark.parametrize("origin", ["ftp://localhost:{port}/", "not a url", "http://"])
def test_an_unusable_origin_falls_back_to_the_built_in_one(program, platform, origin):
    # The mock platform is the program's proxy: it sees the built-in origin's host asked for.
    run = program(KELVARO_ORIGIN=origin.format(port=platform.port), https_proxy=platform.origin)
    run.wait_for_window()
    assert platform.wait_for_request(f"{BUILT_IN_HOST}:443").method == "CONNECT"
    assert platform.recorded("/") == []
    assert run.proc.poll() is None


def test_closing_the_main_window_ends_the_program_with_zero(program, platform):
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    platform.wait_for_request("/login/app")
    run.close_window(window)
    assert run.wait() == 0


@pytest.mark.parametrize("end", [signal.SIGTERM, signal.SIGHUP, signal.SIGINT],
                         ids=["term", "hup", "int"])
def test_the_session_ending_saves_the_windows_latest_change_and_exits_zero(program, platform, app_env,
                                                                         end):
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    platform.wait_for_request("/login/app")
    state = pathlib.Path(app_env["XDG_CONFIG_HOME"]) / IDENTIFIER / ".window-state.json"
    wait_until(lambda: saved_size(state) == (1280, 820), what="the first size saved")
    subprocess.run(["xdotool", "windowsize", window, "900", "640"], env=app_env, check=True)
    wait_until(lambda: run.geometry(window) == (900, 640), what="the new size on the screen")
    # Within the moment the program waits before it saves a change.
    run.proc.send_signal(end)
    assert run.wait() == 0, run.said()
    assert saved_size(state) == (900, 640)


def saved_size(state):
    try:
        main = json.loads(state.read_text())["main"]
    except (OSError, ValueError, KeyError):
        return None
    return main["width"], main["height"]


def test_a_second_launch_brings_the_running_main_window_forward(program, platform, app_env,
                                                                 tmp_path):
    first = program(KELVARO_ORIGIN=platform.origin)
    window = first.wait_for_window()
    platform.wait_for_request("/login/app")
    subprocess.run(["xdotool", "windowminimize", window], env=app_env, check=False)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    second = Program.__new__(Program)
    second.env = app_env
    # The launcher's startup id goes along, so a desktop that guards the focus lets main come.
    startup_id = f"test-launcher/kelvaro/7-0-host_TIME{server_time(app_env['DISPLAY'])}"
    second.proc = subprocess.Popen(
        [str(pathlib.Path(first.proc.args[0])), "--some-argument", "https://example.org/"],
        env={**app_env, "KELVARO_ORIGIN": platform.origin, "DESKTOP_STARTUP_ID": startup_id},
        cwd=elsewhere, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert second.wait() == 0
    wait_until(lambda: f'= "{startup_id}"' in xprop(app_env, window, "_NET_STARTUP_ID"),
               what="the startup id on main")
    wait_until(lambda: focused_window(app_env) == window, what="the focus on main")
    # One window in all: the second launch opened none.
    assert first.windows() == [window]
    assert len(platform.recorded("/login/app")) == 1


def test_the_main_windows_size_comes_back_after_a_restart(program, platform, app_env):
    first = program(KELVARO_ORIGIN=platform.origin)
    window = first.wait_for_window()
    subprocess.run(["xdotool", "windowsize", window, "1000", "700"], env=app_env, check=True)
    wait_until(lambda: first.geometry(window) == (1000, 700), what="main resized to 1000 x 700")
    first.close_window(window)
    assert first.wait() == 0
    state = pathlib.Path(app_env["XDG_CONFIG_HOME"]) / IDENTIFIER / ".window-state.json"
    assert "main" in state.read_text()
    second = program(KELVARO_ORIGIN=platform.origin)
    assert second.geometry(second.wait_for_window()) == (1000, 700)


def test_the_main_window_takes_the_pages_title_and_a_rounded_outline(program, platform, app_env):
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    platform.wait_for_request("/login/app")
    wait_until(lambda: run.windows("ورود") == [window], what="main titled after the sign-in page")
    # The X server holds a bounding shape with the corner pixels cut away and the edges kept.
    covered = shaped_pixels(app_env["DISPLAY"], int(window))
    assert covered is not None
    assert (0, 0) not in covered and (1279, 819) not in covered
    assert (640, 0) in covered and (0, 410) in covered and (1279, 410) in covered


@pytest.mark.core
def test_closing_main_with_an_extra_window_open_ends_the_program(program, platform, app_env):
    folder = data_dir(app_env)
    folder.mkdir(parents=True)
    (folder / "main-agency.txt").write_text(platform.agency_url("acme", "/open", form="path"))
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    # The page has its link in place and is the window's document, so the click lands on it.
    wait_until(lambda: any(r["href"].endswith("/panel/open") for r in platform.shell_reports()),
               what="the panel page's report")
    wait_until(lambda: run.windows("پنل acme") == [window], what="the panel page's title")
    # A click on the platform's link that opens a new window gives an extra application window.
    subprocess.run(["xdotool", "mousemove", "--window", window, "640", "400", "click", "1"],
                   env=app_env, check=True)
    platform.wait_for_request("/e/acme/panel/listings")
    wait_until(lambda: len(run.windows()) >= 2, what="an extra window beside main")
    assert len(run.windows()) == 2
    run.close_window(window)
    assert run.wait() == 0
