#!/usr/bin/env python3
"""Writes small bitmaps of the shapes that cost a view the most into a folder,
as seeds for the bitmap fuzz targets: wide and short, tall and narrow, 1-bit
and RLE, pictures smaller than a usual view one way and larger the other.

    fuzz/make_shape_seeds.py FOLDER [BITMAPS]

With a folder of other bitmaps (a test suite's), it also writes each of its
uncompressed files larger than 4 KB cut to its first rows, with its header
saying so: the header's kind, masks and palette at a fraction of the bytes,
which keeps the fuzzer's inputs short and its runs fast.

Each picture is written a few times with two bytes after its data, which the
reader leaves alone and fuzz_bmp_paths reads as its choices: the last byte
picks the bands, the one before it the view (wider and lower, narrower and
taller, or a small fixed one) and the path of the image view's load.
"""
import os
import struct
import sys


def bmp(width, height, bits, pixels, compression=0, palette=None, top_down=False):
    if palette is None:
        palette = [(i * 255 // max(1, (1 << bits) - 1),) * 3 for i in range(1 << bits)] if bits <= 8 else []
    colours = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    offset = 14 + 40 + len(colours)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, compression,
                       len(pixels), 2835, 2835, len(palette), 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + colours + pixels


def rows(width, height, bits, value):
    stride = (width * bits + 31) // 32 * 4
    out = bytearray()
    for y in range(height):
        row = bytearray(stride)
        for i in range((width * bits + 7) // 8):
            row[i] = value(y, i) & 0xFF
        out += row
    return bytes(out)


def rle8_runs(width, height):
    out = bytearray()
    for y in range(height):
        left, colour = width, y
        while left:
            n = min(left, 255 - (y % 3) * 40)
            out += bytes((n, colour & 0xFF))
            left -= n
            colour += 37
        out += b"\x00\x00"
    return bytes(out + b"\x00\x01")


def rle8_tall(width, height):
    # Literal rows, runs, and deltas that skip rows: left black.
    out = bytearray()
    y = 0
    while y < height:
        if y % 50 == 49:
            out += bytes((0, 2, 0, 3))  # delta: three rows up
            y += 3
            continue
        if width >= 3 and y % 2:
            out += bytes((0, width)) + bytes((y + i) & 0xFF for i in range(width)) + (b"\x00" if width % 2 else b"")
        else:
            out += bytes((width, y & 0xFF))
        out += b"\x00\x00"
        y += 1
    return bytes(out + b"\x00\x01")


def rle4_runs(width, height):
    out = bytearray()
    for y in range(height):
        left = width
        while left:
            n = min(left, 200)
            out += bytes((n, ((y + left) & 0xF) << 4 | (left & 0xF)))
            left -= n
        out += b"\x00\x00"
    return bytes(out + b"\x00\x01")


def shapes():
    yield "rgb24-1500x1", bmp(1500, 1, 24, rows(1500, 1, 24, lambda y, i: i * 7))
    yield "rgb24-1x1200", bmp(1, 1200, 24, rows(1, 1200, 24, lambda y, i: y + i * 90))
    yield "rgb24-700x2-topdown", bmp(700, 2, 24, rows(700, 2, 24, lambda y, i: i ^ y * 99), top_down=True)
    yield "pal1-4000x1", bmp(4000, 1, 1, rows(4000, 1, 1, lambda y, i: 0x5A ^ i))
    yield "pal1-1x1500", bmp(1, 1500, 1, rows(1, 1500, 1, lambda y, i: (y // 3) << 7))
    yield "pal1-400x100", bmp(400, 100, 1, rows(400, 100, 1, lambda y, i: (y * 13) ^ (i * 5)))
    yield "pal8-3x700", bmp(3, 700, 8, rows(3, 700, 8, lambda y, i: y + i))
    yield "rle8-5000x1", bmp(5000, 1, 8, rle8_runs(5000, 1), compression=1)
    yield "rle8-400x100", bmp(400, 100, 8, rle8_runs(400, 100), compression=1)
    yield "rle8-1x900", bmp(1, 900, 8, rle8_tall(1, 900), compression=1)
    yield "rle8-5x300", bmp(5, 300, 8, rle8_tall(5, 300), compression=1)
    yield "rle4-3000x2", bmp(3000, 2, 4, rle4_runs(3000, 2), compression=2)
    yield "rle4-2x700", bmp(2, 700, 4, rle4_runs(2, 700), compression=2)
    yield "rgb16-2x600", bmp(2, 600, 16, rows(2, 600, 16, lambda y, i: y * 3 + i))
    yield "rgb32-600x2", bmp(600, 2, 32, rows(600, 2, 32, lambda y, i: i * 3 + y))


# A row longer than the reader's 64 KB buffer, once: it makes every input of
# the fuzzer that long.
LONG_ROW = ("rgb24-21900x1", lambda: bmp(21900, 1, 24, rows(21900, 1, 24, lambda y, i: i % 251)))


# (view, bands): wider and lower on the portable path, narrower and taller
# on another, the small fixed view; one band per row, or a few.
CHOICES = [(6, 8), (7 | 8 | 16, 3), (4 | 32, 8 + 9 * 5)]


def cut_to_first_rows(data, most=4096):
    """The file with only as many of its stored rows as fit in most bytes, or
    None where it is not an uncompressed bitmap with a Windows info header."""
    if len(data) <= most or len(data) < 54 or data[:2] != b"BM":
        return None
    header, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    offset = struct.unpack_from("<I", data, 10)[0]
    if header < 40 or compression not in (0, 3, 6) or width <= 0 or height == 0 or bits not in (1, 2, 4, 8, 16, 24, 32):
        return None
    stride = (width * bits + 31) // 32 * 4
    rows = max(1, (most - offset) // stride) if offset < most else 1
    if rows >= abs(height) or offset + rows * stride > len(data):
        return None
    out = bytearray(data[: offset + rows * stride])
    struct.pack_into("<I", out, 2, len(out))
    struct.pack_into("<i", out, 22, rows if height > 0 else -rows)
    struct.pack_into("<I", out, 34, rows * stride)
    return bytes(out)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    if len(sys.argv) > 2:
        for root, _, names in os.walk(sys.argv[2]):
            for name in sorted(names):
                if name.endswith(".bmp"):
                    with open(os.path.join(root, name), "rb") as file:
                        cut = cut_to_first_rows(file.read())
                    if cut:
                        with open(os.path.join(folder, f"{os.path.basename(root)}-{name[:-4]}-cut.bmp"), "wb") as out:
                            out.write(cut)
    for name, data in shapes():
        for k, (view, bands) in enumerate(CHOICES):
            with open(os.path.join(folder, f"{name}-{k}.bmp"), "wb") as out:
                out.write(data + bytes((view & 0xFF, bands & 0xFF)))
    name, make = LONG_ROW
    with open(os.path.join(folder, f"{name}.bmp"), "wb") as out:
        out.write(make())


if __name__ == "__main__":
    main()
