#!/usr/bin/env python3
"""Writes an archive of DEPTH nested folder entries (d/, d/d/, ...) with TILES small files
in the deepest folder, for measuring how the extraction's cost per entry grows with the
depth of the entries before it.

    make-deep-tree.py DEPTH TILES OUTPUT
"""
import sys
import zipfile


def main():
    depth, tiles, output = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    with zipfile.ZipFile(output, "w", zipfile.ZIP_STORED) as archive:
        folder = ""
        for _ in range(depth):
            folder += "d/"
            entry = zipfile.ZipInfo(folder)
            entry.create_system = 3
            entry.external_attr = 0o40755 << 16
            archive.writestr(entry, b"")
        for number in range(tiles):
            archive.writestr(f"{folder}t{number}", b"x")


if __name__ == "__main__":
    main()
