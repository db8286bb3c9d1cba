"""The tool relay and its server: a relay copy named <tool>.exe runs the Linux program
<tool> beside it through the server, with its arguments, standard output and exit status
handed on unchanged. Built for Linux here, so that the protocol is tested on every run;
the Windows build uses the same source under Wine."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

RELAY = os.environ["INSTALLER_RELAY_PROGRAM"]
RELAY_SERVER = os.path.join(os.environ["MAPDATA_TOOLS_DIR"], "relay-server")


class RelayCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.state = tempfile.mkdtemp(prefix="relay-state-")
        cls.server = subprocess.Popen([sys.executable, RELAY_SERVER, "serve", cls.state],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.endpoint = os.path.join(cls.state, "endpoint")
        deadline = time.monotonic() + 30
        while not os.path.exists(cls.endpoint):
            if time.monotonic() > deadline or cls.server.poll() is not None:
                raise RuntimeError("the relay server did not start")
            time.sleep(0.05)

    @classmethod
    def tearDownClass(cls):
        cls.server.send_signal(signal.SIGTERM)
        cls.server.wait(timeout=30)
        shutil.rmtree(cls.state, ignore_errors=True)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="relay-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def install(self, name, script):
        """A relay copy and the script it stands for, written without execute permission
        as Wine writes files."""
        with open(os.path.join(self.folder, name), "w") as file:
            file.write("#!/bin/sh\n" + script + "\n")
        shutil.copy(RELAY, os.path.join(self.folder, name + ".exe"))
        return os.path.join(self.folder, name + ".exe")

    def run_relay(self, program, arguments=(), endpoint=None, **environment):
        env = dict(os.environ, INSTALLER_RELAY_ENDPOINT_FILE=endpoint or self.endpoint, **environment)
        return subprocess.run([program, *arguments], env=env, cwd=self.folder, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)

    def test_arguments_output_and_exit_status_go_across_unchanged(self):
        relay = self.install("echo-args", "printf '<%s>' \"$@\"; printf 'line\\r\\n'; exit 3")
        arguments = ["plain", "two words", "", "\"quoted\"", "a\\b", "line\nfeed", "*", "ü€"]
        result = self.run_relay(relay, arguments)
        expected = "".join("<%s>" % argument for argument in arguments) + "line\r\n"
        self.assertEqual(result.stdout.decode(), expected)
        self.assertEqual(result.returncode, 3)

    def test_large_output_and_standard_error_arrive_whole(self):
        relay = self.install("big", "head -c 3000000 /dev/zero | tr '\\0' x; echo done >&2; pwd")
        result = self.run_relay(relay)
        self.assertEqual(result.stdout, b"x" * 3000000 + self.folder.encode() + b"\n")
        self.assertEqual(result.stderr, b"done\n")
        self.assertEqual(result.returncode, 0)

    def test_only_the_stand_ins_switches_go_across(self):
        relay = self.install("show", "echo \"[$MAPDATA_SQL_FAIL_TABLE][$RELAY_TEST_OTHER]\"")
        result = self.run_relay(relay, MAPDATA_SQL_FAIL_TABLE="STREET_RANGE", RELAY_TEST_OTHER="kept back")
        self.assertEqual(result.stdout, b"[STREET_RANGE][]\n")

    def test_a_program_ended_by_a_signal_exits_as_in_a_shell(self):
        relay = self.install("killed", "kill -TERM $$")
        self.assertEqual(self.run_relay(relay).returncode, 128 + signal.SIGTERM)

    def test_failures_are_reported_never_passed_off_as_output(self):
        marker = os.path.join(self.folder, "ran")
        relay = self.install("marked", "touch '%s'" % marker)
        missing = os.path.join(self.folder, "missing.exe")
        shutil.copy(RELAY, missing)
        wrong_token = os.path.join(self.folder, "wrong-endpoint")
        with open(self.endpoint) as file:
            port = file.read().split()[0]
        with open(wrong_token, "w") as file:
            file.write(port + " not-the-token\n")
        cases = [
            ("no program beside the relay", missing, None, 127, b"relay: cannot run " + missing[:-4].encode()),
            ("a wrong token", relay, wrong_token, 125, b"relay: the relay server hung up"),
            ("no endpoint file", relay, os.path.join(self.folder, "none"), 125, b"relay: INSTALLER_RELAY_ENDPOINT_FILE"),
        ]
        for name, program, endpoint, status, message in cases:
            with self.subTest(name):
                result = self.run_relay(program, endpoint=endpoint)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(message), result.stderr)
        self.assertFalse(os.path.exists(marker))

    def test_every_run_appends_its_exit_status_and_any_failure_of_its_own_to_the_side_log(self):
        relay = self.install("quits", "exit 3")
        self.run_relay(relay, ["one", "two"])
        # An endpoint file of this test's own folder, naming the server but a wrong token.
        wrong_token = os.path.join(self.folder, "endpoint")
        with open(self.endpoint) as file:
            port = file.read().split()[0]
        with open(wrong_token, "w") as file:
            file.write(port + " not-the-token\n")
        self.run_relay(relay, ["three"], endpoint=wrong_token)

        with open(os.path.join(self.state, "relay.log")) as log:
            lines = [line for line in log if relay in line]
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].endswith(" %s one two: exit status 3\n" % relay), lines[0])
        with open(os.path.join(self.folder, "relay.log")) as log:
            self.assertTrue(log.read().endswith(
                " %s three: exit status 125 (relay: the relay server hung up)\n" % relay))


if __name__ == "__main__":
    unittest.main()
