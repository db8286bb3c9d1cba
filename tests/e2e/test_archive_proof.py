"""What the install makes sure of before it deletes the old dataset: the archive's MD5
against the blob's Content-MD5, and the room the new dataset needs on the map folder's
volume."""
import base64
import hashlib
import os
import re
import shutil
import subprocess
import unittest
import zipfile

import e2e

MIB = 1024 * 1024
FATAL = "Please contact your System Administrator"


def md5_base64(path):
    with open(path, "rb") as archive:
        return base64.b64encode(hashlib.md5(archive.read()).digest()).decode()


def archive_with_zeros(source, target, mebibytes):
    """A copy of `source` with one more entry in the dataset folder: `mebibytes` MiB of
    zeros, deflated, so that the archive stays small and its dataset does not."""
    shutil.copyfile(source, target)
    with zipfile.ZipFile(target, "a", compression=zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("BDATASET/zeros.bin", bytes(mebibytes * MIB))
    return target


class ChecksumFaults(e2e.InstallerTestCase):
    variant = "cdn"

    def test_a_damaged_archive_of_the_right_length_stops_the_install_and_keeps_the_old_dataset(self):
        archive = e2e.sample_archive()
        self.start_blob_service(archive)
        with open(archive, "rb") as source:
            damaged = bytearray(source.read())
        damaged[len(damaged) // 3] ^= 0x01  # one bit, as a bad cache or disk would flip it
        cdn = e2e.CdnStandIn(body=bytes(damaged))
        self.addCleanup(cdn.stop)
        old_file = self.place_old_dataset()
        run = self.run_installer()
        log = self.wait_for_log(FATAL)
        received = base64.b64encode(hashlib.md5(damaged).digest()).decode()
        mismatch = (f"archive checksum mismatch: the blob's Content-MD5 is {md5_base64(archive)}, "
                    f"the archive's MD5 is {received}")
        self.assertIn(f"Error during download: {mismatch}\r\n", log)
        self.assertIn(f"Error during install:\r\n\r\n {mismatch}\r\n\r\n", log)
        self.assertTrue(os.path.exists(old_file))
        temp = os.path.join(self.map, "TEMP")
        self.assertFalse(os.path.exists(os.path.join(temp, self.archive_name)), "the damaged archive got its name")
        self.assertEqual(os.path.getsize(os.path.join(temp, self.archive_name + ".tmp")), len(damaged))
        self.assertEqual(os.listdir(self.sql), [], "no table may be emptied without data to reload it")
        run.interrupt()
        self.assertEqual(run.wait_exit(), 0)


class ChecksumOutcomes(e2e.InstallerTestCase):
    def install_published(self, content_md5):
        """Publishes the sample archive, installs it and returns the archive's Content-MD5
        and the daily log."""
        archive = e2e.sample_archive()
        self.start_blob_service(archive, content_md5=content_md5)
        self.start_status_endpoint()
        self.finish(self.run_installer(), complete=True)
        return md5_base64(archive), self.daily_log()

    def test_a_download_that_matches_the_blobs_content_md5_is_logged_as_verified(self):
        checksum, log = self.install_published(content_md5=True)
        self.assertEqual(log.count(f"Archive verified: its MD5 matches the blob's Content-MD5 {checksum}\r\n"), 1, log)
        self.assertNotIn("not verified", log)

    def test_a_blob_without_content_md5_is_installed_and_said_once_to_be_unverified(self):
        _, log = self.install_published(content_md5=False)
        self.assertEqual(log.count("Archive not verified: the blob has no Content-MD5\r\n"), 1, log)
        self.assertNotIn("Archive verified", log)

    def test_a_local_archive_that_is_not_the_blobs_version_is_logged_and_installed(self):
        published = e2e.sample_archive()
        self.start_blob_service(published)
        self.start_status_endpoint()
        local = e2e.archive_with_extra_entries(published, os.path.join(self.work, self.archive_name),
                                               [("BDATASET/local-only.map", b"administrator's choice")])
        run = self.run_installer()
        self.finish(run, complete=True)
        log = self.daily_log()
        self.assertIn(f"Local archive is not the blob's current version: the blob's Content-MD5 is "
                      f"{md5_base64(published)}, the local archive's MD5 is {md5_base64(local)}; "
                      f"installing the local archive\r\n", log)
        self.assertTrue(os.path.exists(os.path.join(self.map, "BDATASET", "local-only.map")))


class DiskSpace(e2e.InstallerTestCase):
    """The map folder is a small tmpfs of its own, so that its free space is known."""

    def mount_small_volume(self, mebibytes, inodes=None):
        if os.name != "posix" or os.geteuid() != 0:
            self.skipTest("mounting a tmpfs as the map folder needs root")
        options = f"size={mebibytes}m,mode=0755" + (f",nr_inodes={inodes}" if inodes else "")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", self.map],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest(f"mounting a tmpfs as the map folder was refused: {mounted.stderr.strip()}")
        # A lazy unmount: an installer still ending may hold the daily log open.
        self.addCleanup(subprocess.run, ["umount", "-l", self.map], check=False)

    def test_a_dataset_larger_than_the_volume_stops_the_install_before_anything_is_deleted(self):
        self.mount_small_volume(16)
        archive = archive_with_zeros(e2e.sample_archive(), os.path.join(self.scratch, "large.zip"), 40)
        self.start_blob_service(archive)
        old_file = self.place_old_dataset()
        run = self.run_installer()
        log = self.wait_for_log(FATAL)
        found = re.search(r"Error during install:\r\n\r\n not enough disk space for the new dataset: "
                          r"it needs (\d+) MiB, (\d+) MiB would be free\r\n", log)
        self.assertIsNotNone(found, log)
        needed, free = int(found.group(1)), int(found.group(2))
        self.assertGreaterEqual(needed, 41)
        self.assertLess(free, 16)
        self.assertTrue(os.path.exists(old_file))
        self.assertEqual(os.listdir(self.sql), [], "no table may be emptied without data to reload it")
        run.interrupt()
        self.assertEqual(run.wait_exit(), 0)

    def assert_small_files_stop_before_anything_is_deleted(self, failure):
        # 6,000 files of 100 bytes: 600 kB, but 23 MiB of 4 KiB blocks, and 6,000 inodes.
        small_files = [(f"BDATASET/small/{i:05}.txt", b"s" * 100) for i in range(6000)]
        archive = e2e.archive_with_extra_entries(e2e.sample_archive(), os.path.join(self.scratch, "small.zip"),
                                                 small_files)
        self.start_blob_service(archive)
        old_file = self.place_old_dataset()
        run = self.run_installer()
        log = self.wait_for_log(FATAL)
        found = re.search(r"Error during install:\r\n\r\n " + failure + r"\r\n", log)
        self.assertIsNotNone(found, log)
        self.assertGreater(int(found.group(1)), int(found.group(2)))
        self.assertTrue(os.path.exists(old_file))
        self.assertEqual(os.listdir(self.sql), [], "no table may be emptied without data to reload it")
        run.interrupt()
        self.assertEqual(run.wait_exit(), 0)

    def test_small_files_that_fit_in_bytes_but_not_in_blocks_stop_before_anything_is_deleted(self):
        self.mount_small_volume(16)
        self.assert_small_files_stop_before_anything_is_deleted(
            r"not enough disk space for the new dataset: it needs (\d+) MiB, (\d+) MiB would be free")

    @unittest.skipIf(e2e.WINE_RUN, "a Windows volume sets no limit on its number of files: only POSIX's inodes "
                                    "run out (Wine's tmpfs does, but tells the Windows program nothing of it)")
    def test_small_files_that_fit_in_blocks_but_not_in_inodes_stop_before_anything_is_deleted(self):
        self.mount_small_volume(64, inodes=3000)
        self.assert_small_files_stop_before_anything_is_deleted(
            r"not enough room for the new dataset's files: it has (\d+) files and folders, "
            r"the volume would take (\d+) more")

    def test_the_room_of_the_old_dataset_counts_as_free(self):
        self.mount_small_volume(24)
        # 12 MiB of old dataset on 24 MiB: the new 13 MiB fit only once the old are gone.
        old_file = self.place_old_dataset()
        with open(old_file, "wb") as old:
            old.write(b"\1" * (12 * MIB))
        archive = archive_with_zeros(e2e.sample_archive(), os.path.join(self.scratch, "large.zip"), 12)
        self.start_blob_service(archive)
        self.start_status_endpoint()
        run = self.run_installer()
        self.finish(run, complete=True)
        self.assertIn("Disk space checked: the new dataset needs ", self.daily_log())
        self.assertFalse(os.path.exists(old_file))
        self.assertEqual(os.path.getsize(os.path.join(self.map, "BDATASET", "zeros.bin")), 12 * MIB)
