"""Runs the demo install around a built installer (scripts/demo builds it first)."""
import argparse
import glob
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lab  # noqa: E402


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--demo", required=True, help="the demo folder; the only place written")
    parser.add_argument("--blob-port", type=int, required=True)
    parser.add_argument("--cdn-port", type=int,
                        help="serve the download from a CDN on this port that paces it over a few "
                             "seconds (without it the blob emulator serves it at once)")
    parser.add_argument("--account", required=True)
    parser.add_argument("--status-port", type=int, required=True)
    parser.add_argument("--key-file", required=True)
    parser.add_argument("--size-mib", type=int, default=4, help="size of the large map files")
    # Enough small files that the extraction bar, too, moves for a few seconds.
    parser.add_argument("--small-files", type=int, default=16000, help="number of small map files")
    parser.add_argument("--unattended", action="store_true",
                        help="no terminal: end the installer with SIGINT after its final message")
    return parser.parse_args()


def fresh_folder(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def run_attended(installer, cwd, env):
    print("\n--- the installer runs now; when its final message says \"you can close this window\",\n"
          "--- press Ctrl+C to close it, and this demo shows what the install did\n", flush=True)
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)  # Ctrl+C is for the installer
    try:
        return subprocess.run([installer], cwd=cwd, env=env).returncode
    finally:
        signal.signal(signal.SIGINT, previous)


def run_unattended(installer, cwd, env):
    run = lab.InstallerRun(installer, cwd, env_extra=env, terminal=False)
    run.close_input()
    run.wait_for(*lab.FINAL_MESSAGES, timeout=600)
    run.interrupt()
    status = run.wait_exit()
    print(run.text())
    return status


def summary(demo, status_endpoint):
    map_folder = os.path.join(demo, "MapData")
    print("\n=== map folder after the clean-up:", map_folder)
    for name in sorted(os.listdir(map_folder)):
        print("   ", name + ("/" if os.path.isdir(os.path.join(map_folder, name)) else ""))
    print("\n=== rows per table in the embedded database (demo/sql)")
    for path in sorted(glob.glob(os.path.join(demo, "sql", "*.sqlite3"))):
        with sqlite3.connect(path) as db:
            for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"):
                count = db.execute(f'SELECT COUNT(*) FROM "{table}"').fetchone()[0]
                print(f"    {os.path.basename(path)[:-8]}.dbo.{table}: {count}")
    print("\n=== status records received by the status endpoint")
    for record in status_endpoint.records():
        print("   ", record)
    logs = sorted(glob.glob(os.path.join(map_folder, "LOGS", "*.log")))
    lines = []
    if logs:
        with open(logs[-1], encoding="utf-8", errors="replace") as log:
            lines = log.read().splitlines()
    print("\n=== what was checked before the old dataset was deleted (from the daily log)")
    for line in lines:
        if re.match(r"\S+ \S+ (Archive (not )?verified|Local archive|Disk space|Dataset folder measured)", line):
            print("   ", line)
    print("\n=== the daily log's last lines")
    for line in lines[-12:]:
        print("   ", line)


def main():
    args = parse_arguments()
    demo = os.path.abspath(args.demo)
    for folder in ("MapData", "work", "sql", "servers"):
        fresh_folder(os.path.join(demo, folder))
    archive = os.path.join(demo, "archive", "BDATASET_MOBILE.zip")
    os.makedirs(os.path.dirname(archive), exist_ok=True)
    print(f"Generating the sample dataset archive ({archive})", flush=True)
    subprocess.run([os.path.join(lab.TOOLS, "make-sample-dataset"), "--output", archive,
                    "--size-mib", str(args.size_mib), "--small-files", str(args.small_files)], check=True)

    servers = []
    try:
        emulator = lab.BlobEmulator(args.blob_port, os.path.join(demo, "servers", "blob"), args.account)
        servers.append(emulator)
        emulator.publish(archive, "BDATASET_MOBILE.zip")
        cdn = emulator.endpoint
        if args.cdn_port:
            paced = lab.PacedCdn(args.cdn_port, f"http://127.0.0.1:{args.blob_port}")
            servers.append(paced)
            cdn = f"{paced.endpoint}/{args.account}"
        status_endpoint = lab.StatusEndpoint(args.status_port, args.key_file, os.path.join(demo, "servers"))
        servers.append(status_endpoint)
        print(f"Blob service: {emulator.endpoint}; CDN: {cdn}; status API: http://127.0.0.1:{args.status_port}")

        env = {"MAPDATA_SQL_DATA_DIR": os.path.join(demo, "sql")}
        work = os.path.join(demo, "work")
        if args.unattended:
            exit_status = run_unattended(args.installer, work, env)
        else:
            full_env = dict(os.environ, PATH=lab.TOOLS + os.pathsep + os.environ.get("PATH", ""), **env)
            exit_status = run_attended(args.installer, work, full_env)
        print(f"\nThe installer ended with exit status {exit_status}.")
        summary(demo, status_endpoint)
    finally:
        for server in reversed(servers):
            server.stop()
    return 0 if exit_status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
