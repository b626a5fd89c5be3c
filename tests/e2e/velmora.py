#!/usr/bin/env python3
"""What the end-to-end checks, the soak and the screenshots know of Velmora's
files, in one place: the settings record, test bitmaps, Windows paths, the
application title and the main window's control captions.

  velmora.py winpath PATH                          prints PATH as Wine sees it (Z:\\...)
  velmora.py bmp FILE WIDTH HEIGHT B G R           writes a 24-bit bitmap of one colour
  velmora.py settings FILE IMAGEDIR SELECTEDFILE RANDOM [ENCODING]
                                                   writes the 2049-byte settings record
  velmora.py read FILE [ENCODING]                  prints the record's ImageDir, SelectedFile
                                                   and RandomAtStart, one a line
  velmora.py title                                 prints the application title
  velmora.py caption CONTROL                       prints a main-window control's caption
  velmora.py items MENU                            prints the names of a popup menu's items in
                                                   their order, one a line

The texts are ANSI: cp1252 unless ENCODING says otherwise. A text that does
not fit its field is an error, and nothing is written.
"""
import os
import re
import struct
import sys

SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# The settings record (core/SettingsRecord.h): ImageDir, SelectedFile, RandomAtStart.
FIELD = 1024
IMAGE_DIR = 0
SELECTED_FILE = FIELD
RANDOM_AT_START = 2 * FIELD
RECORD = 2 * FIELD + 1
SETTINGS_FILE_NAME = "Velmora.cfg"


class Error(Exception):
    pass


def winpath(path):
    """A Linux path as the Windows programs of the session see it."""
    return "Z:" + path.replace("/", "\\")


def put_field(record, offset, text):
    """Writes TEXT (bytes) and one NUL at a field's start; the rest stays."""
    if len(text) >= FIELD:
        raise Error("%d bytes do not fit a %d-byte field with its NUL" % (len(text), FIELD))
    record[offset:offset + len(text) + 1] = text + b"\0"


def field_text(record, offset):
    """A field's text: up to its first NUL, or all of it when it has none."""
    field = bytes(record[offset:offset + FIELD])
    end = field.find(b"\0")
    return field if end < 0 else field[:end]


def settings_record(image_dir, selected_file, random_at_start):
    """The record as the program saves it; the texts are bytes."""
    record = bytearray(RECORD)
    put_field(record, IMAGE_DIR, image_dir)
    put_field(record, SELECTED_FILE, selected_file)
    record[RANDOM_AT_START] = random_at_start
    return record


def read_settings(data):
    """(ImageDir, SelectedFile, RandomAtStart) of a file's bytes, read as the
    program reads them: a short file fills only the record's beginning."""
    record = bytearray(RECORD)
    record[0:min(len(data), RECORD)] = data[:RECORD]
    return field_text(record, IMAGE_DIR), field_text(record, SELECTED_FILE), record[RANDOM_AT_START]


def bitmap_header(width, height):
    """The file and info headers of a 24-bit bottom-up bitmap."""
    size = ((width * 3 + 3) & ~3) * height
    header = struct.pack("<2sIHHI", b"BM", 54 + size, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, size, 2835, 2835, 0, 0)
    return header + info


def bitmap_rows(width, height, rows):
    """Each row's B, G, R bytes (from the bottom up) with its padding."""
    pad = b"\0" * (((width * 3 + 3) & ~3) - width * 3)
    count = 0
    for row in rows:
        if len(row) != width * 3 or count == height:
            raise Error("the pixels do not make a %d x %d bitmap" % (width, height))
        count += 1
        yield bytes(row) + pad
    if count != height:
        raise Error("%d rows for a %d x %d bitmap" % (count, width, height))


def bitmap(width, height, rows):
    """A 24-bit bottom-up bitmap; ROWS gives each row's B, G, R bytes from the bottom."""
    return bitmap_header(width, height) + b"".join(bitmap_rows(width, height, rows))


def write_bitmap(path, width, height, rows):
    """Writes a bitmap row by row, for pictures too large to hold; the file
    appears under its name only once it is whole."""
    part = path + ".part"
    try:
        with open(part, "wb") as f:
            f.write(bitmap_header(width, height))
            for row in bitmap_rows(width, height, rows):
                f.write(row)
        os.replace(part, path)
    finally:
        if os.path.exists(part):
            os.remove(part)


def solid_bitmap(width, height, bgr):
    return bitmap(width, height, [bytes(bgr) * width] * height)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def application_title():
    """The title the program gives itself (app/AppTitle.h)."""
    with open(os.path.join(SOURCE_DIR, "app", "AppTitle.h"), encoding="utf-8") as f:
        found = re.search(r'kApplicationTitle\s*=\s*"([^"\\]*)"', f.read())
    if not found:
        raise Error("app/AppTitle.h names no kApplicationTitle")
    return found.group(1)


def main_form():
    """The main window's description (app/Form_Main.form)."""
    with open(os.path.join(SOURCE_DIR, "app", "Form_Main.form"), encoding="utf-8") as f:
        return f.read()


def control_caption(name):
    """A control's caption in the main window's description."""
    form = main_form()
    found = re.search(r"^\s*object %s: \w+\n(?:(?!\s*(?:object|end)\b).*\n)*?\s*Caption = '((?:[^']|'')*)'$"
                      % re.escape(name), form, re.M)
    if not found:
        raise Error("the main window has no control %s with a caption" % name)
    return found.group(1).replace("''", "'")


def menu_items(name):
    """The names of a popup menu's items in the main window's description, in
    the order the menu shows them."""
    items = []
    depth = None  # inside the menu: how many objects deep
    for line in main_form().splitlines():
        words = line.split()
        if depth is None:
            if words[:2] == ["object", name + ":"]:
                depth = 0
        elif words[:1] == ["object"]:
            depth += 1
            if depth == 1 and words[2:] == ["TMenuItem"]:
                items.append(words[1].rstrip(":"))
        elif words == ["end"]:
            if depth == 0:
                break
            depth -= 1
    if not items:
        raise Error("the main window has no popup menu %s with items" % name)
    return items


def main(argv):
    command, args = (argv[0], argv[1:]) if argv else ("", [])
    if command == "winpath" and len(args) == 1:
        print(winpath(args[0]))
    elif command == "bmp" and len(args) == 6:
        width, height, b, g, r = map(int, args[1:])
        write(args[0], solid_bitmap(width, height, (b, g, r)))
    elif command == "settings" and len(args) in (4, 5):
        encoding = args[4] if len(args) == 5 else "cp1252"
        record = settings_record(args[1].encode(encoding), args[2].encode(encoding), int(args[3]))
        write(args[0], record)
    elif command == "read" and len(args) in (1, 2):
        encoding = args[1] if len(args) == 2 else "cp1252"
        with open(args[0], "rb") as f:
            image_dir, selected_file, random_at_start = read_settings(f.read())
        print(image_dir.decode(encoding, "replace"))
        print(selected_file.decode(encoding, "replace"))
        print(random_at_start)
    elif command == "title" and not args:
        print(application_title())
    elif command == "caption" and len(args) == 1:
        print(control_caption(args[0]))
    elif command == "items" and len(args) == 1:
        print("\n".join(menu_items(args[0])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except (Error, OSError, ValueError) as error:
        sys.exit("velmora.py: %s" % error)
