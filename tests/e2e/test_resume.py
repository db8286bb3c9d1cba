"""A download whose link breaks: continued within a run and by the next run, never joined
to bytes of another version, never installed when the CDN answers with the wrong bytes."""
import os
import shutil
import time
import unittest

import e2e

MIB = 1024 * 1024
FATAL = "Please contact your System Administrator"


class ResumedDownloads(e2e.InstallerTestCase):
    variant = "cdn"

    def setUp(self):
        super().setUp()
        self.archive = os.path.join(self.scratch, "archive.zip")
        shutil.copyfile(e2e.sample_archive(size_mib=2), self.archive)
        self.size = os.path.getsize(self.archive)
        self.blob = self.start_blob_service(self.archive)

    def start_cdn(self, **switches):
        cdn = e2e.RangedCdn(self.archive, **switches)
        self.addCleanup(cdn.stop)
        return cdn

    def run_unattended(self):
        run = self.run_installer(terminal=False, arguments=["--exit-when-done"])
        run.close_input()
        return run

    # A kill of the Wine runner is not sure to end the Windows process it started at once,
    # and the next run would meet it.
    KILL_UNDER_WINE = "killing the Wine runner does not surely end the installer it runs"

    def kill_half_way(self, cdn):
        """A run killed once the CDN has sent half of the archive."""
        run = self.run_installer()
        deadline = time.monotonic() + 120
        while cdn.bytes_sent() < self.size // 2:
            self.assertLess(time.monotonic(), deadline, "the download never got half-way")
            time.sleep(0.02)
        run.process.kill()
        run.process.wait()

    def assert_installed_and_verified(self):
        log = self.daily_log()
        self.assertIn("Archive verified", log, self.diagnostics())
        self.assertTrue(os.path.isdir(os.path.join(self.map, "BDATASET")), self.diagnostics())

    def test_a_cdn_that_cuts_every_answer_still_gives_one_unattended_install(self):
        cdn = self.start_cdn(cut_every=300 * 1024)
        run = self.run_unattended()
        self.assertEqual(run.wait_exit(timeout=300), 0, self.diagnostics())
        self.assert_installed_and_verified()
        self.assertLessEqual(cdn.bytes_sent(), 1.3 * self.size)
        self.assertIn("Download resumed at 307200 of %d bytes\r\n" % self.size, self.daily_log())

    @unittest.skipIf(e2e.WINE_RUN, KILL_UNDER_WINE)
    def test_a_run_killed_half_way_is_continued_by_the_next(self):
        cdn = self.start_cdn(pace=0.05)
        self.kill_half_way(cdn)
        first = cdn.bytes_sent()
        cdn.pace = 0.0
        run = self.run_unattended()
        self.assertEqual(run.wait_exit(timeout=300), 0, self.diagnostics())
        self.assert_installed_and_verified()
        self.assertLessEqual(cdn.bytes_sent() - first, 0.7 * self.size)
        self.assertTrue(cdn.ranges[-1].startswith("bytes="), cdn.ranges)

    @unittest.skipIf(e2e.WINE_RUN, KILL_UNDER_WINE)
    def test_a_new_blob_version_between_runs_is_fetched_from_its_start(self):
        cdn = self.start_cdn(pace=0.05)
        self.kill_half_way(cdn)
        # The new version: the same archive with one more entry, under a new entity tag.
        e2e.archive_with_extra_entries(self.archive, self.archive + ".new", [("BDATASET/new.map", b"v2")])
        os.replace(self.archive + ".new", self.archive)
        self.blob.publish(self.archive, self.archive_name)
        cdn.pace = 0.0
        requests_before = len(cdn.ranges)
        run = self.run_unattended()
        self.assertEqual(run.wait_exit(timeout=300), 0, self.diagnostics())
        self.assert_installed_and_verified()
        self.assertEqual(cdn.ranges[requests_before:], [""])
        self.assertTrue(os.path.exists(os.path.join(self.map, "BDATASET", "new.map")))

    def test_a_cdn_that_ignores_or_misplaces_ranges_never_yields_a_dataset(self):
        for switch in ("ignores_range", "range_shift"):
            with self.subTest(switch):
                old_file = os.path.join(self.map, "BDATASET", "streets.map")
                if not os.path.exists(old_file):
                    self.place_old_dataset()
                cdn = self.start_cdn(cut_every=300 * 1024)
                setattr(cdn, switch, True if switch == "ignores_range" else 1000)
                run = self.run_unattended()
                self.assertEqual(run.wait_exit(timeout=300), 1)
                log = self.daily_log()
                self.assertIn(FATAL, log)
                self.assertNotIn("Unzip Started", log)
                self.assertTrue(os.path.exists(old_file))
                cdn.stop()
