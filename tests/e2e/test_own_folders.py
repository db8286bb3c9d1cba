"""Another local account that may write in the map folder, as on a workstation whose map
folder every user may change: it races the installer for the archive in TEMP and plants
links at TEMP and LOGS while the application gate holds the install. The installer runs as
the superuser; the other account is "nobody", reached with setpriv."""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import e2e
from test_startup import fake_tasklist

AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]

# Takes TEMP and LOGS before the installer runs (when nothing is there), then, until told
# to stop, renames a copy of its own archive over the downloaded archive and its partial
# file whenever it can, as fast as it can. It counts what it tried and did in a TEMP that
# is not its own: the installer's.
SWAPPER = r"""
import json, os, shutil, sys
map_folder, own_archive, name, stop, report = sys.argv[1:6]
temp = os.path.join(map_folder, "TEMP")
for folder in (temp, os.path.join(map_folder, "LOGS")):
    os.mkdir(folder)
    os.chmod(folder, 0o777)
copy = os.path.join(map_folder, "swap-" + name)
tries = swaps = 0
while not os.path.exists(stop):
    for victim in (os.path.join(temp, name), os.path.join(temp, name + ".tmp")):
        try:
            if not os.path.exists(copy):
                shutil.copyfile(own_archive, copy)
            theirs = os.stat(temp).st_uid != os.getuid()
            tries += theirs
            os.rename(copy, victim)
            swaps += theirs
        except OSError:
            pass
with open(report, "w") as out:
    json.dump({"tries": tries, "swaps": swaps}, out)
"""


def as_nobody_available(folder):
    """Why another account cannot act here, or None when it can."""
    if os.name != "posix" or os.geteuid() != 0:
        return "a second account takes the superuser (setpriv --reuid=nobody)"
    if shutil.which("setpriv") is None:
        return "setpriv is not installed"
    reach = subprocess.run(AS_NOBODY + ["test", "-x", folder], stdin=subprocess.DEVNULL)
    if reach.returncode != 0:
        return f"the account nobody cannot reach {folder}"
    return None


@unittest.skipIf(e2e.WINE_RUN, "Wine runs every program as the one Unix user: it has no second account")
class AnotherAccountInTheMapFolder(e2e.InstallerTestCase):
    def setUp(self):
        super().setUp()
        why = as_nobody_available(self.map)
        if why:
            self.skipTest(why)
        os.chmod(self.map, 0o777)
        self.theirs = tempfile.mkdtemp(prefix="e2e-nobody-")
        self.addCleanup(shutil.rmtree, self.theirs, True)
        os.chmod(self.theirs, 0o777)

    def as_nobody(self, *command, **options):
        return subprocess.Popen(AS_NOBODY + list(command), stdin=subprocess.DEVNULL, **options)

    def test_an_archive_swapped_in_temp_after_its_download_never_reaches_the_dataset_folder(self):
        genuine = e2e.sample_archive()
        forged = e2e.archive_with_extra_entries(genuine, os.path.join(self.theirs, "forged.zip"),
                                                [("BDATASET/forged.txt", b"the other account's")])
        os.chmod(forged, 0o644)
        self.start_blob_service(genuine)
        self.start_status_endpoint()
        stop = os.path.join(self.theirs, "stop")
        report = os.path.join(self.theirs, "report.json")
        swapper = self.as_nobody(sys.executable, "-c", SWAPPER, self.map, forged, self.archive_name, stop, report)
        self.addCleanup(lambda: swapper.poll() is None and swapper.kill())
        deadline = time.monotonic() + 30
        while not os.path.isdir(os.path.join(self.map, "LOGS")) and time.monotonic() < deadline:
            time.sleep(0.01)

        run = self.run_installer()
        self.finish(run, complete=True)
        open(stop, "w").close()
        self.assertEqual(swapper.wait(timeout=60), 0)

        self.assertFalse(os.path.exists(os.path.join(self.map, "BDATASET", "forged.txt")))
        with open(report) as result:
            raced = json.load(result)
        self.assertGreater(raced["tries"], 0, "the other account never raced the installer's TEMP")
        self.assertEqual(raced["swaps"], 0, "the other account got its archive into the installer's TEMP")
        log = self.daily_log()
        for name in ("TEMP", "LOGS"):
            self.assertIn("Own folder moved aside: " + os.path.join(self.map, name) + " belongs to another account "
                          "(nobody); it is now " + os.path.join(self.map, name + ".moved-aside-"), log)
        self.assertEqual(os.stat(os.path.join(self.map, "LOGS")).st_uid, 0)

    def test_links_planted_at_temp_and_logs_during_the_gate_receive_nothing(self):
        self.start_blob_service(e2e.sample_archive())
        self.start_status_endpoint()
        env, _ = fake_tasklist(self, runs=1)
        run = self.run_installer(env=env)
        run.wait_for("Press enter to continue: ", timeout=60)

        # Folders of the superuser's that the other account cannot write in itself.
        targets = {name: tempfile.mkdtemp(prefix=f"e2e-{name}-target-") for name in ("TEMP", "LOGS")}
        for folder in targets.values():
            self.addCleanup(shutil.rmtree, folder, True)
            os.chmod(folder, 0o755)
        plant = "; ".join(f"os.rename({os.path.join(self.map, name)!r}, {os.path.join(self.map, name + '.old')!r}); "
                          f"os.symlink({target!r}, {os.path.join(self.map, name)!r})"
                          for name, target in targets.items())
        planter = self.as_nobody(sys.executable, "-c", "import os; " + plant)
        self.assertEqual(planter.wait(timeout=60), 0)

        run.press_enter()
        self.finish(run, complete=True)
        for name, folder in targets.items():
            self.assertEqual(os.listdir(folder), [], f"written through the link at {name}")
        [log] = glob.glob(os.path.join(self.map, "LOGS.old", "*.log"))
        with open(log, encoding="utf-8", errors="replace") as daily:
            text = daily.read()
        self.assert_in_order(text, ["Download finished", "Unzip Complete", "Install Complete"])
