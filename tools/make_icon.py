#!/usr/bin/env python3
"""Draws the program's icon and writes it as a Windows .ico file.

The icon is one 32 x 32 image in 16 colours (4 bits per pixel), stored the
classic way: a BITMAPINFOHEADER, the palette, the colour bitmap and the AND
mask, bottom row first. Three threads, each ending in an arrow, run into a
list whose rows carry their colours.

Usage: make_icon.py [ICO] [--png PNG] [--scale N]
Without ICO it rewrites app/icons/threadtest.ico; --png also writes a PNG
preview, scaled up N times.
"""

import argparse
import pathlib
import struct
import sys
import zlib

SIZE = 32

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# Palette index of each character in the art; "." is transparent.
INK = {
    "k": 0,  # black: the list's frame
    "r": 1,  # maroon: underside of the red thread
    "g": 2,  # green: underside of the green thread
    "b": 4,  # navy: underside of the blue thread
    "#": 8,  # grey: shadow and ruled lines
    "R": 9,  # red
    "G": 10,  # lime
    "B": 12,  # blue
    "W": 15,  # white: the list's page
}

ART = """
................................
................................
.................kkkkkkkkkkkkk..
............R....kWWWWWWWWWWWk#.
..RR........RR...kWWWWWWWWWWWk#.
.RrrR.......RRR..kWWWWWWWWWWWk#.
Rr..rR....RRRRRR.kWRRW######Wk#.
r....rR..RrrRRRr.kWrrW######Wk#.
......rRRr..RRr..kWWWWWWWWWWWk#.
.......rr...Rr...kWWWWWWWWWWWk#.
............r....kWWWWWWWWWWWk#.
.................kWWWWWWWWWWWk#.
............G....kWWWWWWWWWWWk#.
..GG........GG...kWWWWWWWWWWWk#.
.GggG.......GGG..kWWWWWWWWWWWk#.
Gg..gG....GGGGGG.kWGGW######Wk#.
g....gG..GggGGGg.kWggW######Wk#.
......gGGg..GGg..kWWWWWWWWWWWk#.
.......gg...Gg...kWWWWWWWWWWWk#.
............g....kWWWWWWWWWWWk#.
.................kWWWWWWWWWWWk#.
............B....kWWWWWWWWWWWk#.
..BB........BB...kWWWWWWWWWWWk#.
.BbbB.......BBB..kWWWWWWWWWWWk#.
Bb..bB....BBBBBB.kWBBW######Wk#.
b....bB..BbbBBBb.kWbbW######Wk#.
......bBBb..BBb..kWWWWWWWWWWWk#.
.......bb...Bb...kWWWWWWWWWWWk#.
............b....kkkkkkkkkkkkk#.
..................#############.
................................
................................
"""


def parse_art(text):
    rows = text.strip("\n").split("\n")
    if len(rows) != SIZE or any(len(row) != SIZE for row in rows):
        raise ValueError(f"the art must be {SIZE} rows of {SIZE} characters")
    # None marks a transparent pixel.
    return [[None if ch == "." else INK[ch] for ch in row] for row in rows]


def ico_bytes(pixels):
    colour_rows = []
    mask_rows = []
    for row in reversed(pixels):  # a DIB stores its bottom row first
        nibbles = [0 if p is None else p for p in row]
        colour_rows.append(bytes((hi << 4) | lo for hi, lo in zip(nibbles[0::2], nibbles[1::2])))
        bits = 0
        for p in row:
            bits = (bits << 1) | (p is None)
        mask_rows.append(bits.to_bytes(SIZE // 8, "big"))  # 4 bytes: rows already 32-bit aligned
    colour = b"".join(colour_rows)
    mask = b"".join(mask_rows)

    # The height counts the colour bitmap and the mask together.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         len(colour) + len(mask), 0, 0, len(PALETTE), 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    image = header + palette + colour + mask

    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, len(PALETTE), 0, 1, 4, len(image),
                        len(directory) + 16)
    return directory + entry + image


def png_bytes(pixels, scale):
    raw = bytearray()
    for row in pixels:
        line = bytearray()
        for p in row:
            rgba = (0, 0, 0, 0) if p is None else PALETTE[p] + (255,)
            line += bytes(rgba) * scale
        raw += (b"\x00" + line) * scale

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    side = SIZE * scale
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main(argv):
    default_ico = pathlib.Path(__file__).resolve().parent.parent / "app" / "icons" / "threadtest.ico"
    parser = argparse.ArgumentParser(description="Write the program's icon.")
    parser.add_argument("ico", nargs="?", type=pathlib.Path, default=default_ico,
                        help="the .ico file to write, replacing it if it exists "
                        "(default: app/icons/threadtest.ico, the program's own, overwritten)")
    parser.add_argument("--png", type=pathlib.Path, help="also write a PNG preview here")
    parser.add_argument("--scale", type=int, default=1, help="magnification of the preview")
    args = parser.parse_args(argv)

    pixels = parse_art(ART)
    args.ico.write_bytes(ico_bytes(pixels))
    if args.png:
        args.png.write_bytes(png_bytes(pixels, max(1, args.scale)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
