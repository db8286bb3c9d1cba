"""Start-up as a user meets it: fatal start-up errors, the missing map folder, and the
application gate driven by a tasklist whose answers the test chooses."""
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

import e2e
import lab

FAKE_TASKLIST = """#!/bin/sh
# Reports V1Erurur.exe running for the first {runs} checks of it, records every call.
echo "$2" >> "{calls}"
case "$2" in
  *V1Erurur.exe)
    count=$(grep -c V1Erurur "{calls}")
    if [ "$count" -le {runs} ]; then
      printf 'Image Name   PID\\r\\nV1Erurur.exe  4242\\r\\n'
      exit 0
    fi;;
esac
echo "INFO: No tasks are running which match the specified criteria."
"""


class MissingMapFolder(e2e.InstallerTestCase):
    create_map_folder = False

    def test_the_fatal_stop_waits_for_ctrl_c_and_creates_nothing(self):
        self.start_blob_service(e2e.sample_archive())
        run = self.run_installer()
        run.wait_for("Please contact your System Administrator", timeout=60)
        # The system's text is looked for where it stands on a line of its own.
        self.assert_in_order(run.text(), ["Folder error: ", "Error during install:", e2e.NO_SUCH_PATH,
                                          "Please contact your System Administrator"])
        time.sleep(1)
        self.assertIsNone(run.process.poll(), "the fatal stop must wait for the stop signal")
        run.interrupt()
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(run.text().count("Error during install:"), 1, "the log reaches the console: said once")
        self.assertFalse(os.path.exists(self.map))


@unittest.skipIf(e2e.WINE_RUN, "a Linux symbolic link is no reparse point to Wine: it follows it like a folder")
class LinkedOwnFolders(e2e.InstallerTestCase):
    def test_a_temp_or_logs_that_is_a_link_is_moved_aside_and_receives_nothing(self):
        self.start_blob_service(e2e.sample_archive())
        self.start_status_endpoint()
        for name in ("TEMP", "LOGS"):
            with self.subTest(name):
                shutil.rmtree(self.map)
                os.makedirs(self.map)
                elsewhere = tempfile.mkdtemp(prefix="elsewhere-", dir=self.scratch)
                link = os.path.join(self.map, name)
                os.symlink(elsewhere, link)
                run = self.run_installer()
                self.finish(run, complete=True)
                self.assertEqual(os.listdir(elsewhere), [], "nothing may be written where the link points")
                self.assertIn("Own folder moved aside: open " + link + ": a link, not followed; it is now " +
                              link + ".moved-aside-", self.daily_log())


class HardLinkedDailyLog(e2e.InstallerTestCase):
    def test_a_daily_log_with_another_name_elsewhere_is_refused_and_left_as_it_is(self):
        victim = os.path.join(self.scratch, "victim")
        with open(victim, "w") as planted:
            planted.write("mine")
        os.chmod(victim, 0o600)
        before = os.stat(victim)
        os.makedirs(os.path.join(self.map, "LOGS"))
        daily_log = os.path.join(self.map, "LOGS", time.strftime("%Y-%m-%d") + ".log")
        os.link(victim, daily_log)
        self.start_blob_service(e2e.sample_archive())
        # Wide enough that the console never wraps the message, however long the build
        # folder's path (Wine's console breaks a long line at the window's width).
        run = self.run_installer(columns=400)
        run.wait_for("Please contact your System Administrator", timeout=60)
        shown = e2e.windows_path(daily_log) if e2e.WINE_RUN else daily_log
        self.assertIn("Error opening file: open " + shown + ": a hard link, not written through", run.text())
        run.interrupt()
        self.assertEqual(run.wait_exit(), 0)
        after = os.stat(victim)
        with open(victim) as planted:
            self.assertEqual(planted.read(), "mine")
        self.assertEqual((after.st_mode, after.st_mtime_ns), (before.st_mode, before.st_mtime_ns))


