"""The installer's surroundings on loopback, for the demo and the end-to-end tests.

BlobEmulator serves the blob service and the CDN (one emulator does both), StatusEndpoint
stands in for the status API, and InstallerRun runs the built installer in a
pseudo-terminal or with its output redirected, as a user or an administrator would.
"""
import base64
import os
import pty
import re
import secrets
import select
import signal
import socket
import subprocess
import sys
import time

from free_ports import port_is_free

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = os.path.join(ROOT, "tools")
EMULATOR = os.path.join(ROOT, ".deps", "npm", "node_modules", ".bin", "azurite-blob")


class Server:
    """A child process in a process group of its own that listens on a loopback port,
    stopped by its process id."""

    def __init__(self, argv, port, log_path, env=None):
        # Another program on the port would answer in the server's place.
        if not port_is_free(port):
            raise RuntimeError(f"port {port} is taken by another program; reconfigure the build "
                               "(or rerun the demo) to choose free ports")
        self.log = open(log_path, "ab")
        self.process = subprocess.Popen(argv, stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, env=env, start_new_session=True)
        self._wait_until_listening(port, log_path)

    def _wait_until_listening(self, port, log_path, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.process.poll() is None:
            with socket.socket() as probe:
                if probe.connect_ex(("127.0.0.1", port)) == 0:
                    return
            time.sleep(0.1)
        self.stop()
        raise RuntimeError(f"the server did not listen on port {port}; see {log_path}")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()


class BlobEmulator(Server):
    """The blob emulator on `port`, with an account whose key is made afresh each time."""

    def __init__(self, port, folder, account):
        os.makedirs(folder, exist_ok=True)
        self.port, self.account = port, account
        self.key = base64.b64encode(secrets.token_bytes(32)).decode()
        self.endpoint = f"http://127.0.0.1:{port}/{account}"
        env = dict(os.environ, AZURITE_ACCOUNTS=f"{account}:{self.key}")
        super().__init__([EMULATOR, "--blobHost", "127.0.0.1", "--blobPort", str(port),
                          "--location", os.path.join(folder, "data"), "--silent", "--skipApiVersionCheck"],
                         port, os.path.join(folder, "emulator.log"), env)

    def publish(self, path, name, container="mapfiles", content_md5=True):
        """Publishes the file as a public blob, with its Content-MD5 unless told otherwise."""
        options = [] if content_md5 else ["--no-content-md5"]
        subprocess.run([os.path.join(ROOT, "scripts", "blob-publish"), *options, self.endpoint, self.account,
                        self.key, container, path, name], check=True, stdout=subprocess.DEVNULL)


class InProcessHttpServer:
    """An HTTP server on a loopback port that answers on threads of this process until
    stop()."""

    def __init__(self, port, handler):
        import http.server
        import threading
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class PacedCdn(InProcessHttpServer):
    """A CDN in front of the blob emulator that passes each GET on and hands the body out
    evenly over `seconds`, so that a person watching the demo sees the download bar move
    (on loopback the whole archive would arrive in a blink). Runs in this process."""

    def __init__(self, port, origin, seconds=4.0):
        """`origin`: the emulator's address without the account, where each path goes."""
        import http.server
        import urllib.error
        import urllib.request

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                try:
                    answer = urllib.request.urlopen(origin + self.path, timeout=30)
                except urllib.error.HTTPError as error:
                    answer = error
                with answer:
                    self.send_response(answer.status)
                    for name in ("Content-Type", "Content-Length", "ETag", "Last-Modified"):
                        if answer.headers.get(name):
                            self.send_header(name, answer.headers[name])
                    self.end_headers()
                    size = int(answer.headers.get("Content-Length") or 0)
                    chunk = max(4096, int(size / seconds / 20))  # twenty pieces a second
                    try:
                        while piece := answer.read(chunk):
                            self.wfile.write(piece)
                            time.sleep(0.05)
                    except OSError:
                        pass  # the installer went away

            def log_message(self, *args):
                pass

        if not port_is_free(port):
            raise RuntimeError(f"port {port} is taken by another program; rerun the demo to choose free ports")
        self.endpoint = f"http://127.0.0.1:{port}"
        super().__init__(port, Handler)


class StatusEndpoint(Server):
    """The status API stand-in; `records()` gives the status bodies it accepted."""

    def __init__(self, port, key_file, folder):
        os.makedirs(folder, exist_ok=True)
        self.record_file = os.path.join(folder, "status-records.jsonl")
        open(self.record_file, "w").close()
        super().__init__([sys.executable, os.path.join(TOOLS, "status-endpoint"), str(port), key_file,
                          self.record_file], port, os.path.join(folder, "status-endpoint.log"))

    def records(self):
        with open(self.record_file, encoding="utf-8") as records:
            return [line.rstrip("\n") for line in records if line.strip()]


FINAL_MESSAGES = ("Install Complete, you can close this window", "Please Contact your System Administrator",
                  "Please contact your System Administrator")


class InstallerRun:
    """The installer as a user runs it: in a pseudo-terminal (`terminal=True`) or with its
    standard output going to a pipe. Reads its console output as it comes."""

    def __init__(self, binary, cwd, env_extra=None, terminal=True, columns=100, launcher=(), wine=False,
                 arguments=()):
        """`launcher` goes before the binary on the command line (the Wine runner for the
        Windows build), `arguments` after it; `wine` says that the output comes through
        Wine's console."""
        env = dict(os.environ)
        env["PATH"] = TOOLS + os.pathsep + env.get("PATH", "")
        env.update(env_extra or {})
        self.output = b""
        self.terminal = terminal
        self.wine = wine
        command = [*launcher, binary, *arguments]
        if terminal:
            self.master, slave = pty.openpty()
            import fcntl
            import struct
            import termios
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, columns, 0, 0))
            if wine:
                # Wine's console takes a CR from its terminal as the Enter key; the terminal's
                # own CR-to-LF translation would hand it a Ctrl+J instead.
                attributes = termios.tcgetattr(slave)
                attributes[0] &= ~termios.ICRNL
                termios.tcsetattr(slave, termios.TCSANOW, attributes)
            self.process = subprocess.Popen(command, cwd=cwd, env=env, stdin=slave, stdout=slave,
                                            stderr=slave, start_new_session=True)
            os.close(slave)
            self.reader = self.master
        else:
            self.process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                            start_new_session=True)
            self.reader = self.process.stdout.fileno()

    def _read_some(self, timeout):
        ready, _, _ = select.select([self.reader], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.reader, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            return None
        self.output += chunk
        return True

    def text(self):
        text = self.output.decode("utf-8", "replace")
        if self.wine and self.terminal:
            # Wine's console wraps each write in cursor hide and show sequences, writes a
            # line feed as CR CR LF to a terminal (a pseudo-terminal alone gives CR LF), and
            # draws blanks at the end of a line as an erase (and a cursor move to where the
            # cursor stands). One blank stands for the erased ones, whose number it hides.
            text = text.replace("\x1b[?25l", "").replace("\x1b[?25h", "").replace("\r\r\n", "\r\n")
            text = re.sub(r"\x1b\[K\x1b\[(\d+)C", lambda blanks: " " * int(blanks.group(1)), text)
            text = text.replace("\x1b[K\r\n", " \r\n")
        return text

    def console(self):
        """The console text with the terminal's own line-end translation undone (a
        pseudo-terminal turns each line feed into a carriage return and a line feed)."""
        text = self.text()
        return text.replace("\r\n", "\n") if self.terminal else text

    def wait_for(self, *needles, timeout=120):
        """Reads until one of the texts shows; returns it (AssertionError on time-out)."""
        deadline = time.monotonic() + timeout
        while True:
            for needle in needles:
                if needle in self.text():
                    return needle
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"none of {needles} within {timeout}s; console so far:\n{self.text()}")
            if self._read_some(min(left, 0.5)) is None and self.process.poll() is not None:
                raise AssertionError(f"the installer ended ({self.process.returncode}) before {needles}:\n"
                                     f"{self.text()}")

    def wait_for_count(self, needle, count, timeout=120):
        """Reads until `needle` has shown `count` times."""
        deadline = time.monotonic() + timeout
        while self.text().count(needle) < count:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"{needle!r} not {count} times within {timeout}s:\n{self.text()}")
            if self._read_some(min(left, 0.5)) is None and self.process.poll() is not None:
                raise AssertionError(f"the installer ended before {needle!r} showed {count} times:\n{self.text()}")

    def press_enter(self):
        if self.terminal:
            os.write(self.master, b"\r")
        else:
            self.process.stdin.write(b"\n")
            self.process.stdin.flush()

    def close_input(self):
        if not self.terminal:
            self.process.stdin.close()

    def interrupt(self):
        self.process.send_signal(signal.SIGINT)

    def wait_exit(self, timeout=30):
        deadline = time.monotonic() + timeout
        while self.process.poll() is None and time.monotonic() < deadline:
            self._read_some(0.2)
        if self.process.poll() is None:
            self.process.kill()
            raise AssertionError(f"the installer did not end within {timeout}s:\n{self.text()}")
        while self._read_some(0.05):
            pass
        return self.process.returncode

    def stderr_text(self):
        if self.terminal:
            return self.text()
        return self.process.stderr.read().decode("utf-8", "replace")
