"""The POSIX stand-ins for tasklist, sqlcmd and bcp, and the sample dataset generator,
driven as the installer drives them: as programs, with its argument lists."""

import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

TOOLS = os.environ.get("MAPDATA_TOOLS_DIR") or os.path.join(os.path.dirname(__file__), "..", "..", "tools")
TOOLS = os.path.abspath(TOOLS)
SERVER = "WS-042\\SQLEXPRESS"
DATASET_DB = "GISSQL_DATASET_B"
PREMISE_DB = "GISSQL_PremiseHazards"
PREMISE_TABLES = ["PREMISE_HAZARD_AREA", "PREMISE_HAZARD"]
GIS_TABLES = ["STREET_RANGE", "ADDRESS_POINT", "STREET_INTERSECTION", "STREET_CENTERLINE", "AREA_NAME",
              "COMMON_PLACE", "GIS_SETTINGS", "PLACE_NAME", "STREETTYPES"]
BIN_PATTERN = re.compile(r"(.sql|.bcp|.xml)")


def tool(name):
    return os.path.join(TOOLS, name)


class ToolCase(unittest.TestCase):
    """A temporary folder with its own database folder for the stand-ins."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="stand-ins-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.environment = dict(os.environ, MAPDATA_SQL_DATA_DIR=os.path.join(self.folder, "databases"))
        for variable in ("MAPDATA_SQL_FAIL_TABLE", "MAPDATA_SQL_FAIL_SCRIPT", "MAPDATA_SQL_BCP_DELAY"):
            self.environment.pop(variable, None)

    def run_tool(self, name, *arguments, **environment):
        return subprocess.run([tool(name), *arguments], capture_output=True, text=True, timeout=120,
                              env=dict(self.environment, **environment))

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def write(self, relative, text):
        with open(self.path(relative), "w", newline="") as file:
            file.write(text)
        return self.path(relative)

    def rows(self, database, table):
        connection = sqlite3.connect(os.path.join(self.environment["MAPDATA_SQL_DATA_DIR"], database + ".sqlite3"))
        try:
            return connection.execute(f'SELECT * FROM "{table}"').fetchall()
        finally:
            connection.close()

    def indexes(self, database):
        connection = sqlite3.connect(os.path.join(self.environment["MAPDATA_SQL_DATA_DIR"], database + ".sqlite3"))
        try:
            return {name for (name,) in connection.execute("SELECT name FROM sqlite_master WHERE type = 'index'")}
        finally:
            connection.close()


class SampleDataset(ToolCase):
    """An extracted sample archive, shared by the tests of one class."""

    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="sample-dataset-")
        cls.archive = os.path.join(cls.shared, "BDATASET_MOBILE.zip")
        subprocess.run([tool("make-sample-dataset"), "--output", cls.archive, "--size-mib", "1",
                        "--small-files", "60"], check=True, capture_output=True, timeout=120)
        with zipfile.ZipFile(cls.archive) as archive:
            archive.extractall(cls.shared)
        cls.bcp_folder = os.path.join(cls.shared, "BCP") + "/"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.shared, ignore_errors=True)

    def run_script(self, script, **environment):
        return self.run_tool("sqlcmd", "-S", SERVER, "-d", DATASET_DB, "-l", "60", "-i", self.bcp_folder + script,
                             "-v", "db=" + DATASET_DB, **environment)

    def load(self, database, table, **environment):
        return self.run_tool("bcp", f"{database}.dbo.{table}", "in", self.bcp_folder + table + ".bcp", "-l", "60",
                             "-b", "10000", "-T", "-S", SERVER, "-q", "-h", "TABLOCK", "-f",
                             self.bcp_folder + table + ".xml", **environment)

    def load_all_at_once(self):
        """The eleven loads side by side, as the database stage runs them."""
        results = {}

        def load_one(database, table):
            results[table] = self.load(database, table)

        threads = [threading.Thread(target=load_one, args=(PREMISE_DB, table)) for table in PREMISE_TABLES]
        threads += [threading.Thread(target=load_one, args=(DATASET_DB, table)) for table in GIS_TABLES]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        return results

    def data_lines(self, table):
        with open(self.bcp_folder + table + ".bcp", "rb") as data:
            return data.read().count(b"\r\n")

    def test_the_archive_holds_the_bin_files_and_a_dataset_tree(self):
        with zipfile.ZipFile(self.archive) as archive:
            names = archive.namelist()
        bins = [name for name in names if BIN_PATTERN.search(name)]
        expected = {"BCP/DROP_TRUNCATE_ALL.sql", "BCP/INDEX_ALL.sql"}
        expected |= {f"BCP/{table}{kind}" for table in PREMISE_TABLES + GIS_TABLES for kind in (".bcp", ".xml")}
        self.assertEqual(set(bins), expected)
        self.assertIn("BDATASET/", names)
        self.assertIn("BDATASET/LAYERS/", names)
        self.assertEqual(len([name for name in names if name.startswith("BDATASET/TILES/") and name.endswith(".map")]),
                         60)

    def test_the_same_options_make_the_same_archive(self):
        again = self.path("again.zip")
        subprocess.run([tool("make-sample-dataset"), "--output", again, "--size-mib", "1", "--small-files", "60"],
                       check=True, capture_output=True, timeout=120)
        with open(self.archive, "rb") as first, open(again, "rb") as second:
            self.assertEqual(first.read(), second.read())

    def test_a_full_reload_loads_every_row_and_a_second_one_replaces_them(self):
        for round_number in (1, 2):
            with self.subTest(round=round_number):
                truncate = self.run_script("DROP_TRUNCATE_ALL.sql")
                self.assertEqual((truncate.returncode, truncate.stdout), (0, ""))
                if round_number == 2:
                    self.assertEqual(self.indexes(DATASET_DB), set())
                    self.assertEqual(self.rows(DATASET_DB, "ADDRESS_POINT"), [])

                for table, result in self.load_all_at_once().items():
                    self.assertEqual(result.returncode, 0, result.stdout)
                    self.assertIn(f"\n{self.data_lines(table)} rows copied.\n", result.stdout)
                    self.assertEqual(result.stderr, "")
                for table in PREMISE_TABLES:
                    self.assertEqual(len(self.rows(PREMISE_DB, table)), self.data_lines(table))
                for table in GIS_TABLES:
                    self.assertEqual(len(self.rows(DATASET_DB, table)), self.data_lines(table))

                rebuild = self.run_script("INDEX_ALL.sql")
                self.assertEqual((rebuild.returncode, rebuild.stdout), (0, "Indexes rebuilt.\n"))
                self.assertIn("ADDRESS_POINT.IX_ADDRESS_POINT_STREET", self.indexes(DATASET_DB))
                self.assertIn("PREMISE_HAZARD.IX_PREMISE_HAZARD_AREA", self.indexes(PREMISE_DB))
        self.assertIn(("ZOOM_STEP_PERCENT", "25%"), self.rows(DATASET_DB, "GIS_SETTINGS"))

    def test_the_index_script_fails_when_the_indexes_are_still_there(self):
        self.assertEqual(self.run_script("DROP_TRUNCATE_ALL.sql").returncode, 0)
        self.load_all_at_once()
        self.assertEqual(self.run_script("INDEX_ALL.sql").returncode, 0)

        again = self.run_script("INDEX_ALL.sql")

        self.assertEqual(again.returncode, 1)
        self.assertRegex(again.stdout, r"^Msg 1913, Level 16, State 1, Server WS-042\\SQLEXPRESS, Line 1\n")
        self.assertEqual(again.stderr, "")

    def test_requested_failures(self):
        failed_load = self.load(DATASET_DB, "STREET_RANGE", MAPDATA_SQL_FAIL_TABLE="place_name, street_range")
        self.assertEqual(failed_load.returncode, 1)
        self.assertIn("STREET_RANGE", failed_load.stdout)
        self.assertEqual(self.load(DATASET_DB, "AREA_NAME", MAPDATA_SQL_FAIL_TABLE="STREET_RANGE").returncode, 0)
        failed_script = self.run_script("INDEX_ALL.sql", MAPDATA_SQL_FAIL_SCRIPT="INDEX_ALL.sql")
        self.assertEqual(failed_script.returncode, 1)
        self.assertIn("INDEX_ALL.sql", failed_script.stdout)


FORMAT = """<?xml version="1.0"?>
<BCPFORMAT xmlns="http://schemas.microsoft.com/sqlserver/2004/bulkload/format"
           xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
 <RECORD>
  <FIELD ID="1" xsi:type="CharTerm" TERMINATOR="|"/>
  <FIELD ID="2" xsi:type="CharTerm" TERMINATOR="\\r\\n"/>
 </RECORD>
 <ROW>
  <COLUMN SOURCE="1" NAME="ID" xsi:type="SQLINT"/>
  <COLUMN SOURCE="2" NAME="NAME" xsi:type="SQLVARYCHAR"/>
 </ROW>
