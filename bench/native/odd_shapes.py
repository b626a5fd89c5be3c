#!/usr/bin/env python3
"""Writes the bitmaps of odd shapes that the image view's bench reads: very
wide and very short, very tall and very narrow, in 24 and 1 bits, beside an
8K picture of the usual shape. With --per-pixel, the shapes and depths of
the per-pixel table (bench/native/per-pixel-bench) instead.

    odd_shapes.py [--per-pixel] FOLDER
"""
import os
import random
import struct
import sys

SHAPES = [(1000000, 1, 24), (1000000, 1, 1), (200000, 1, 24), (300000, 2, 24), (1, 1000000, 24), (7680, 4320, 24)]
PER_PIXEL_SHAPES = [(7680, 4320, 24), (1000000, 1, 24), (1, 1000000, 24), (1000000, 1, 1), (300000, 2, 24),
                    (16384, 16384, 1), (7680, 4320, 4), (7680, 4320, 8)]


def write_bmp(path, width, height, bits):
    stride = (width * bits + 31) // 32 * 4
    palette = b""
    if bits <= 8:
        palette = b"".join(bytes([random.randrange(256) for _ in range(3)]) + b"\0" for _ in range(1 << bits))
    offset = 14 + 40 + len(palette)
    with open(path, "wb") as out:
        out.write(b"BM" + struct.pack("<IHHI", offset + stride * height, 0, 0, offset))
        out.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, stride * height, 2835, 2835, 0, 0))
        out.write(palette)
        row = os.urandom(stride)
        per = max(1, (1 << 22) // stride)
        left = height
        while left > 0:
            n = min(left, per)
            out.write(row * n)
            left -= n


def main():
    random.seed(1)
    per_pixel = sys.argv[1] == "--per-pixel"
    folder = sys.argv[-1]
    os.makedirs(folder, exist_ok=True)
    for width, height, bits in PER_PIXEL_SHAPES if per_pixel else SHAPES:
        write_bmp(os.path.join(folder, f"{width}x{height}-{bits}.bmp"), width, height, bits)


if __name__ == "__main__":
    main()
