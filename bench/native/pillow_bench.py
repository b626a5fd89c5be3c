#!/usr/bin/python3
"""Pillow on the image view's benchmark pictures, for comparison.

    pillow_bench.py FOLDER [REPEATS]

For each FOLDER/*.bmp prints one JSON object per line: the picture's name
(the file name without .bmp) and the median times in milliseconds, over
REPEATS runs (default 15), of

  pillow_ms      Image.open, load and resize((305, 273), BILINEAR), as asked;
                 for a paletted picture Pillow then resizes the palette
                 indices by nearest neighbour, with no colours computed;
  pillow_rgb_ms  the same with convert("RGB") before the resize, so that a
                 paletted picture gets the same work as in the image view
                 (every pixel's colour, filtered linearly).

The files are read once before timing, so that they are in the page cache.
"""
import json
import os
import statistics
import sys
import time

from PIL import Image


def median_ms(work, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main():
    folder = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".bmp"):
            continue
        path = os.path.join(folder, name)
        with open(path, "rb") as warm:
            warm.read()

        def as_asked():
            image = Image.open(path)
            image.load()
            image.resize((305, 273), Image.BILINEAR)

        def same_work():
            image = Image.open(path)
            image.load()
            image.convert("RGB").resize((305, 273), Image.BILINEAR)

        # Pillow reads RLE8 in Python: a few runs are enough for a median,
        # and for the 8K pictures too.
        runs = 3 if name.startswith("7680") else 5 if "rle" in name else repeats
        print(json.dumps({"name": name[:-4], "pillow_ms": median_ms(as_asked, runs),
                          "pillow_rgb_ms": median_ms(same_work, runs)}), flush=True)


if __name__ == "__main__":
    main()