</BCPFORMAT>
"""


class BulkCopy(ToolCase):
    def bcp(self, data_file, format_file, table="DB.dbo.T", batch="10000", **environment):
        return self.run_tool("bcp", table, "in", data_file, "-l", "60", "-b", batch, "-T", "-S", SERVER, "-q", "-h",
                             "TABLOCK", "-f", format_file, **environment)

    def test_loads_rows_in_batches_and_appends(self):
        data = self.write("T.bcp", "".join(f"{number}|name {number}\r\n" for number in range(1, 6)) + "6|\r\n")
        form = self.write("T.xml", FORMAT)

        first = self.bcp(data, form, batch="4")
        second = self.bcp(data, form)

        self.assertEqual(first.returncode, 0, first.stdout)
        self.assertIn("4 rows sent to SQL Server. Total sent: 4\n", first.stdout)
        self.assertIn("\n6 rows copied.\n", first.stdout)
        self.assertEqual(second.returncode, 0, second.stdout)
        rows = self.rows("DB", "T")
        self.assertEqual(len(rows), 12)
        self.assertEqual(rows[:2], [(1, "name 1"), (2, "name 2")])
        self.assertEqual(rows[5], (6, None))

    def test_failures_are_reported_on_standard_output_and_load_nothing(self):
        good_data = self.write("good.bcp", "1|one\r\n")
        good_format = self.write("good.xml", FORMAT)
        cases = [
            ("format file is no XML", good_data, self.write("a.xml", "<BCPFORMAT><RECORD>"), "Invalid format file"),
            ("format file without ROW", good_data, self.write("b.xml", "<BCPFORMAT><RECORD/></BCPFORMAT>"),
             "Invalid format file"),
            ("column of an unknown field", good_data,
             self.write("c.xml", FORMAT.replace('SOURCE="2"', 'SOURCE="9"')), "Invalid format file"),
            ("unknown column type", good_data, self.write("d.xml", FORMAT.replace("SQLINT", "SQLBLOB")),
             "unsupported type"),
            ("format file missing", good_data, self.path("missing.xml"), "Unable to open format file"),
            ("format file is a folder", good_data, self.folder, "Invalid format file"),
            ("data file missing", self.path("missing.bcp"), good_format, "Unable to open BCP host data-file"),
            ("data file below a file", self.path("good.bcp", "x.bcp"), good_format,
             "Unable to open BCP host data-file"),
            ("number field with letters", self.write("e.bcp", "1|one\r\nx2|two\r\n"), good_format,
             "Invalid character value for the column type (row 2, column ID"),
            ("last row cut short", self.write("f.bcp", "1|one\r\n2|two"), good_format,
             "Unexpected EOF encountered in BCP data-file (row 2)"),
        ]
        for name, data, form, message in cases:
            with self.subTest(name):
                result = self.bcp(data, form)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stdout)
                self.assertIn("BCP copy in failed", result.stdout)
                self.assertEqual(result.stderr, "")
        self.assertFalse(os.path.exists(self.path("databases", "DB.sqlite3"))
                         and self.rows_or_none("DB", "T"), "a failed load left rows behind")

    def rows_or_none(self, database, table):
        try:
            return self.rows(database, table)
        except sqlite3.OperationalError:
            return None

    def test_rejects_other_argument_shapes(self):
        data = self.write("T.bcp", "1|one\r\n")
        form = self.write("T.xml", FORMAT)
        base = ["DB.dbo.T", "in", data, "-T", "-S", SERVER, "-f", form]
        cases = {
            "out instead of in": ["DB.dbo.T", "out", data, "-T", "-S", SERVER, "-f", form],
            "no format file": base[:-2],
            "no -T": ["DB.dbo.T", "in", data, "-S", SERVER, "-f", form],
            "unknown option": base + ["-x"],
            "batch size not a number": base + ["-b", "ten"],
            "option without value": base + ["-l"],
            "unknown hint": base + ["-h", "NOLOCK"],
            "table without database": ["T", "in", data, "-T", "-S", SERVER, "-f", form],
            "database name with a path": ["../x.dbo.T", "in", data, "-T", "-S", SERVER, "-f", form],
        }
        for name, arguments in cases.items():
            with self.subTest(name):
                result = self.run_tool("bcp", *arguments)
                self.assertEqual(result.returncode, 1)
                self.assertNotEqual(result.stdout, "")
        self.assertFalse(os.path.exists(self.path("x.sqlite3")))


class ScriptRuns(ToolCase):
    def sqlcmd(self, script, database="DB"):
        return self.run_tool("sqlcmd", "-S", SERVER, "-d", database, "-l", "60", "-i", script, "-v", "db=" + database)

    def make_table(self, database, table, rows):
        folder = self.environment["MAPDATA_SQL_DATA_DIR"]
        os.makedirs(folder, exist_ok=True)
        connection = sqlite3.connect(os.path.join(folder, database + ".sqlite3"))
        connection.execute(f'CREATE TABLE "{table}" (ID INTEGER, NAME TEXT)')
        connection.executemany(f'INSERT INTO "{table}" VALUES (?, ?)', rows)
        connection.commit()
        connection.close()

    def test_runs_batches_with_variables_comments_and_qualified_names(self):
        self.make_table("DB", "STREETS", [(1, "Main"), (2, "Oak")])
        self.make_table("OTHER", "PLACES", [(1, "Park")])
        script = self.write("script.sql", (
            "-- a comment with GO in it\r\n"
            "/* a block comment; TRUNCATE TABLE dbo.STREETS\r\n"
            "   spanning lines */\r\n"
            "USE [$(db)];\r\n"
            "go\r\n"
            "CREATE INDEX IX_NAME ON [$(db)].dbo.STREETS (NAME DESC, ID)\r\n"
            "IF OBJECT_ID('dbo.NOT_THERE') IS NOT NULL\r\n"
            "  TRUNCATE TABLE dbo.NOT_THERE\r\n"
            "PRINT 'it''s 100% done; really'\r\n"
            "GO\r\n"
            "TRUNCATE TABLE OTHER..PLACES; TRUNCATE TABLE [dbo].[STREETS]\r\n"
            "GO\r\n"))

        result = self.sqlcmd(script)

        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout, "Changed database context to 'DB'.\nit's 100% done; really\n")
        self.assertEqual(self.rows("DB", "STREETS"), [])
        self.assertEqual(self.rows("OTHER", "PLACES"), [])
        self.assertEqual(self.indexes("DB"), {"STREETS.IX_NAME"})

    def test_a_failing_batch_stops_but_the_next_batch_runs(self):
        self.make_table("DB", "STREETS", [(1, "Main")])
        self.make_table("DB", "PLACES", [(1, "Park")])
        script = self.write("script.sql", "PRINT 'first'\nTRUNCATE TABLE dbo.MISSING\nTRUNCATE TABLE dbo.STREETS\n"
                                          "GO\nDROP INDEX IX_NONE ON dbo.PLACES\nGO\nTRUNCATE TABLE dbo.PLACES\n")

        result = self.sqlcmd(script)

        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout,
                         "first\n"
                         "Msg 4701, Level 16, State 1, Server WS-042\\SQLEXPRESS, Line 2\n"
                         "Cannot find the object \"MISSING\" because it does not exist or you do not have "
                         "permissions.\n"
                         "Msg 3701, Level 11, State 1, Server WS-042\\SQLEXPRESS, Line 1\n"
                         "Cannot drop the index 'PLACES.IX_NONE', because it does not exist or you do not have "
                         "permission.\n")
        self.assertEqual(self.rows("DB", "STREETS"), [(1, "Main")])
        self.assertEqual(self.rows("DB", "PLACES"), [])

    def test_script_and_argument_errors(self):
        unsupported = self.write("unsupported.sql", "DELETE FROM dbo.STREETS\n")
        undefined = self.write("undefined.sql", "USE $(other)\n")
        cases = {
            "missing script": (["-S", SERVER, "-i", self.path("none.sql")], "Invalid filename"),
            "script is a folder": (["-S", SERVER, "-i", self.folder], "Invalid filename"),
            "unsupported statement": (["-S", SERVER, "-i", unsupported], "Msg 156"),
            "undefined variable": (["-S", SERVER, "-i", undefined, "-v", "db=DB"],
                                   "'other' scripting variable not defined"),
            "unknown option": (["-S", SERVER, "-i", unsupported, "-Q", "SELECT 1"], "unknown option"),
            "no script": (["-S", SERVER, "-d", "DB"], "-i"),
            "variable without value": (["-S", SERVER, "-i", unsupported, "-v", "db"], "no <name>=<value>"),
            "database name with a path": (["-S", SERVER, "-i", unsupported, "-d", "../x"], "Invalid database"),
        }
        for name, (arguments, message) in cases.items():
            with self.subTest(name):
                result = self.run_tool("sqlcmd", *arguments)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stdout)
                self.assertEqual(result.stderr, "")


class TaskList(ToolCase):
    def start(self, argv0, executable):
        process = subprocess.Popen([argv0, "60"], executable=executable)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        return process

    def tasklist(self, image):
        return self.run_tool("tasklist", "/FI", "ImageName eq " + image)

    def test_finds_processes_by_image_name_without_regard_to_case(self):
        first_name = self.start("V1Erurur.exe", shutil.which("sleep"))
        long_name = self.path("ZEZED.Client.Shell.exe")
        shutil.copy(shutil.which("sleep"), long_name)
        second_name = self.start(long_name, long_name)
        time.sleep(0.2)

        for image, process in (("v1erurur.EXE", first_name), ("ZEZED.Client.Shell.exe", second_name)):
            with self.subTest(image):
                result = self.tasklist(image)
                self.assertEqual(result.returncode, 0)
                self.assertIn("Image Name", result.stdout)
                self.assertRegex(result.stdout, rf"\n{re.escape(image)} +{process.pid} ")
                self.assertNotIn("No tasks are running", result.stdout)

    def test_reports_when_no_process_matches(self):
        self.start("sleep", shutil.which("sleep"))
        for image in ("V1Erurur.exe", "ZEZED.Client.Shell.exe", "sleep.exe", "slee"):
            with self.subTest(image):
                result = self.tasklist(image)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, "INFO: No tasks are running which match the specified criteria.\n")

    def test_rejects_other_queries(self):
        for arguments in ([], ["/FI"], ["/FI", "PID eq 1"], ["/V", "ImageName eq x.exe"],
                          ["/FI", "ImageName eq x.exe", "/NH"]):
            with self.subTest(arguments):
                self.assertEqual(self.run_tool("tasklist", *arguments).returncode, 1)


if __name__ == "__main__":
    unittest.main()
