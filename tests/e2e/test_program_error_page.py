"""The program's own error page on the real engine: a site whose certificate is refused, served
over https with a certificate of its own making."""

import ssl
import subprocess
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest

from mock_platform import band
from test_program_policy import BAR, click
from test_program_startup import program  # noqa: F401  (the fixture)
from waiting import wait_until


@pytest.fixture
def untrusted_site(tmp_path):
    """An https server on 127.0.0.1 with a self-signed certificate; yields its origin and the paths
    it was asked for."""
    key, cert = tmp_path / "key.pem", tmp_path / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                    "-keyout", str(key), "-out", str(cert)], check=True, capture_output=True)
    asked = []

    class Handler(BaseHTTPRequestHandler):
        def do_GET(self):
            asked.append(self.path)
            body = b"<!doctype html><title>secret</title>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    class Server(ThreadingHTTPServer):
        daemon_threads = True

        # Each connection's handshake in its own thread: one that never completes (the engine
        # may connect ahead of a click) holds up no other.
        def finish_request(self, request, client_address):
            try:
                secured = context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
            self.RequestHandlerClass(secured, client_address, self)

    server = Server(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield f"https://127.0.0.1:{server.server_address[1]}", asked
    server.shutdown()
    server.server_close()
    thread.join()


def press_enter(env, window) -> None:
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "Return"], env=env, check=True)


def title(env, window) -> str:
    done = subprocess.run(["xdotool", "getwindowname", window], env=env, capture_output=True, text=True)
    return done.stdout.strip()


@pytest.mark.core
def test_a_refused_certificate_shows_the_error_page_which_leads_back(
        program, platform, app_env, untrusted_site):
    origin, asked = untrusted_site
    failing = f"{origin}/secret?x=1"
    platform.serve_page("/login/app", f'<!doctype html><title>پیوندها</title>'
                                      f'<button id="go" style="{band(100)}">secret</button>'
                                      f"<script>document.getElementById('go').onclick = () => location.assign('{failing}');"
                                      "fetch('/__mock/shell', {method: 'POST', body: '{}'})</script>")
    run = program(KELVARO_ORIGIN=platform.origin)
    window = run.wait_for_window()
    platform.wait_for_request("/__mock/shell")  # the page is there to be clicked
    wait_until(lambda: title(app_env, window) == "پیوندها", what="the page of links")

    # A button that leads there rather than a link: with the pointer over a link the engine may
    # connect ahead, and that connection's end can come back in place of the certificate's refusal.
    click(app_env, window, 300, BAR + 150)
    wait_until(lambda: title(app_env, window) == "اتصال امن برقرار نشد", what="the error page")
    assert asked == []  # the site was never asked for the page, nor offered a way past it
    # The way back has the keyboard: Enter leads back to the page the link was on.
    press_enter(app_env, window)
    wait_until(lambda: title(app_env, window) == "پیوندها", what="the page of links again")
    assert asked == []
