"""The installer in a deployment tool's hands and at a support desk: the daily log's first
and last entries of a run, the exit statuses a tool acts on, the unattended application
gate (its wait limit, its stop, a console nobody types in), a finished window that keeps
no later install out, and a removal of the old dataset that fails."""
import os
import re
import signal
import subprocess
import time
import unittest

import e2e
import lab
from test_startup import fake_tasklist

# The status that tells a deployment tool to run the program again later.
TRY_AGAIN_LATER = 1618 if e2e.WINE_RUN else 75
# Under Wine a stop signal reaches the program as the console's Ctrl+C.
STOP_SIGNAL = signal.SIGINT if e2e.WINE_RUN else signal.SIGTERM
GATE_ENTRY = "Error: EXE still open: "


def client_application(test):
    """A process that the tasklist stand-in lists as V1Erurur.exe, until the test ends."""
    client = subprocess.Popen(["bash", "-c", "exec -a V1Erurur.exe sleep 600"])
    test.addCleanup(lambda: (client.kill(), client.wait()))
    time.sleep(0.3)
    return client


class RunSummary(e2e.InstallerTestCase):
    variant = "files"
    archive_name = "BDATASET_FILES.zip"

    def test_the_first_entry_names_the_build_and_the_last_sums_up_the_run(self):
        self.start_blob_service(e2e.sample_archive(package="FILES"))
        self.start_status_endpoint()
        command, env = self.installer_command()
        version = subprocess.run(command + ["--version"], env={**os.environ, **env}, capture_output=True, text=True,
                                 timeout=60).stdout.splitlines()[0]
        self.assertTrue(version.startswith("mapdata-installer "), version)

        run = self.run_installer(terminal=False, arguments=["--exit-when-done"])
        run.close_input()
        self.assertEqual(run.wait_exit(timeout=300), 0, self.diagnostics())

        messages = self.log_messages()
        first = messages[0]
        self.assertTrue(first.startswith(version + " started: package FILES, dataset letter B, "
                                         "environment prefix (none), process id "), first)
        if not e2e.WINE_RUN:
            self.assertTrue(first.endswith(f"process id {run.process.pid}"), first)
        self.assertNotIn(open(e2e.KEY_FILE).read().strip(), self.daily_log())
        # The install's own entries stand between the two, unchanged.
        self.assert_in_order("\n".join(messages), ["Starting Install - BDATASET_FILES.zip", "Download Started",
                                                   "Download finished", "Unzip Started", "Unzip Complete",
                                                   "Sending to Azure: ", "Azure Post Status: 200 OK",
                                                   "Install Complete"])
        self.assertEqual(messages[-2], "Install Complete")
        self.assertRegex(messages[-1], r"^Run summary: download \d+ bytes in \d+\.\d s( \(\d+\.\d\d MiB/s\))?, "
                                       r"extraction \d+\.\d s, clean-up and status report \d+\.\d s, "
                                       r"whole run \d+\.\d s, 0 errors, exit status 0$")
        size = os.path.getsize(e2e.sample_archive(package="FILES"))
        self.assertIn(f"download {size} bytes in ", messages[-1])


