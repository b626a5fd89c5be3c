#!/usr/bin/env python3
"""Draws Velmora's icon: a framed landscape (sky, sun, two hills), 32 x 32 in
the 16 standard colours, and writes it as Velmora.ico next to this script."""
import os
import struct

# The standard 16-colour palette, as (blue, green, red, 0) quads.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]  # (r, g, b) by index
BLACK, DARK_RED, DARK_GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(8, 16)

SIZE = 32


def draw():
    """Returns (pixels, opaque): rows top to bottom of palette indices and of booleans."""
    px = [[None] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if (x in (1, 30) and 3 <= y <= 28) or (y in (3, 28) and 1 <= x <= 30):
                px[y][x] = BLACK  # outer frame line
            elif 1 < x < 30 and 3 < y < 28:
                if x in (2, 29) or y in (4, 27):
                    px[y][x] = SILVER  # mat inside the frame
                else:
                    px[y][x] = CYAN if y < 14 else BLUE if y < 16 else CYAN  # sky
    # sun
    for y in range(6, 13):
        for x in range(19, 27):
            if (x - 22.5) ** 2 + (y - 9) ** 2 <= 10.5:
                px[y][x] = YELLOW
    # far hill, near hill
    for x in range(3, 29):
        far = 17 - int(5 * max(0.0, 1 - abs(x - 11) / 9.0))
        near = 22 - int(6 * max(0.0, 1 - abs(x - 21) / 10.0))
        for y in range(far, 27):
            px[y][x] = DARK_GREEN
        for y in range(near, 27):
            px[y][x] = GREEN
        for y in range(25, 27):
            px[y][x] = DARK_GREEN
    opaque = [[p is not None for p in row] for row in px]
    pixels = [[p if p is not None else BLACK for p in row] for row in px]
    return pixels, opaque


def ico_bytes():
    pixels, opaque = draw()
    xor_rows, and_rows = [], []
    for y in reversed(range(SIZE)):  # bottom-up
        row = bytearray()
        for x in range(0, SIZE, 2):
            row.append(pixels[y][x] << 4 | pixels[y][x + 1])
        xor_rows.append(bytes(row))
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (0 if opaque[y][x] else 1)
        and_rows.append(struct.pack(">I", bits))
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    image = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(image), 0, 0, 16, 0)
    body = header + palette + image
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(body), 6 + 16)
    return directory + body


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Velmora.ico")
    with open(out, "wb") as f:
        f.write(ico_bytes())
    print(out)
