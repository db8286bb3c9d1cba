"""The demo's and the end-to-end tests' loopback plumbing: free ports, and the paced CDN
in front of the blob emulator."""
import http.server
import os
import socket
import subprocess
import sys
import threading
import unittest
import urllib.error
import urllib.request

TOOLS = os.environ.get("MAPDATA_TOOLS_DIR") or os.path.join(os.path.dirname(__file__), "..", "..", "tools")
sys.path.insert(0, os.path.join(os.path.abspath(TOOLS), "lab"))
import free_ports  # noqa: E402
import lab  # noqa: E402


def listening_socket():
    server = socket.create_server(("127.0.0.1", 0))
    return server, server.getsockname()[1]


class FreePorts(unittest.TestCase):
    def test_keeps_each_preferred_port_in_its_place_while_it_is_free(self):
        taken, taken_port = listening_socket()
        self.addCleanup(taken.close)
        [kept] = free_ports.free_ports(1)
        ports = free_ports.free_ports(4, [kept, taken_port, kept])
        self.assertEqual(ports[0], kept)
        self.assertNotEqual(ports[1], taken_port, "a port something listens on is replaced")
        self.assertEqual(len(set(ports)), 4, "a preferred port given twice is used once")
        self.assertTrue(all(free_ports.port_is_free(port) for port in ports))
        self.assertFalse(free_ports.port_is_free(taken_port))

    def test_prints_a_cmake_list(self):
        output = subprocess.run([sys.executable, os.path.join(TOOLS, "lab", "free_ports.py"), "3", ""],
                                check=True, capture_output=True, text=True).stdout
        self.assertRegex(output, r"^\d+;\d+;\d+\n$")


class PacedCdn(unittest.TestCase):
    def setUp(self):
        body = os.urandom(300_000)

        class Origin(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                found = self.path == "/account/mapfiles/archive.zip?eTag=0x1"
                payload = body if found else b"The specified blob does not exist."
                self.send_response(200 if found else 404)
                self.send_header("Content-Length", str(len(payload)))
                self.send_header("ETag", '"0x1"')
                self.end_headers()
                self.wfile.write(payload)

            def log_message(self, *args):
                pass

        origin = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Origin)
        threading.Thread(target=origin.serve_forever, daemon=True).start()
        self.addCleanup(origin.server_close)
        self.addCleanup(origin.shutdown)
        [port] = free_ports.free_ports(1)
        self.cdn = lab.PacedCdn(port, f"http://127.0.0.1:{origin.server_address[1]}", seconds=0.5)
        self.addCleanup(self.cdn.stop)
        self.body = body

    def test_passes_the_body_and_the_headers_on_whole(self):
        with urllib.request.urlopen(self.cdn.endpoint + "/account/mapfiles/archive.zip?eTag=0x1") as answer:
            self.assertEqual(answer.headers["ETag"], '"0x1"')
            self.assertEqual(answer.read(), self.body)

    def test_passes_an_error_status_on(self):
        with self.assertRaises(urllib.error.HTTPError) as raised:
            urllib.request.urlopen(self.cdn.endpoint + "/account/mapfiles/other.zip")
        self.assertEqual(raised.exception.code, 404)
        self.assertEqual(raised.exception.read(), b"The specified blob does not exist.")

    def test_a_taken_port_is_refused_rather_than_shared(self):
        taken, taken_port = listening_socket()
        self.addCleanup(taken.close)
        with self.assertRaisesRegex(RuntimeError, f"port {taken_port} is taken"):
            lab.PacedCdn(taken_port, "http://127.0.0.1:1")
