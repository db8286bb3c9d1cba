"""The command line as an administrator meets it: help, the version and a refused argument
touch nothing, and an install that exits when done tells its outcome in its exit status."""
import os
import re
import socket
import stat
import subprocess
import threading
import unittest

import e2e

RECORDING_TASKLIST = """#!/bin/sh
echo "$@" >> "{calls}"
echo "INFO: No tasks are running which match the specified criteria."
"""


class ConnectionCounter:
    """Listens on the blob service's port and counts the connections made to it."""

    def __init__(self, port):
        self.count = 0
        self.socket = socket.create_server(("127.0.0.1", port))
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.count += 1
            connection.close()

    def stop(self):
        # A close alone leaves the port listening while the thread still waits in accept:
        # the shutdown ends the wait, and the port is free once the thread is gone.
        self.socket.shutdown(socket.SHUT_RDWR)
        self.thread.join()
        self.socket.close()


class RequestsThatTouchNothing(e2e.InstallerTestCase):
    CASES = [
        # arguments, exit status, standard output (else standard error) holds the text, a text
        (["--help"], 0, True, "Usage: mapdata-installer"),
        (["-h"], 0, True, "Usage: mapdata-installer"),
        (["/?"], 0, True, "Usage: mapdata-installer"),
        (["--version"], 0, True, "mapdata-installer 1."),
        (["--install"], 2, False, 'unknown argument "--install"'),
        (["--help", "now"], 2, False, "--help takes no other argument"),
        (["--exit-when-done", "--version"], 2, False, "--version takes no other argument"),
        (["/qn"], 2, False, 'unknown argument "/qn"'),
        (["--wait-for-apps", "5"], 2, False, "--wait-for-apps goes only with --exit-when-done"),
        (["--exit-when-done", "--wait-for-apps", "soon"], 2, False, "--wait-for-apps takes whole minutes"),
    ]

    def test_help_version_and_refused_arguments_leave_folder_network_and_tools_alone(self):
        listener = ConnectionCounter(e2e.BLOB_PORT)
        self.addCleanup(listener.stop)
        tools = os.path.join(self.scratch, "tools")
        os.makedirs(tools)
        calls = os.path.join(self.scratch, "tasklist-calls")
        with open(os.path.join(tools, "tasklist"), "w") as script:
            script.write(RECORDING_TASKLIST.format(calls=calls))
        os.chmod(os.path.join(tools, "tasklist"), stat.S_IRWXU)
        env = {"PATH": tools + os.pathsep + os.environ["PATH"]}
        for arguments, status, on_output, text in self.CASES:
            with self.subTest(arguments=arguments):
                run = self.run_installer(terminal=False, env=env, arguments=arguments)
                run.close_input()
                self.assertEqual(run.wait_exit(timeout=30), status)
                output, errors = run.text(), run.stderr_text()
                self.assertIn(text, output if on_output else errors)
                self.assertEqual(output == "", not on_output, "one stream only")
                self.assertIn(f"map folder       {e2e.windows_path(self.map) if e2e.WINE_RUN else self.map}\n",
                              output or errors)
                self.assertNotIn(open(e2e.KEY_FILE).read().strip(), output + errors)
        self.assertEqual(os.listdir(self.map), [], "no folder and no daily log")
        self.assertEqual(listener.count, 0, "no request to the blob service")
        self.assertFalse(os.path.exists(calls), "no tasklist run")


    def test_help_and_version_into_a_pipe_its_reader_closed_end_quietly_with_status_1(self):
        for arguments in (["--help"], ["--version"]):
            with self.subTest(arguments=arguments):
                reader, writer = os.pipe()
                os.close(reader)
                command, env = self.installer_command()
                # The child gets the default SIGPIPE behaviour back, as from a shell.
                ended = subprocess.run(command + arguments, cwd=self.work, env={**os.environ, **env},
                                       stdin=subprocess.DEVNULL, stdout=writer, stderr=subprocess.PIPE,
                                       timeout=60, restore_signals=True)
                os.close(writer)
                self.assertEqual(ended.returncode, 1, "no death by SIGPIPE, and no success claimed")
                self.assertEqual(ended.stderr.decode(errors="replace"), "")