class UnattendedGate(e2e.InstallerTestCase):
    def test_a_client_application_that_closes_after_the_first_check_needs_no_key_press(self):
        # In a console that nobody types in, as a deployment agent's or a scheduled task's.
        self.start_blob_service(e2e.sample_archive())
        self.start_status_endpoint()
        env, _ = fake_tasklist(self, runs=1)
        run = self.run_installer(env=env, arguments=["--exit-when-done"])
        self.assertEqual(run.wait_exit(timeout=300), 0, self.diagnostics())
        self.assertIn(GATE_ENTRY + "error determining if V1Erurur.exe is running.", run.text())
        self.assertNotIn("Press enter", run.text())
        self.assertIn(e2e.INSTALL_COMPLETE, run.text())

    def test_wait_for_apps_0_with_a_client_application_open_exits_at_once_touching_nothing(self):
        self.start_blob_service(e2e.sample_archive())
        old_file = self.place_old_dataset()
        client_application(self)
        run = self.run_installer(terminal=False, arguments=["--exit-when-done", "--wait-for-apps", "0"], probe=True)
        run.close_input()
        self.assertEqual(self.exit_status(run, timeout=60), TRY_AGAIN_LATER, self.diagnostics())
        messages = self.log_messages()
        self.assertEqual(sum(message.startswith(GATE_ENTRY) for message in messages), 1, messages)
        self.assertEqual(messages[-1], "Client applications still open after 0 min: nothing installed, "
                                       f"try again later (exit status {TRY_AGAIN_LATER})")
        self.assertNotIn("Starting Install", self.daily_log())
        self.assertTrue(os.path.exists(old_file), "the old dataset stays")
        self.assertEqual(os.listdir(os.path.join(self.map, "TEMP")), [], "nothing downloaded")

    def test_a_stop_signal_while_it_waits_ends_the_run_at_once_after_few_log_entries(self):
        self.start_blob_service(e2e.sample_archive())
        client_application(self)
        run = self.run_installer(arguments=["--exit-when-done"])
        self.wait_for_log(GATE_ENTRY, timeout=60)
        time.sleep(12)  # two checks or more
        stopped_at = time.monotonic()
        run.process.send_signal(STOP_SIGNAL)
        self.assertEqual(run.wait_exit(timeout=30), 1, "the status of a stopped run")
        self.assertLess(time.monotonic() - stopped_at, 10 if e2e.WINE_RUN else 5)
        messages = self.log_messages()
        self.assertEqual(sum(message.startswith(GATE_ENTRY) for message in messages), 1, messages)
        self.assertEqual(len(messages), 3, "the program, the wait and the state: " + repr(messages))
        self.assertNotIn("Press enter", run.text())
        self.assertNotIn("Starting Install", self.daily_log())


class FinishedWindowLeftOpen(e2e.InstallerTestCase):
    def test_an_unattended_run_installs_while_a_finished_interactive_one_waits_for_its_window(self):
        self.start_blob_service(e2e.sample_archive())
        status = self.start_status_endpoint()
        first = self.run_installer()
        first.wait_for(*lab.FINAL_MESSAGES, timeout=300)
        self.assertIn(e2e.INSTALL_COMPLETE, first.text(), self.diagnostics())
        self.assertIsNone(first.process.poll(), "the window stays open")

        second = self.run_installer(terminal=False, arguments=["/Quiet"])
        second.close_input()
        self.assertEqual(second.wait_exit(timeout=300), 0, second.stderr_text() + self.diagnostics())
        self.assertEqual([body["status"] for body in self.status_bodies(status)], ["Completed", "Completed"])

        first.interrupt()
        self.assertEqual(first.wait_exit(), 0)


class FailedRemovalOfTheOldDataset(e2e.InstallerTestCase):
    @unittest.skipIf(e2e.WINE_RUN, "the file that cannot go is marked with the Linux file system's immutable flag")
    def test_it_is_an_error_in_the_final_message_and_the_status_report(self):
        stuck = self.place_old_dataset()
        marked = subprocess.run(["chattr", "+i", stuck], stderr=subprocess.PIPE)
        if marked.returncode != 0:
            self.skipTest("no immutable flag here (it takes root and a file system that has it): "
                          + marked.stderr.decode(errors="replace").strip())
        self.addCleanup(subprocess.run, ["chattr", "-R", "-i", self.map], stderr=subprocess.DEVNULL)
        self.start_blob_service(e2e.sample_archive())
        status = self.start_status_endpoint()
        run = self.run_installer(terminal=False, arguments=["--exit-when-done"])
        run.close_input()
        self.assertEqual(run.wait_exit(timeout=300), 1, self.diagnostics())
        self.assertIn("There were 1 errors during install", run.text())
        self.assertEqual(self.status_bodies(status)[0]["status"], "1 errors")
        log = self.daily_log()
        self.assertIn("Error removing the old dataset: ", log)
        self.assertIn("Install Complete: 1 errors", log)
        self.assertTrue(os.path.exists(os.path.join(self.map, "dataset-being-removed", "streets.map")),
                        "what could not go stays aside, for the next run")
        self.assertTrue(re.search(r"Run summary: .*, 1 errors, exit status 1", log), log)
