#!/usr/bin/env python3
"""Writes an archive of COUNT empty stored files, each with a local record of its own,
for measuring what a large central directory costs to list.

    make-many-entries.py COUNT OUTPUT
"""
import struct
import sys


def main():
    count, output = int(sys.argv[1]), sys.argv[2]
    directory = bytearray()
    offset = 0
    with open(output, "wb") as archive:
        for number in range(count):
            name = f"BDATASET/TILES/L{number % 8:02d}/T{number:07d}.map".encode()
            local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x5821, 0, 0, 0, len(name), 0) + name
            archive.write(local)
            directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x0314, 20, 0, 0, 0, 0x5821, 0, 0, 0,
                                     len(name), 0, 0, 0, 0, 0o100644 << 16, offset) + name
            offset += len(local)
        archive.write(directory)
        end = offset + len(directory)
        archive.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(directory), offset))
        archive.write(struct.pack("<IIQI", 0x07064B50, 0, end, 1))
        archive.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))


if __name__ == "__main__":
    main()