class NoBlobService(e2e.InstallerTestCase):
    variant = "noblob"

    def test_exits_with_status_1_after_the_retries_leaving_nothing(self):
        run = self.run_installer(terminal=False)
        run.close_input()
        self.assertEqual(run.wait_exit(timeout=60), 1)
        errors = run.stderr_text()
        self.assertIn("Get Blob Properties HEAD http://127.0.0.1:", errors)
        self.assertIn("connect", errors.lower())
        self.assertEqual(os.listdir(self.map), [], "no folder and no daily log may be created")


    @unittest.skipUnless(e2e.WINE_RUN, "a library planted beside the program is a Windows program's risk")
    def test_a_winhttp_dll_planted_beside_the_program_is_never_loaded(self):
        folder = os.path.join(self.scratch, "downloads")
        os.makedirs(folder)
        program = os.path.join(folder, "mapdata-installer.exe")
        shutil.copyfile(e2e.installer(self.variant), program)
        shutil.copyfile(os.environ["E2E_PLANTED_LIBRARY"], os.path.join(folder, "winhttp.dll"))
        command, env = self.installer_command()
        # As Windows treats a library that is not one of its known DLLs: a file of its name
        # in the program's folder first. Wine would otherwise take its own built-in one.
        env["WINEDLLOVERRIDES"] = "winhttp=n,b"
        run = lab.InstallerRun(program, self.work, env_extra=env, terminal=False, launcher=command[:-1], wine=True)
        self.addCleanup(lambda: run.process.poll() is None and run.process.kill())
        run.close_input()
        self.assertEqual(run.wait_exit(timeout=60), 1, "42: the planted library was loaded")
        self.assertIn("Get Blob Properties HEAD http://127.0.0.1:", run.stderr_text())


class MissingBlob(e2e.InstallerTestCase):
    def test_a_blob_that_does_not_exist_names_the_service_error_code(self):
        self.start_blob_service().publish(e2e.sample_archive(), "ADATASET_MOBILE.zip")  # another blob only
        run = self.run_installer(terminal=False)
        run.close_input()
        self.assertEqual(run.wait_exit(timeout=60), 1)
        self.assertIn("BlobNotFound", run.stderr_text())
        self.assertEqual(os.listdir(self.map), [])


def fake_tasklist(test, runs):
    """A tasklist that reports V1Erurur.exe running `runs` times: the environment that puts
    it first on PATH, and the file that records its calls."""
    folder = os.path.join(test.scratch, "fake-tools")
    os.makedirs(folder)
    calls = os.path.join(test.scratch, "tasklist-calls")
    path = os.path.join(folder, "tasklist")
    with open(path, "w") as script:
        script.write(FAKE_TASKLIST.format(runs=runs, calls=calls))
    os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
    return {"PATH": folder + os.pathsep + e2e.lab.TOOLS + os.pathsep + os.environ["PATH"]}, calls


class ApplicationGate(e2e.InstallerTestCase):
    def fake_tasklist(self, runs):
        return fake_tasklist(self, runs)

    def test_prompts_while_a_client_application_runs_then_continues_after_enter(self):
        self.start_blob_service(e2e.sample_archive())
        self.start_status_endpoint()
        env, calls = self.fake_tasklist(runs=2)
        run = self.run_installer(env=env)
        for prompt in (1, 2):
            run.wait_for_count("Press enter to continue: ", prompt, timeout=60)
            run.press_enter()
        self.finish(run, complete=True)
        self.assert_in_order(run.console(), ["Error: EXE still open: error determining if V1Erurur.exe is running. "
                                             "output: [Image Name", "Please close all Zaroduri Applications\n",
                                          "Press enter to continue: "])
        with open(calls) as recorded:
            self.assertEqual(recorded.read().split("\n")[:4],
                             ["ImageName eq V1Erurur.exe"] * 3 + ["ImageName eq ZEZED.Client.Shell.exe"])
        self.assertEqual(self.daily_log().count("Error: EXE still open: "), 2)

    def test_a_stop_signal_during_the_gate_does_not_end_it_and_no_install_follows(self):
        self.start_blob_service(e2e.sample_archive())
        env, _ = self.fake_tasklist(runs=1)
        run = self.run_installer(env=env)
        run.wait_for("Press enter to continue: ", timeout=60)
        run.interrupt()
        time.sleep(0.5)
        self.assertIsNone(run.process.poll(), "the gate does not look at the stop context")
        run.press_enter()
        self.assertEqual(run.wait_exit(), 0)
        self.assertNotIn("Starting Install", self.daily_log())


