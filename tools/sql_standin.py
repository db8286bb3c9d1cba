"""What the sqlcmd and bcp stand-ins share: where their databases live, how names of
databases and tables are read, and how a failure is reported.

Each database is one SQLite file, <name>.sqlite3, in the folder named by the environment
variable MAPDATA_SQL_DATA_DIR (by default $XDG_DATA_HOME/mapdata-sql, or
~/.local/share/mapdata-sql). A database exists as soon as a tool names it, as on a server
where the administrator has created every database the installer uses.
"""

import os
import re
import sqlite3
import sys

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
# [db].dbo.[table], db.dbo.table, db..table, dbo.table or table, with or without brackets.
OBJECT_NAME = re.compile(
    r"^(?:(?P<database>\[?\w+\]?)\.(?P<schema1>\[?\w*\]?)\.|(?P<schema2>\[?\w+\]?)\.)?(?P<table>\[?\w+\]?)$")


class UsageError(Exception):
    """Arguments of a shape the tool does not take."""


class ToolError(Exception):
    """A failure the tool reports on standard output before it exits with status 1."""


def unbracket(name):
    return name[1:-1] if name.startswith("[") and name.endswith("]") else name


def checked_identifier(name, what):
    name = unbracket(name)
    if not IDENTIFIER.match(name):
        raise ToolError(f"Invalid {what} name '{name}'.")
    return name


def split_object_name(text, default_database):
    """(database, table) of a one-, two- or three-part object name in schema dbo."""
    match = OBJECT_NAME.match(text.strip())
    if not match:
        raise ToolError(f"Invalid object name '{text}'.")
    schema = unbracket(match.group("schema1") or match.group("schema2") or "dbo") or "dbo"
    if schema.lower() != "dbo":
        raise ToolError(f"Invalid object name '{text}': only the dbo schema exists here.")
    database = match.group("database")
    database = checked_identifier(database, "database") if database else default_database
    return database, checked_identifier(match.group("table"), "table")


def data_folder():
    folder = os.environ.get("MAPDATA_SQL_DATA_DIR")
    if not folder:
        base = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
        folder = os.path.join(base, "mapdata-sql")
    return folder


def connect(database, timeout_seconds):
    """An autocommit connection to the database file, created on first use."""
    database = checked_identifier(database, "database")
    folder = data_folder()
    try:
        os.makedirs(folder, exist_ok=True)
        connection = sqlite3.connect(os.path.join(folder, database + ".sqlite3"), timeout=timeout_seconds,
                                     isolation_level=None)
        # Concurrent loads of other tables wait for each other's writes, never fail on them.
        connection.execute("PRAGMA journal_mode=WAL")
    except (OSError, sqlite3.Error) as error:
        raise ToolError(f"Cannot open database \"{database}\": {error}") from error
    return connection


def table_exists(connection, table):
    row = connection.execute("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                             (table,)).fetchone()
    return row is not None


def quoted(identifier):
    return '"' + identifier.replace('"', '""') + '"'


def positive_integer(text, option):
    if not re.fullmatch(r"[0-9]+", text or "") or int(text) <= 0:
        raise UsageError(f"The value '{text}' of option {option} is not a positive number.")
    return int(text)


def fail(message):
    """Reports on standard output, where the real tools write their errors too."""
    sys.stdout.write(message.rstrip("\n") + "\n")
    sys.stdout.flush()
    sys.exit(1)


def listed_in_environment(variable, name):
    """True when the comma-separated list in `variable` holds `name` (any case)."""
    listed = os.environ.get(variable, "")
    return name.upper() in {item.strip().upper() for item in listed.split(",") if item.strip()}
