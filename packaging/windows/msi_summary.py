#!/usr/bin/env python3
"""Sets an MSI's package code and its creation and last-saved times in place.

wixl writes a random package code and the clock's time into the summary information; this puts
the build's own in their place, so that one source gives one package. The values keep their
sizes, so the compound file's layout stays as wixl wrote it.
    msi_summary.py MSI PACKAGE_CODE SOURCE_DATE_EPOCH
"""

import struct
import sys

STREAM = "\x05SummaryInformation"
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
FREE_OR_END = 0xFFFFFFFA  # sector numbers from here on mark ends and special sectors
FILETIME_UNIX_EPOCH = 116444736000000000  # 1601-01-01 to 1970-01-01 in 100 ns


class CompoundFile:
    """Just enough of the compound file format to find a stream's bytes in the file."""

    def __init__(self, data):
        self.data = data
        if data[:8] != bytes.fromhex("d0cf11e0a1b11ae1"):
            sys.exit("not a compound file (an MSI is one)")
        self.sector_size = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini_size = 1 << struct.unpack_from("<H", data, 0x20)[0]
        fat_count, self.dir_start = struct.unpack_from("<II", data, 0x2C)
        (self.mini_cutoff, mini_fat_start, _, difat_start, difat_count) = struct.unpack_from(
            "<IIIII", data, 0x38)
        fat_sectors = list(struct.unpack_from("<109I", data, 0x4C))
        per_sector = self.sector_size // 4
        for _ in range(difat_count):
            entries = struct.unpack_from(f"<{per_sector}I", data, self.offset(difat_start))
            fat_sectors += entries[:-1]
            difat_start = entries[-1]
        self.fat = []
        for sector in fat_sectors[:fat_count]:
            self.fat += struct.unpack_from(f"<{per_sector}I", data, self.offset(sector))
        self.mini_fat = []
        for sector in self.chain(self.fat, mini_fat_start):
            self.mini_fat += struct.unpack_from(f"<{per_sector}I", data, self.offset(sector))

    def offset(self, sector):
        return (sector + 1) * self.sector_size

    @staticmethod
    def chain(table, start):
        sectors = []
        while start < FREE_OR_END:
            if len(sectors) > len(table):
                sys.exit("the compound file's sector chain loops")
            sectors.append(start)
            start = table[start]
        return sectors

    def entries(self):
        for sector in self.chain(self.fat, self.dir_start):
            for at in range(self.offset(sector), self.offset(sector) + self.sector_size, 128):
                name_length = struct.unpack_from("<H", self.data, at + 64)[0]
                name = self.data[at:at + max(name_length - 2, 0)].decode("utf-16-le")
                start, size = struct.unpack_from("<IQ", self.data, at + 116)
                yield name, start, size & 0xFFFFFFFF

    def stream_offsets(self, name):
        """The file offset of every byte of the stream, in order."""
        entries = list(self.entries())
        for entry_name, start, size in entries:
            if entry_name == name:
                break
        else:
            sys.exit(f"the MSI has no {name!r} stream")
        if size >= self.mini_cutoff:
            return [self.offset(s) + i for s in self.chain(self.fat, start)
                    for i in range(self.sector_size)][:size]
        _, root_start, _ = entries[0]
        mini_stream = [self.offset(s) + i for s in self.chain(self.fat, root_start)
                       for i in range(self.sector_size)]
        return [mini_stream[m * self.mini_size + i] for m in self.chain(self.mini_fat, start)
                for i in range(self.mini_size)][:size]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    path, package_code, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path, "rb") as file:
        data = bytearray(file.read())
    offsets = CompoundFile(data).stream_offsets(STREAM)
    stream = bytearray(data[at] for at in offsets)

    section = struct.unpack_from("<I", stream, 44)[0]
    count = struct.unpack_from("<I", stream, section + 4)[0]
    filetime = struct.pack("<Q", FILETIME_UNIX_EPOCH + epoch * 10_000_000)
    patched = set()
    for index in range(count):
        pid, at = struct.unpack_from("<II", stream, section + 8 + 8 * index)
        at += section
        kind = struct.unpack_from("<I", stream, at)[0]
        if pid == PID_REVNUMBER and kind == VT_LPSTR:
            length = struct.unpack_from("<I", stream, at + 4)[0]
            code = package_code.encode("ascii") + b"\0"
            if len(code) != length:
                sys.exit(f"the package code {package_code} is not of the size wixl wrote")
            stream[at + 8:at + 8 + length] = code
            patched.add(pid)
        elif pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and kind == VT_FILETIME:
            stream[at + 4:at + 12] = filetime
            patched.add(pid)
    missing = {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM} - patched
    if missing:
        sys.exit(f"the summary information lacks properties {sorted(missing)}")

    for at, byte in zip(offsets, stream):
        data[at] = byte
    with open(path, "wb") as file:
        file.write(data)


if __name__ == "__main__":
    main()
