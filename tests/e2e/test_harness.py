"""The end-to-end harness itself: display, notification service and mock platform all answer."""

import subprocess
import urllib.error
import urllib.request

import pytest


def test_display_is_reachable(app_env):
    out = subprocess.run(["xprop", "-root", "_NET_SUPPORTED"], env=app_env, capture_output=True,
                         text=True, timeout=60)
    assert out.returncode == 0, out.stderr


def test_notification_service_records_a_notify_call(app_env, notifications):
    subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
         "--object-path", "/org/freedesktop/Notifications",
         "--method", "org.freedesktop.Notifications.Notify",
         "harness", "0", "", "عنوان", "متن", "[]", "{}", "5000"],
        env=app_env, check=True, capture_output=True, timeout=60)
    calls = notifications.wait_for("عنوان")
    assert "متن" in calls


def fetch(url, host=None):
    request = urllib.request.Request(url, headers={"Host": host} if host else {})
    with urllib.request.urlopen(request, timeout=60) as response:
        return response.status, response.read().decode()


@pytest.mark.parametrize("path,host,expect", [
    ("/login/app", None, "ورود"),
    ("/internal/health", None, '"ok"'),
    ("/e/acme/panel/listings", None, 'data-slot="notification-bell"'),
    ("/panel", "acme.localhost", "پنل acme"),
    ("/manifest-page", None, "app.webmanifest"),
    ("/links", None, "mailto:"),
])
def test_mock_platform_serves_its_pages(platform, path, host, expect):
    status, body = fetch(f"http://127.0.0.1:{platform.port}{path}",
                         host and f"{host}:{platform.port}")
    assert status == 200
    assert expect in body
    assert platform.recorded(path)[-1].headers.get("Host")


def test_mock_platform_goes_offline_and_comes_back(platform):
    url = f"http://127.0.0.1:{platform.port}/internal/health"
    platform.go_offline()
    with pytest.raises(urllib.error.URLError):
        fetch(url)
    platform.go_online()
    assert fetch(url)[0] == 200


def test_bell_state_is_live(platform):
    platform.set_count(7)
    platform.set_dark(True)
    status, body = fetch(f"http://127.0.0.1:{platform.port}/__mock/state")
    assert '"count": 7' in body and '"dark": true' in body
