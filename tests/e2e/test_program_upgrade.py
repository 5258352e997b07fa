"""A launch beside a running instance of an earlier version, and an earlier version's launch
beside this one. The stand-ins speak only the hand-over those versions knew: the tag
kelvaro-handover/1, the working folder and the arguments, each ending with a NUL byte, and '!'
back from the running instance once it has brought main forward; a message it cannot read it
closes unanswered."""

import fcntl
import pathlib
import socket
import subprocess
import threading

from test_program_startup import IDENTIFIER, program  # noqa: F401  (the fixture)
from x11 import focused_window
from waiting import wait_until

EARLIER_TAG = b"kelvaro-handover/1"


class EarlierInstance:
    """Holds the instance lock in the runtime folder and answers launches as an earlier version."""

    def __init__(self, folder: pathlib.Path):
        self.lock = open(folder / f"{IDENTIFIER}.lock", "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        path = folder / f"{IDENTIFIER}.socket"
        path.unlink(missing_ok=True)
        self.listener = socket.socket(socket.AF_UNIX)
        self.listener.bind(str(path))
        self.listener.listen(16)
        self.heard, self.closed_unread = [], 0
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                message = b""
                while chunk := connection.recv(65536):
                    message += chunk
                fields = message.split(b"\0")
                if message.endswith(b"\0") and fields[0] == EARLIER_TAG and len(fields) >= 3:
                    self.heard.append(fields[1:-1])
                    connection.sendall(b"!")
                else:
                    self.closed_unread += 1

    def close(self):
        self.listener.close()
        self.lock.close()


def test_a_launch_beside_an_earlier_running_instance_hands_over_in_its_form(build_dir, app_env,
                                                                             tmp_path):
    earlier = EarlierInstance(pathlib.Path(app_env["XDG_RUNTIME_DIR"]))
    try:
        exe = str(build_dir / "src" / "kelvaro-desktop")
        launch = subprocess.run([exe, "--some-argument"], env=app_env, cwd=tmp_path,
                                capture_output=True, text=True, timeout=30)
        assert launch.returncode == 0, launch.stderr
        # The current form first, unread; then the earlier one, without the launcher's token.
        assert earlier.closed_unread == 1
        assert earlier.heard == [[str(tmp_path).encode(), exe.encode(), b"--some-argument"]]
    finally:
        earlier.close()


def test_an_earlier_versions_launch_brings_main_forward(program, platform, app_env, tmp_path):
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    subprocess.run(["xdotool", "windowfocus", "--sync", "0"], env=app_env, check=False)
    wait_until(lambda: focused_window(app_env) != window, what="main to lose the focus")
    with socket.socket(socket.AF_UNIX) as launch:
        launch.connect(str(pathlib.Path(app_env["XDG_RUNTIME_DIR"]) / f"{IDENTIFIER}.socket"))
        launch.sendall(EARLIER_TAG + b"\0" + str(tmp_path).encode() + b"\0kelvaro-desktop\0")
        launch.shutdown(socket.SHUT_WR)
        launch.settimeout(20)
        assert launch.recv(1) == b"!"
    wait_until(lambda: focused_window(app_env) == window, what="main to have the focus")
    assert run.windows() == [window]
