#!/usr/bin/env python3
"""Prints the file version of a Windows program's version record, as MAJOR.MINOR.PATCH.TWEAK.

Windows Installer compares a versioned file by the binary file version of its fixed file
information, which follows the record's key VS_VERSION_INFO, aligned to four bytes.
    file_version.py PROGRAM.exe
"""

import struct
import sys

KEY = "VS_VERSION_INFO\0".encode("utf-16-le")
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


def file_version(data):
    at = data.find(KEY)
    while at >= 0:
        fixed = (at + len(KEY) + 3) & ~3
        signature, _, most, least = struct.unpack_from("<IIII", data, fixed)
        if signature == FIXED_FILE_INFO_SIGNATURE:
            return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"
        at = data.find(KEY, at + 1)
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as file:
        version = file_version(file.read())
    if version is None:
        sys.exit(f"{sys.argv[1]} has no version record")
    print(version)


if __name__ == "__main__":
    main()
