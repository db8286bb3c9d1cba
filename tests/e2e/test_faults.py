"""Installs that meet a fault: what the user sees, what the log says, what is left on disk
and what the status API hears."""
import os
import re
import subprocess
import time
import unittest

import e2e


class CdnFaults(e2e.InstallerTestCase):
    variant = "cdn"

    def assert_console_ends_with_the_fatal_stop(self, run, failure):
        """The fatal stop's texts follow the last bar drawn; on a terminal of ours, right
        after the last frame took the bars back."""
        console = run.console()
        last_bar = console.rfind("Files:")
        after_bars = console[last_bar:] if last_bar >= 0 else console
        self.assert_in_order(after_bars, ["Error during install:", failure,
                                          "Please contact your System Administrator"])
        if not e2e.WINE_RUN:
            texts = f"Error during install:\r\n\r\n {failure}\r\n\r\nPlease contact your System Administrator\n"
            take_back = r"\x1b\[\d+A\x1b\[J" if last_bar >= 0 else ""
            self.assertRegex(after_bars, take_back + re.escape(texts) + "$")

    def test_a_404_from_the_cdn_stops_the_install_and_keeps_the_old_dataset(self):
        self.start_blob_service(e2e.sample_archive())
        cdn = e2e.CdnStandIn(status=404)
        self.addCleanup(cdn.stop)
        old_file = self.place_old_dataset()
        run = self.run_installer()
        run.wait_for("Please contact your System Administrator", timeout=60)
        log = self.daily_log()
        self.assertIn("Error during download: non-200 status: 404 Not Found\r\n", log)
        self.assertIn("Error during install:\r\n\r\n non-200 status: 404 Not Found\r\n\r\n", log)
        self.assertTrue(log.endswith(" Please contact your System Administrator\n"), "the log keeps its texts")
        self.assertTrue(os.path.exists(old_file))
        time.sleep(1)
        self.assertIsNone(run.process.poll(), "the fatal stop waits for the stop signal")
        run.interrupt()
        self.assertEqual(run.wait_exit(), 0)
        self.assert_console_ends_with_the_fatal_stop(run, "non-200 status: 404 Not Found")

    def test_a_download_broken_off_in_an_unattended_run_leaves_no_bar_and_says_why(self):
        self.start_blob_service(e2e.sample_archive())
        cdn = e2e.CdnStandIn(size=50_000_000, slow=True, cut_after=200_000)
        self.addCleanup(cdn.stop)
        # Under Wine the console is drawn by Wine's own, which may not have drawn the last
        # text when the process has ended: the output goes to a pipe there.
        run = self.run_installer(terminal=not e2e.WINE_RUN, arguments=["--exit-when-done"])
        run.close_input()
        self.assertEqual(run.wait_exit(timeout=120), 1)
        self.assertIn("Files: downloading", run.console(), "the bars were on the console")
        log = self.daily_log()
        failure = log.split("Error during install:\r\n\r\n ", 1)[1].split("\r\n", 1)[0]
        self.assert_console_ends_with_the_fatal_stop(run, failure)

    def stop_in_the_middle_of_the_download(self, stop, arguments=()):
        """Starts an install whose download trickles, stops it with `stop(run)` once the
        download runs, and returns the run after the process has ended within 10 s."""
        self.start_blob_service(e2e.sample_archive())
        cdn = e2e.CdnStandIn(size=50_000_000, slow=True)
        self.addCleanup(cdn.stop)
        run = self.run_installer(arguments=arguments)
        run.wait_for("downloading", timeout=60)
        time.sleep(1)
        stop(run)
        status = run.wait_exit(timeout=10)
        log = self.daily_log()
        self.assertIn("Download Started\r\n", log)
        self.assertTrue(log.endswith("\n"), "the daily log ends with a whole entry")
        return status

    def test_ctrl_c_in_the_middle_of_the_download_ends_the_process_at_once(self):
        self.assertEqual(self.stop_in_the_middle_of_the_download(lambda run: run.interrupt()), 0)

    def deliver_console_event(self, event):
        return lambda run: e2e.deliver_console_event(self.variant, event)

    # The handler held the console lock while it waited for a shutdown that needed it.
    @unittest.skipUnless(e2e.WINE_RUN, "console control events are Windows'")
    def test_closing_the_window_ends_the_process_with_its_own_status(self):
        self.assertEqual(self.stop_in_the_middle_of_the_download(self.deliver_console_event("close")), 0)

    @unittest.skipUnless(e2e.WINE_RUN, "console control events are Windows'")
    def test_a_log_off_stops_an_attended_run(self):
        self.assertEqual(self.stop_in_the_middle_of_the_download(self.deliver_console_event("logoff")), 0)

    # Only a run in the services' session (session 0, which Wine never is) ignores a log-off.
    @unittest.skipUnless(e2e.WINE_RUN, "console control events are Windows'")
    def test_a_log_off_stops_an_unattended_run_in_a_users_session(self):
        self.assertEqual(self.stop_in_the_middle_of_the_download(self.deliver_console_event("logoff"),
                                                                 arguments=["--exit-when-done"]), 1)


