#!/usr/bin/env python3
"""Writes pictures whose headers declare a huge raster while their data stay
tiny: the memory of decoding them is set by the header, not by the file.

Usage: header_sized.py FOLDER [--side N] [--count N] [--interlaced]

Per picture (side x side, 16384 by default), in turn:
  giantNN.gif  a screen of side x side holding one 1 x 1 frame (35 bytes)
  giantNN.bmp  RLE8: one run of 255 pixels a row for the first 4 rows, then
               the end-of-bitmap mark (about 1 KB with its colour table)
  giantNN.png  1-bit grey, all black, deflate level 9 (about 32 KB)
With --interlaced the GIF frame and the PNG (Adam7) are interlaced.
"""

import argparse
import os
import struct
import zlib


def gif(side, interlaced=False):
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", side, side, 0x80, 0, 0)  # 2-colour table
    data += bytes([0, 0, 0, 255, 255, 255])
    data += b"," + struct.pack("<HHHHB", 0, 0, 1, 1, 0x40 if interlaced else 0)
    data += bytes([2, 2, 0x4C, 0x01, 0])  # clear, index 1, end of information
    return bytes(data + b";")


def bmp(side, interlaced=False):
    palette = b"".join(bytes([i, i, 255 - i, 0]) for i in range(256))
    bits = bytearray()
    for row in range(4):
        bits += bytes([255, row + 1, 0, 0])  # a run, then end of line
    bits += bytes([0, 1])  # end of bitmap
    offset = 14 + 40 + len(palette)
    header = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 8, 1, len(bits), 2835, 2835, 256, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(bits), 0, 0, offset) + header + palette + bytes(bits)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(side, interlaced=False):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    # (width, height) of each pass, or the whole picture
    passes = [(side, side)]
    if interlaced:
        passes = [((side - x + dx - 1) // dx, (side - y + dy - 1) // dy) for x, y, dx, dy in ADAM7]
    compressor = zlib.compressobj(9)
    idat = b""
    for width, height in passes:
        if width > 0 and height > 0:
            row = b"\0" * (1 + (width + 7) // 8)
            idat += b"".join(compressor.compress(row) for _ in range(height))
    idat += compressor.flush()
    ihdr = struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 1 if interlaced else 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--side", type=int, default=16384)
    parser.add_argument("--count", type=int, default=8)
    parser.add_argument("--interlaced", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    makers = [("gif", gif), ("bmp", bmp), ("png", png)]
    for n in range(args.count):
        extension, make = makers[n % len(makers)]
        with open(os.path.join(args.folder, f"giant{n:02d}.{extension}"), "wb") as out:
            out.write(make(args.side, args.interlaced))


if __name__ == "__main__":
    main()
