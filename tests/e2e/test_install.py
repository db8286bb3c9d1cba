"""Whole installs as users see them: downloaded, local, without the database stage, and
with a client application running."""
import os
import shutil
import subprocess
import sys
import time
import unittest

import e2e

TABLES = {"GISSQL_PremiseHazards": ["PREMISE_HAZARD_AREA", "PREMISE_HAZARD"],
          "GISSQL_DATASET_B": ["STREET_RANGE", "ADDRESS_POINT", "STREET_INTERSECTION", "STREET_CENTERLINE",
                               "AREA_NAME", "COMMON_PLACE", "GIS_SETTINGS", "PLACE_NAME", "STREETTYPES"]}


@unittest.skipIf(e2e.WINE_RUN, "the demo runs the Linux build")
class DemoInstall(e2e.InstallerTestCase):
    def test_the_unattended_demo_installs_end_to_end(self):
        demo = os.path.join(self.scratch, "demo")
        os.makedirs(demo)
        result = subprocess.run(
            [sys.executable, os.path.join(e2e.ROOT, "tools", "lab", "demo.py"), "--installer",
             e2e.installer("mobile"), "--demo", demo, "--blob-port", str(e2e.BLOB_PORT), "--account", e2e.ACCOUNT,
             "--status-port", str(e2e.STATUS_PORT), "--key-file", e2e.KEY_FILE, "--size-mib", "1", "--small-files", "200",
             "--unattended"],
            capture_output=True, text=True, timeout=600)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(e2e.INSTALL_COMPLETE, result.stdout)
        self.assertIn('"status": "Completed"', result.stdout)
        self.assertIn("GISSQL_DATASET_B.dbo.STREET_RANGE:", result.stdout)


class DownloadedInstall(e2e.InstallerTestCase):
    def test_downloads_extracts_loads_cleans_up_and_reports(self):
        emulator = self.start_blob_service(e2e.sample_archive())
        status = self.start_status_endpoint()
        run = self.run_installer()
        self.finish(run, complete=True)

        self.assertEqual(sorted(os.listdir(self.map)), ["BDATASET", "LOGS", "LOGS.lock"])
        for database, tables in TABLES.items():
            for table in tables:
                self.assertGreater(self.table_rows(database, table), 0, f"{database}.{table}")
        [body] = self.status_bodies(status)
        self.assertEqual(list(body), ["name", "agency", "set", "status", "log"])
        self.assertEqual((body["set"], body["status"]), ("B", "Completed"))
        self.assertTrue(body["log"].startswith(emulator.endpoint + "/mapfiles/BDATASET_MOBILE.zip?eTag=0x"))

        self.assert_in_order("\n".join(self.log_messages()), [
            "Starting Install - BDATASET_MOBILE.zip", "Url: " + emulator.endpoint, "Download Started",
            "Download finished", "Unzip Started", "Dropping Indexes", "Copied Table", "Rebuilding Indexes",
            "Sending to Azure: {\"name\": ", "Azure Post Status: 200 OK", "Install Complete"])
        self.assertEqual(self.daily_log().count("Copied Table "), 11)
        self.assertIn("Unzip Complete", self.daily_log())
        final_frame = run.console().rsplit("\x1b[J", 1)[-1]
        self.assertRegex(final_frame, r"Files: done +\n")
        self.assertRegex(final_frame, r"SQL:   done +\n")


class LocalInstall(e2e.InstallerTestCase):
    def test_an_archive_in_the_working_folder_is_used_without_a_download(self):
        emulator = self.start_blob_service(e2e.sample_archive())
        status = self.start_status_endpoint()
        shutil.copy(e2e.sample_archive(), os.path.join(self.work, "BDATASET_MOBILE.zip"))
        run = self.run_installer()
        self.finish(run, complete=True)
        self.assertIn("Zip found locally, starting install\n", run.console())
        log = self.daily_log()
        self.assertNotIn("Download Started", log)
        self.assertIn("Zip found locally, starting install\r\n", log)
        self.assertNotIn("Url: ", log)
        self.assertTrue(self.status_bodies(status)[0]["log"].startswith(emulator.endpoint + "/mapfiles/"))
        self.assertEqual(sorted(os.listdir(self.map)), ["BDATASET", "LOGS", "LOGS.lock"])


