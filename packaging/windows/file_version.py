#!/usr/bin/env python3
"""Prints the file version of a Windows program's version record, as MAJOR.MINOR.PATCH.TWEAK,
and the language of its first translation, as a decimal language id: an MSI's File.Version and
File.Language for the program.

Windows Installer compares a versioned file by the binary file version of its fixed file
information, which follows the record's key VS_VERSION_INFO, aligned to four bytes. The
record's VarFileInfo holds the Translation value, pairs of a language and a code page.
    file_version.py PROGRAM.exe
"""

import struct
import sys

KEY = "VS_VERSION_INFO\0".encode("utf-16-le")
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD
TRANSLATION_KEY = "Translation\0".encode("utf-16-le")


def file_version(data):
    at = data.find(KEY)
    while at >= 0:
        fixed = (at + len(KEY) + 3) & ~3
        signature, _, most, least = struct.unpack_from("<IIII", data, fixed)
        if signature == FIXED_FILE_INFO_SIGNATURE:
            return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"
        at = data.find(KEY, at + 1)
    return None


def language(data):
    at = data.find(TRANSLATION_KEY)
    if at < 0:
        return None
    value = (at + len(TRANSLATION_KEY) + 3) & ~3
    return struct.unpack_from("<H", data, value)[0]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as file:
        data = file.read()
    version = file_version(data)
    if version is None:
        sys.exit(f"{sys.argv[1]} has no version record")
    translation = language(data)
    if translation is None:
        sys.exit(f"{sys.argv[1]}'s version record has no translation")
    print(version, translation)


if __name__ == "__main__":
    main()