class ExitWhenDone(e2e.InstallerTestCase):
    def run_to_its_end(self, env=None):
        run = self.run_installer(terminal=False, env=env, arguments=["--exit-when-done"])
        run.close_input()
        return run, run.wait_exit(timeout=300)

    def test_a_clean_install_exits_with_status_0_after_its_final_message(self):
        self.start_blob_service(e2e.sample_archive())
        status = self.start_status_endpoint()
        run, exit_status = self.run_to_its_end()
        self.assertEqual(exit_status, 0, run.text())
        self.assertTrue(run.text().endswith(e2e.INSTALL_COMPLETE + "\n"), run.text())
        self.assertEqual(self.status_bodies(status)[0]["status"], "Completed")
        self.assertEqual(self.log_messages()[-2], "Install Complete")

    def test_an_install_with_errors_exits_with_status_1(self):
        self.start_blob_service(e2e.sample_archive())
        self.start_status_endpoint()
        run, exit_status = self.run_to_its_end(env={"MAPDATA_SQL_FAIL_TABLE": "STREET_RANGE"})
        self.assertEqual(exit_status, 1, run.text())
        self.assertTrue(run.text().endswith("Please Contact your System Administrator\n"), run.text())


class ExitWhenDoneAfterTheFatalStop(e2e.InstallerTestCase):
    create_map_folder = False

    def test_a_missing_map_folder_exits_with_status_1_after_the_fatal_stop(self):
        self.start_blob_service(e2e.sample_archive())
        run = self.run_installer(terminal=False, arguments=["--exit-when-done"])
        run.close_input()
        self.assertEqual(run.wait_exit(timeout=60), 1)
        self.assert_in_order(run.stderr_text(), ["Folder error: ", "Error during install:",
                                                 "Please contact your System Administrator"])
        self.assertFalse(os.path.exists(self.map))


@unittest.skipUnless(e2e.CONSOLE_PROBE, "only a Windows console has settings that the installer changes and must put back")
class TheConsoleIsLeftAsFound(e2e.InstallerTestCase):
    """The installer started in a console of a probe's (tests/e2e/console_probe_win32.cpp),
    which sets the settings of a user's console window first and reads them back after."""

    def run_in_probe(self, arguments):
        return self.run_installer(arguments=arguments, probe=True)

    def probe_reports(self, run, timeout):
        status = run.wait_exit(timeout=timeout)
        reports = dict(re.findall(r"console-probe ([^:\r\n]+): ([^\r\n]*)", run.text()))
        self.assertIn("after", reports, run.text())
        return status, reports

    def test_help_the_version_and_a_refused_argument_leave_the_console_as_found(self):
        for arguments, expected_status in ((["--help"], 0), (["--version"], 0), (["--install"], 2)):
            with self.subTest(arguments=arguments):
                status, reports = self.probe_reports(self.run_in_probe(arguments), timeout=60)
                self.assertEqual(status, expected_status)
                self.assertEqual(reports["after"], reports["before"])

    def test_an_install_keeps_quickedit_off_while_it_runs_and_leaves_the_console_as_found(self):
        self.start_blob_service(e2e.sample_archive())
        self.start_status_endpoint()
        status, reports = self.probe_reports(self.run_in_probe(["--exit-when-done"]), timeout=300)
        self.assertEqual(status, 0, self.diagnostics())
        self.assertEqual(reports["QuickEdit off while it ran"], "yes")
        self.assertEqual(reports["after"], reports["before"])

    def test_a_fatal_stop_gives_quickedit_back_while_it_waits_for_the_stop_signal(self):
        self.start_blob_service(e2e.truncated_archive(os.path.join(self.scratch, "truncated.zip")))
        run = self.run_in_probe([])
        run.wait_for("console-probe QuickEdit now: off", timeout=120)
        run.wait_for("Please contact your System Administrator", timeout=120)
        # So that the person at the console can select the failure's text.
        run.wait_for("console-probe QuickEdit now: on", timeout=10)
        self.assertIsNone(run.process.poll(), "the fatal stop waits for the stop signal")
        e2e.deliver_console_event(self.variant, "close")
        status, reports = self.probe_reports(run, timeout=30)
        self.assertEqual(status, 0)
        self.assertEqual(reports["after"], reports["before"])
