#!/usr/bin/env python3
"""Prints the target, working folder and icon a Windows shortcut (.lnk) names, one a line.
    shortcut_target.py FILE.lnk
"""

import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, \
    HAS_ICON_LOCATION, IS_UNICODE = (1 << bit for bit in range(8))
SHELL_LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")


def main():
    with open(sys.argv[1], "rb") as file:
        data = file.read()
    if len(data) < 0x4C or struct.unpack_from("<I", data)[0] != 0x4C or \
            data[4:20] != SHELL_LINK_CLSID:
        sys.exit(f"{sys.argv[1]} is not a shortcut")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & HAS_LINK_INFO:
        size, _, _, _, local_base_path = struct.unpack_from("<IIIII", data, at)
        start = at + local_base_path
        target = data[start:data.index(b"\0", start)].decode("mbcs" if sys.platform == "win32"
                                                              else "latin-1")
        at += size
    strings = {}
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION):
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if flags & IS_UNICODE else 1
            text = data[at + 2:at + 2 + count * width]
            strings[flag] = text.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            at += 2 + count * width
    print(f"target {target}")
    print(f"working folder {strings.get(HAS_WORKING_DIR, '')}")
    print(f"icon {strings.get(HAS_ICON_LOCATION, '')}")


if __name__ == "__main__":
    main()
