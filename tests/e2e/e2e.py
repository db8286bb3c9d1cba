"""Fixtures of the end-to-end tests: configured installers, servers on loopback, a fresh
map folder and working folder for each test, and readers for what the run left."""
import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "lab"))
import lab  # noqa: E402

E2E_DIR = os.environ["E2E_DIR"]
KEY_FILE = os.environ["E2E_KEY_FILE"]
ACCOUNT = os.environ["E2E_ACCOUNT"]
BLOB_PORT = int(os.environ["E2E_BLOB_PORT"])
STATUS_PORT = int(os.environ["E2E_STATUS_PORT"])
CDN_PORT = int(os.environ["E2E_CDN_PORT"])
# The final message of an install that completed without errors.
INSTALL_COMPLETE = lab.FINAL_MESSAGES[0]


# The Windows build's run of this suite: the installer runs under Wine, and the stand-in
# tools are reached through copies of the tool relay (tools/relay) on Wine's search path.
WINE_RUN = os.environ.get("E2E_WINE_RUN")
# The system's words for a path of which a folder on the way does not exist.
NO_SUCH_PATH = "Path not found." if WINE_RUN else "No such file or directory"
# How a CR LF that the installer writes shows on the console: Wine's console draws its
# screen, where a CR just before the LF leaves no trace.
CONSOLE_CRLF = "\n" if WINE_RUN else "\r\n"
WINE_PREFIX = os.environ.get("E2E_WINE_PREFIX")
RELAY = os.environ.get("E2E_RELAY")
# A Windows program that runs another in a console of its own and reports what it left
# (tests/e2e/console_probe_win32.cpp), its whole exit status included.
CONSOLE_PROBE = os.environ.get("E2E_CONSOLE_PROBE")
RELAYED_TOOLS = ("tasklist", "sqlcmd", "bcp")
_relay_server = None


def relay_state():
    return os.path.join(E2E_DIR, "relay-server-%d" % os.getpid())


def relay_log():
    """The relay's side log: a line for each tool run, with its exit status."""
    return os.path.join(relay_state(), "relay.log")


def relay_endpoint_file():
    """Starts the relay server on first use, for the rest of the test process."""
    global _relay_server
    state = relay_state()
    if _relay_server is None:
        import atexit
        _relay_server = subprocess.Popen([sys.executable, os.path.join(lab.TOOLS, "relay-server"), "serve", state],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        atexit.register(lambda: (_relay_server.terminate(), _relay_server.wait()))
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(state, "endpoint")):
            if time.monotonic() > deadline or _relay_server.poll() is not None:
                raise RuntimeError("the relay server did not start")
            time.sleep(0.05)
    return os.path.join(state, "endpoint")


def windows_path(path):
    """The Wine path of a Linux path: drive Z: is the Linux root."""
    return "Z:" + path.replace("/", "\\")


def wine_search_path(linux_path, folder):
    """Wine's PATH for a Linux PATH: for each folder of it that holds stand-in tools, a
    folder under `folder` with a relay copy named like each tool beside a link to it."""
    wine_folders = []
    for index, tools in enumerate(linux_path.split(os.pathsep)):
        present = [name for name in RELAYED_TOOLS if os.path.isfile(os.path.join(tools, name))]
        if not present:
            continue
        relayed = os.path.join(folder, str(index))
        os.makedirs(relayed, exist_ok=True)
        for name in present:
            os.symlink(os.path.join(tools, name), os.path.join(relayed, name))
            shutil.copyfile(RELAY, os.path.join(relayed, name + ".exe"))
        wine_folders.append(windows_path(relayed))
    return ";".join(wine_folders)