class TwoInstallers(e2e.InstallerTestCase):
    def snapshot(self):
        """Every path in the map folder with its size and modification time."""
        found = {}
        for folder, _, files in os.walk(self.map):
            for name in [""] + files:
                path = os.path.join(folder, name)
                info = os.stat(path)
                found[path] = (info.st_size, info.st_mtime_ns)
        return found

    def test_the_second_says_another_install_is_running_and_exits_to_try_again_later_changing_nothing(self):
        self.start_blob_service(e2e.sample_archive())
        env, calls = fake_tasklist(self, runs=1)
        first = self.run_installer(env=env)
        first.wait_for("Press enter to continue: ", timeout=60)
        before = self.snapshot()

        # Wide enough that the probe's console never breaks the message (it names the lock).
        second = self.run_installer(terminal=False, probe=True, columns=400)
        second.close_input()
        # Windows Installer's "another install is running", which deployment tools retry
        # later; sysexits' temporary failure elsewhere.
        self.assertEqual(self.exit_status(second, timeout=60), 1618 if e2e.WINE_RUN else 75)
        lock = os.path.join(self.map, "LOGS.lock")
        if e2e.WINE_RUN:
            lock = e2e.windows_path(lock)
        self.assertIn("Another install is running on this computer (it holds " + lock + ")", second.stderr_text())
        self.assertEqual(self.snapshot(), before)

        first.interrupt()
        first.press_enter()
        self.assertEqual(first.wait_exit(), 0)
        # The lock went with the process: the next installer takes it, and is held at the
        # gate once more.
        open(calls, "w").close()
        third = self.run_installer(env=env)
        third.wait_for("Press enter to continue: ", timeout=60)
        third.interrupt()
        third.press_enter()
        self.assertEqual(third.wait_exit(), 0)


@unittest.skipIf(e2e.WINE_RUN, "the other account is a Linux one, made with setpriv")
class ReadableLockFile(e2e.InstallerTestCase):
    OTHER_ACCOUNT = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]

    def as_other_account(self, *command):
        return subprocess.run(self.OTHER_ACCOUNT + list(command), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def test_another_account_that_holds_a_readable_lock_file_does_not_stop_the_install(self):
        if os.geteuid() != 0 or not shutil.which("setpriv") or not shutil.which("flock"):
            self.skipTest("another account takes root, setpriv and flock")
        lock = os.path.join(self.map, "LOGS.lock")
        open(lock, "w").close()
        os.chmod(lock, 0o644)  # as an earlier version left it
        if self.as_other_account("test", "-r", lock).returncode != 0:
            self.skipTest("the other account cannot reach the map folder here: " + self.map)
        # flock needs only a read-only descriptor: the other account takes the lock first.
        # In a group of its own, ended whole: flock forks the holder, and a holder that
        # outlived the test would keep the test runner's output pipe open for its 600 s.
        holder = subprocess.Popen(self.OTHER_ACCOUNT + ["flock", "--exclusive", "--nonblock", lock, "sh", "-c",
                                                        "echo held; exec sleep 600"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(os.killpg, holder.pid, signal.SIGKILL)
        self.assertEqual(holder.stdout.readline(), b"held\n")

        self.start_blob_service(e2e.sample_archive())
        self.start_status_endpoint()
        self.finish(self.run_installer(), complete=True)
        self.assertEqual(stat.S_IMODE(os.stat(lock).st_mode), 0o600)
        self.assertNotEqual(self.as_other_account("test", "-r", lock).returncode, 0)


@unittest.skipIf(e2e.WINE_RUN, "under Wine the closed descriptors are taken by Wine's own connection to its server, "
                                "which the console writes then break (\"Protocol error ... partial recvmsg\")")
class ClosedStandardStreams(e2e.InstallerTestCase):
    def test_started_with_input_and_output_closed_it_installs_and_ends_at_the_stop_signal(self):
        # Closed descriptors must not be taken by files the installer opens: "Press enter"
        # would read the signal pipe, and console writes would land in it as stop signals.
        self.start_blob_service(e2e.sample_archive())
        self.start_status_endpoint()
        command, env = self.installer_command(fake_tasklist(self, runs=1)[0])
        process = subprocess.Popen(["sh", "-c", 'exec "$@" <&- >&-', "sh", *command], cwd=self.work,
                                   env={**os.environ, **env}, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        log = self.wait_for_log("Install Complete", timeout=300)
        self.assertEqual(log.count("Error: EXE still open: "), 1, "the end of input lets the gate check again")
        self.assertIsNone(process.poll(), "the installer waits for the stop signal")
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(timeout=30), 0)