class FilesOnlyInstall(e2e.InstallerTestCase):
    variant = "files"
    archive_name = "BDATASET_FILES.zip"

    def test_a_build_without_the_database_stage_shows_only_the_file_line(self):
        self.start_blob_service(e2e.sample_archive(package="FILES"))
        status = self.start_status_endpoint()
        run = self.run_installer()
        self.finish(run, complete=True)
        self.assertNotIn("SQL:", run.text())
        self.assertNotIn("Dropping Indexes", self.daily_log())
        self.assertEqual(os.listdir(self.sql), [], "no SQL tool may run")
        self.assertEqual(self.status_bodies(status)[0]["status"], "Completed")


@unittest.skipUnless(e2e.WINE_RUN, "the long-path form of a folder is Windows'")
class LongPathMapFolder(e2e.InstallerTestCase):
    variant = "longpath"
    archive_name = "BDATASET_FILES.zip"

    def test_a_map_folder_in_the_long_path_form_takes_the_dataset(self):
        # The extraction's cleaning made "\\?\Z:\..." into "\?\Z:\...", so that every entry
        # was an illegal file path, after the old dataset had gone.
        old_file = self.place_old_dataset()
        self.start_blob_service(e2e.sample_archive(package="FILES"))
        status = self.start_status_endpoint()
        run = self.run_installer()
        self.finish(run, complete=True)
        self.assertFalse(os.path.exists(old_file))
        self.assertNotIn("illegal file path", self.daily_log())
        self.assertEqual(sorted(os.listdir(self.map)), ["BDATASET", "LOGS", "LOGS.lock"])
        self.assertGreater(len(os.listdir(os.path.join(self.map, "BDATASET"))), 0)
        self.assertEqual(self.status_bodies(status)[0]["status"], "Completed")


class ClientApplicationRunning(e2e.InstallerTestCase):
    def test_the_gate_prompts_until_the_application_has_closed(self):
        self.start_blob_service(e2e.sample_archive())
        self.start_status_endpoint()
        client = subprocess.Popen(["bash", "-c", "exec -a V1Erurur.exe sleep 600"])
        self.addCleanup(client.kill)
        time.sleep(0.3)
        run = self.run_installer()
        run.wait_for("Press enter to continue: ", timeout=60)
        self.assertIn("Error: EXE still open: error determining if V1Erurur.exe is running.", run.text())
        client.kill()
        client.wait()
        run.press_enter()
        self.finish(run, complete=True)
        self.assertEqual(run.text().count("Press enter to continue: "), 1)


@unittest.skipUnless(e2e.WINE_RUN, "a library planted beside the program is a Windows program's risk")
class PlantedSystemLibrary(e2e.InstallerTestCase):
    def test_a_bcrypt_dll_planted_beside_the_program_is_never_loaded_and_the_install_completes(self):
        # The system's own winhttp loads crypt32, which imports bcrypt from where the
        # loader finds it first: the program's folder, in a download folder or on a share.
        self.start_blob_service(e2e.sample_archive())
        status = self.start_status_endpoint()
        folder = os.path.join(self.scratch, "downloads")
        os.makedirs(folder)
        program = os.path.join(folder, os.path.basename(e2e.installer(self.variant)))
        shutil.copyfile(e2e.installer(self.variant), program)
        shutil.copyfile(os.environ["E2E_PLANTED_LIBRARY"], os.path.join(folder, "bcrypt.dll"))
        command, env = self.installer_command()
        # As Windows treats a library that is not one of its known DLLs: a file of its name
        # in the program's folder first. Wine would otherwise take its own built-in one.
        env["WINEDLLOVERRIDES"] = "bcrypt=n,b"
        run = e2e.lab.InstallerRun(program, self.work, env_extra=env, launcher=command[:-1], wine=True)
        self.addCleanup(lambda: run.process.poll() is None and run.process.kill())
        message = run.wait_for(*e2e.lab.FINAL_MESSAGES, timeout=300)
        self.assertNotEqual(run.process.returncode, 42, "the planted library was loaded")
        run.interrupt()
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(message, e2e.INSTALL_COMPLETE, self.diagnostics())
        self.assertEqual(self.status_bodies(status)[0]["status"], "Completed")
        self.assertIn("Archive verified", self.daily_log(), "the MD5 came from the system's bcrypt")