def deliver_console_event(variant, event):
    """What the system does when the window closes ("close") or the user logs off
    ("logoff"): a new thread at the control handlers of every running installer of
    `variant` (tests/e2e/console_event_win32.cpp)."""
    image = os.path.basename(installer(variant))
    subprocess.run([WINE_RUN, WINE_PREFIX, os.environ["E2E_CONSOLE_EVENT"], image, event],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def installer(variant):
    return os.environ[f"E2E_INSTALLER_{variant}"]


def map_folder(variant):
    return os.environ[f"E2E_MAP_{variant}"]


_sample_archives = {}


def sample_archive(**options):
    """A small generated dataset archive, made once per set of options."""
    key = tuple(sorted(options.items()))
    if key not in _sample_archives:
        folder = tempfile.mkdtemp(prefix="e2e-archive-")
        path = os.path.join(folder, "archive.zip")
        arguments = [os.path.join(lab.TOOLS, "make-sample-dataset"), "--output", path, "--size-mib", "1",
                     "--small-files", "200"]
        for name, value in options.items():
            arguments += [f"--{name.replace('_', '-')}", str(value)]
        subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)
        _sample_archives[key] = path
    return _sample_archives[key]


def truncated_archive(target):
    """The sample archive cut in half, written to `target`: it cannot be read whole."""
    source = sample_archive()
    with open(source, "rb") as whole, open(target, "wb") as part:
        part.write(whole.read()[: os.path.getsize(source) // 2])
    return target


def archive_with_extra_entries(source, target, entries):
    """A copy of `source` with more entries: (name, bytes) pairs, appended at the end."""
    shutil.copyfile(source, target)
    with zipfile.ZipFile(target, "a") as archive:
        for name, data in entries:
            archive.writestr(name, data)
    return target


class InstallerTestCase(unittest.TestCase):
    """A fresh map folder, working folder and SQL data folder for each test; servers that
    the test starts are stopped at its end."""

    variant = "mobile"
    archive_name = "BDATASET_MOBILE.zip"
    create_map_folder = True

    def setUp(self):
        self.map = map_folder(self.variant)
        shutil.rmtree(os.path.dirname(self.map), ignore_errors=True)
        if self.create_map_folder:
            os.makedirs(self.map)
        self.scratch = tempfile.mkdtemp(prefix="e2e-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.work = os.path.join(self.scratch, "work")
        self.sql = os.path.join(self.scratch, "sql")
        os.makedirs(self.work)
        os.makedirs(self.sql)
        self.env = {"MAPDATA_SQL_DATA_DIR": self.sql}
        self.wine_errors = os.path.join(self.scratch, "wine-errors.log")
        self.relay_log_start = os.path.getsize(relay_log()) if WINE_RUN and os.path.exists(relay_log()) else 0

    def start_blob_service(self, archive=None, content_md5=True):
        emulator = lab.BlobEmulator(BLOB_PORT, os.path.join(self.scratch, "blob"), ACCOUNT)
        self.addCleanup(emulator.stop)
        if archive:
            emulator.publish(archive, self.archive_name, content_md5=content_md5)
        return emulator

    def start_status_endpoint(self):
        endpoint = lab.StatusEndpoint(STATUS_PORT, KEY_FILE, os.path.join(self.scratch, "status"))
        self.addCleanup(endpoint.stop)
        return endpoint

    def installer_command(self, env=None):
        """The command that starts the installer, and the environment it needs besides the
        test's own: under Wine, the runner first and the relayed tools on Wine's path."""
        env = {**self.env, **(env or {})}
        if not WINE_RUN:
            return [installer(self.variant)], env
        linux_path = env.get("PATH", lab.TOOLS + os.pathsep + os.environ["PATH"])
        env["WINEPATH"] = wine_search_path(linux_path, tempfile.mkdtemp(prefix="wine-path-", dir=self.scratch))
        env["INSTALLER_RELAY_ENDPOINT_FILE"] = windows_path(relay_endpoint_file())
        env["WINE_ERROR_LOG"] = self.wine_errors
        return [WINE_RUN, WINE_PREFIX, installer(self.variant)], env

    def run_installer(self, terminal=True, env=None, columns=100, arguments=(), probe=False):
        """With `probe`, under Wine the installer runs in the console probe's console, so
        that exit_status() can read its whole exit status: a Linux parent sees only the
        low 8 bits of a Windows program's (1618 shows as 82)."""
        command, env = self.installer_command(env)
        binary, launcher = command[-1], command[:-1]
        probe = probe and bool(CONSOLE_PROBE)
        if probe:
            binary, launcher, terminal = windows_path(binary), [*launcher, CONSOLE_PROBE], True
        run = lab.InstallerRun(binary, self.work, env_extra=env, terminal=terminal, columns=columns,
                               launcher=launcher, wine=bool(WINE_RUN), arguments=arguments)
        run.probed = probe
        self.addCleanup(lambda: run.process.poll() is None and run.process.kill())
        return run

    def exit_status(self, run, timeout=30):
        """Waits for the installer's end; its exit status, as the console probe reported
        it for a probed run."""
        status = run.wait_exit(timeout=timeout)
        if not run.probed:
            return status
        reported = re.search(r"console-probe exit status (\d+)", run.text())
        self.assertIsNotNone(reported, run.text())
        return int(reported.group(1))

    def finish(self, run, timeout=300, complete=False):
        """Waits for the final message, ends the installer with Ctrl+C, checks status 0; with
        `complete`, checks that the install completed without errors, showing the daily log
        when it did not."""
        message = run.wait_for(*lab.FINAL_MESSAGES, timeout=timeout)
        run.interrupt()
        self.assertEqual(run.wait_exit(), 0)
        if complete and message != INSTALL_COMPLETE:
            self.fail(f"{message!r} instead of {INSTALL_COMPLETE!r}; {self.diagnostics()}")

    def daily_log(self):
        logs = glob.glob(os.path.join(self.map, "LOGS", "*.log"))
        self.assertEqual(len(logs), 1, logs)
        with open(logs[0], encoding="utf-8", errors="replace", newline="") as log:
            return log.read()

    def diagnostics(self):
        """The daily log and, under Wine, what the tool relay and Wine itself reported
        during this test."""
        logs = sorted(glob.glob(os.path.join(self.map, "LOGS", "*.log")))
        daily = "".join(open(log, encoding="utf-8", errors="replace").read() for log in logs)
        text = f"the daily log:\n{daily or '(none)'}"
        if WINE_RUN:
            relayed = ""
            if os.path.exists(relay_log()):
                with open(relay_log(), "rb") as log:
                    log.seek(self.relay_log_start)
                    relayed = log.read().decode("utf-8", "replace")
            wine = ""
            if os.path.exists(self.wine_errors):
                with open(self.wine_errors, encoding="utf-8", errors="replace") as log:
                    wine = log.read()
            text += f"\nthe tool relay's runs:\n{relayed or '(none)'}\nWine's errors:\n{wine or '(none)'}"
        return text

    def place_old_dataset(self):
        """A dataset folder from an earlier install; returns the path of a file in it."""
        old_file = os.path.join(self.map, "BDATASET", "streets.map")
        os.makedirs(os.path.dirname(old_file))
        open(old_file, "w").close()
        return old_file

    def wait_for_log(self, text, timeout=60):
        """Waits until the daily log holds `text`; returns the log."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            logs = glob.glob(os.path.join(self.map, "LOGS", "*.log"))
            if logs and text in self.daily_log():
                return self.daily_log()
            time.sleep(0.2)
        self.fail(f"{text!r} not in the daily log within {timeout}s")

    def log_messages(self):
        """The daily log's messages, without their date-and-time prefix."""
        return [line[20:] for line in self.daily_log().splitlines() if len(line) > 20 and line[4] == "/"]

    def table_rows(self, database, table):
        import sqlite3
        path = os.path.join(self.sql, database + ".sqlite3")
        with sqlite3.connect(path) as db:
            return db.execute(f'SELECT COUNT(*) FROM "{table}"').fetchone()[0]

    @staticmethod
    def status_bodies(endpoint):
        return [json.loads(record) for record in endpoint.records()]

    def assert_in_order(self, haystack, needles):
        position = 0
        for needle in needles:
            found = haystack.find(needle, position)
            self.assertGreaterEqual(found, 0, f"{needle!r} missing (in order) from:\n{haystack}")
            position = found + len(needle)


class CdnStandIn(lab.InProcessHttpServer):
    """A CDN of the test's own on the fixed CDN port: answers every GET with `status`, or
    with a 200 whose body is `body`, or else `size` zero bytes that trickle out slowly
    (`slow=True`); with `cut_after`, the connection is closed once that many of them are out."""

    def __init__(self, status=200, size=0, slow=False, body=None, cut_after=None):
        import http.server

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if status != 200:
                    message = b"The specified blob does not exist."
                    self.send_response(status)
                    self.send_header("Content-Length", str(len(message)))
                    self.end_headers()
                    self.wfile.write(message)
                    return
                self.send_response(200)
                if body is not None:
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                self.send_header("Content-Length", str(size))
                self.end_headers()
                sent = 0
                end = size if cut_after is None else min(size, cut_after)
                try:
                    while sent < end:
                        chunk = min(4096, end - sent)
                        self.wfile.write(b"\0" * chunk)
                        sent += chunk
                        if slow:
                            time.sleep(0.05)
                except OSError:
                    pass

            def log_message(self, *args):
                pass

        import time
        super().__init__(CDN_PORT, Handler)


class RangedCdn(lab.InProcessHttpServer):
    """A CDN of the test's own on the fixed CDN port that serves the file at `path` and its
    byte ranges, under an entity tag of its own, and counts the bytes of body it sends.
    Switches, changeable while it runs: `cut_every` breaks every answer off after that many
    bytes; `pace` (seconds a 64 KiB piece) slows the body down; `ignores_range` answers every
    request with the whole file; `range_shift` starts every 206 that many bytes later than
    asked."""

    PIECE = 64 * 1024

    def __init__(self, path, cut_every=None, pace=0.0):
        import http.server
        import threading
        self.path = path
        self.cut_every = cut_every
        self.pace = pace
        self.ignores_range = False
        self.range_shift = 0
        self.sent = 0
        self.ranges = []  # the Range header of each request, "" for none
        self._lock = threading.Lock()
        cdn = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with open(cdn.path, "rb") as source:
                    body = source.read()
                tag = '"%s"' % hashlib.md5(body).hexdigest()
                asked = self.headers.get("Range", "")
                with cdn._lock:
                    cdn.ranges.append(asked)
                first = 0
                ranged = asked.startswith("bytes=") and self.headers.get("If-Range") == tag and not cdn.ignores_range
                if ranged:
                    first = int(asked[6:].rstrip("-")) + cdn.range_shift
                self.send_response(206 if ranged else 200)
                self.send_header("Accept-Ranges", "bytes")
                self.send_header("ETag", tag)
                if ranged:
                    self.send_header("Content-Range", f"bytes {first}-{len(body) - 1}/{len(body)}")
                self.send_header("Content-Length", str(len(body) - first))
                self.end_headers()
                end = len(body) if cdn.cut_every is None else min(len(body), first + cdn.cut_every)
                try:
                    while first < end:
                        piece = body[first:min(end, first + RangedCdn.PIECE)]
                        self.wfile.write(piece)
                        self.wfile.flush()
                        with cdn._lock:
                            cdn.sent += len(piece)
                        first += len(piece)
                        if cdn.pace:
                            time.sleep(cdn.pace)
                except OSError:
                    pass
                self.close_connection = True

            def log_message(self, *args):
                pass

        super().__init__(CDN_PORT, Handler)

    def bytes_sent(self):
        with self._lock:
            return self.sent