class ArchiveFaults(e2e.InstallerTestCase):
    def test_a_truncated_archive_stops_the_install_and_keeps_the_old_dataset(self):
        self.start_blob_service(e2e.truncated_archive(os.path.join(self.scratch, "truncated.zip")))
        status = self.start_status_endpoint()
        old_file = self.place_old_dataset()
        run = self.run_installer()
        log = self.wait_for_log("Please contact your System Administrator")
        self.assertIn("Error during install:\r\n\r\n zip: ", log)
        self.assertTrue(os.path.exists(old_file))
        self.assertEqual(os.listdir(self.sql), [], "no table may be emptied without data to reload it")
        run.interrupt()
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(status.records(), [])

    def test_an_entry_that_climbs_out_of_the_map_folder_is_refused(self):
        archive = e2e.archive_with_extra_entries(e2e.sample_archive(), os.path.join(self.scratch, "evil.zip"),
                                                 [("../escaped.txt", b"outside")])
        self.start_blob_service(archive)
        status = self.start_status_endpoint()
        run = self.run_installer()
        self.finish(run)
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.map), "escaped.txt")))
        self.assertIn("escaped.txt: illegal file path\r\n", self.daily_log())
        self.assertEqual(self.status_bodies(status)[0]["status"], "1 errors")


class ToolAndReportFaults(e2e.InstallerTestCase):
    def test_one_failing_table_load_is_one_error_on_the_console_and_in_the_report(self):
        self.start_blob_service(e2e.sample_archive())
        status = self.start_status_endpoint()
        run = self.run_installer(env={"MAPDATA_SQL_FAIL_TABLE": "STREET_RANGE"})
        self.finish(run)
        self.assertIn("There were 1 errors during install" + e2e.CONSOLE_CRLF, run.console())
        self.assertIn("Please Contact your System Administrator", run.text())
        self.assertEqual(self.status_bodies(status)[0]["status"], "1 errors")
        self.assertIn("Error Copying Table STREET_RANGE: ", self.daily_log())
        self.assertIn("Install Complete: 1 errors\n", self.daily_log())

    # Under Wine the tools are relays to Linux stand-ins, which a job does not reach.
    @unittest.skipIf(e2e.WINE_RUN, "the stand-in tools run on the Linux side of the relay")
    def test_the_stop_signal_ends_the_table_loads_in_flight(self):
        self.start_blob_service(e2e.sample_archive())
        self.start_status_endpoint()
        run = self.run_installer(env={"MAPDATA_SQL_BCP_DELAY": "60"})
        self.wait_for_log("Dropping Indexes")
        # The loads start a quarter of a second apart: let a few begin.
        time.sleep(2)
        self.assertTrue(self.tools_running(), "no load was running")
        run.interrupt()
        self.assertEqual(run.wait_exit(timeout=10), 0)
        # A load left running would finish behind the installer's back, and race a rerun.
        deadline = time.monotonic() + 10
        while self.tools_running() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.tools_running(), [])

    def tools_running(self):
        """The command lines of the running processes that name this test's map folder: its
        sqlcmd and bcp runs."""
        running = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    arguments = cmdline.read().decode("utf-8", "replace").split("\0")
            except OSError:
                continue
            if any(self.map in argument for argument in arguments[1:]):
                running.append(" ".join(arguments))
        return running

    def test_a_status_api_that_is_down_shows_only_in_the_log(self):
        self.start_blob_service(e2e.sample_archive())
        run = self.run_installer()
        self.finish(run, complete=True)
        self.assertIn(f"Operation: Post, URL: http://127.0.0.1:{e2e.STATUS_PORT}/api/apiPost\n",
                      run.console())
        self.assertIn("Upload error: Socket Error on dial: ", self.daily_log())

    def test_redirected_output_gets_escape_sequences_and_64_column_bars(self):
        self.start_blob_service(e2e.sample_archive())
        self.start_status_endpoint()
        run = self.run_installer(terminal=False)
        run.close_input()
        self.finish(run, complete=True)
        text = run.text()
        self.assertRegex(text, "\x1b\\[\\d+A\x1b\\[J")
        drawings = re.findall(r"\[[=>-]+\]", text)
        self.assertTrue(drawings)
        self.assertTrue(all(len(d) <= 64 for d in drawings))


class DailyLogFaults(e2e.InstallerTestCase):
    def mount_small_log_folder(self):
        """A file system of one page at the log folder, which the daily log soon fills; only
        its owner may write in it, as in a log folder of the installer's own."""
        logs = os.path.join(self.map, "LOGS")
        os.makedirs(logs)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k,mode=0755", "tmpfs", logs],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if mounted.returncode != 0:
            self.skipTest("a small file system cannot be mounted here (it takes root): "
                          + mounted.stderr.decode(errors="replace").strip())
        self.addCleanup(subprocess.run, ["umount", "-l", logs], stderr=subprocess.DEVNULL)

    @unittest.skipIf(e2e.WINE_RUN, "a file system mounted at the log folder is a mount point, which Wine reports as a "
                                   "reparse point like Windows does, and start-up refuses a log folder that is one")
    def test_a_full_disk_leaves_no_torn_entry_and_is_told_once_on_the_console(self):
        self.mount_small_log_folder()
        # Each refused entry is one log entry: together far more than the page holds.
        refused = [(f"../refused-with-a-long-name-{i:03}", b"x") for i in range(120)]
        archive = e2e.archive_with_extra_entries(e2e.sample_archive(), os.path.join(self.scratch, "refusing.zip"),
                                                 refused)
        self.start_blob_service(archive)
        self.start_status_endpoint()
        run = self.run_installer()
        self.finish(run)
        self.assertIn("There were 120 errors during install", run.text())
        notice = "The daily log could not be written, entries are missing from it: write "
        self.assertEqual(run.text().count(notice), 1, run.text())
        log = self.daily_log()
        self.assertTrue(log.endswith("\n"), "the log ends with a whole entry")
        for line in log.splitlines():
            self.assertRegex(line, r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ", "every line begins an entry")
        self.assertIn("Starting Install", log)
