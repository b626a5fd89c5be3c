#!/usr/bin/env python3
"""One start of the soak: its folders and settings file, and what must follow.

  soak_case.py make RUN_DIR INDEX SEED AUTOEXIT   makes RUN_DIR and prints the plan as shell lines
  soak_case.py pick RUN_DIR WALLPAPER             prints the list index of a picked wallpaper
  soak_case.py expect RUN_DIR EVENTS_FILE         writes RUN_DIR/expected.cfg (or nothing when no
                                                  file must exist) from the run's events

The program's list sorts its entries; every name here is lower-case ASCII
letters and digits, so that any sort gives the same order. RUN_DIR/model.json
keeps what `expect` needs: the first bytes of the settings file, the list's
folder and entries after start-up, and the random switch's state.
"""
import json
import os
import random
import shlex
import sys

from velmora import (FIELD, IMAGE_DIR, RANDOM_AT_START, RECORD, SELECTED_FILE, put_field, settings_record, solid_bitmap,
                     winpath, write)

CASES = [
    "valid", "valid-random", "bad-bytes", "empty", "one-byte", "short-2048", "long-2050",
    "long-100000", "dir-no-nul", "file-no-nul", "dir-is-file", "dir-deleted", "image-deleted",
    "korean", "path-limit", "field-limit", "not-bitmap", "truncated", "no-file", "random-255",
]


def bmp(width, height, rng):
    colour = bytes(rng.randrange(256) for _ in range(3))
    return solid_bitmap(width, height, colour)


def make(run_dir, index, seed, autoexit):
    rng = random.Random(seed * 100003 + index)
    case = CASES[index % len(CASES)]
    start = os.path.join(run_dir, "start")
    os.makedirs(start)
    encoding = "cp1252"
    locale = ""
    pics_name = "pics"
    if case == "korean":
        pics_name, encoding, locale = "그림 폴더", "cp949", "ko_KR.UTF-8"
    if case == "path-limit":
        # Nested folders so that the selected file's full path is 259 characters,
        # the longest a plain Windows path can be.
        base = winpath(run_dir)
        room = 259 - len(base) - len("\\a01.bmp") - 1
        parts = []
        while room > 0:
            part = "d" * min(room, 60)
            parts.append(part)
            room -= len(part) + 1
        if room < 0:  # the last separator overshot: shorten the last part
            parts[-1] = parts[-1][:room]
        pics_name = os.path.join(*parts)
    pics = os.path.join(run_dir, pics_name)
    os.makedirs(pics)

    # The image folder: two to five bitmaps, sometimes one that is not one.
    names = ["a%02d.bmp" % (i + 1) for i in range(rng.randint(2, 5))]
    bad = []
    if case in ("not-bitmap", "truncated") or rng.random() < 0.3:
        bad.append("x1.bmp")
        names.append("x1.bmp")
    for name in names:
        if name in bad:
            continue
        write(os.path.join(pics, name), bmp(rng.randint(8, 40), rng.randint(8, 40), rng))
    if bad:
        if case == "truncated":
            whole = bmp(32, 32, rng)
            write(os.path.join(pics, "x1.bmp"), whole[:54 + 100])  # header whole, pixels cut
        else:
            write(os.path.join(pics, "x1.bmp"), b"this is not a bitmap\r\n" * 20)
    names.sort()

    def enc(text):
        return text.encode(encoding)

    dir_field = enc(winpath(pics))
    image_index = rng.randrange(len([n for n in names if n not in bad]))
    image_name = [n for n in names if n not in bad][image_index]
    image_field = enc(winpath(os.path.join(pics, image_name)))

    # After start-up: the list's folder and entries, its selection, the box.
    list_dir, entries, selected, start_box, random_pick = pics, names, names.index(image_name), 0, 0
    random_on = 0
    settings = bytearray(settings_record(dir_field, image_field, 0))

    def stays_in_start(box):
        nonlocal list_dir, entries, selected, start_box
        list_dir, entries, selected, start_box = start, [], -1, box

    if case == "valid":
        pass
    elif case in ("valid-random", "random-255"):
        settings[RANDOM_AT_START] = 1 if case == "valid-random" else 255
        random_on, random_pick, selected = 1, 1, None
    elif case == "bad-bytes":
        settings = bytearray(rng.randrange(256) for _ in range(RECORD))
        settings[0] = ord(rng.choice("QWXYZ"))  # a folder text that names nothing
        settings[1] = rng.randrange(1, 256)
        random_on = 1 if settings[RANDOM_AT_START] else 0
        stays_in_start(1)
    elif case == "empty":
        settings = bytearray()
        stays_in_start(0)
    elif case == "one-byte":
        settings = bytearray([ord(rng.choice("QWXYZ"))])
        stays_in_start(1)
    elif case == "short-2048":
        settings[RANDOM_AT_START] = 1
        settings = settings[:2048]  # the random byte is cut off: off
    elif case == "long-2050":
        settings += bytes([7])
    elif case == "long-100000":
        settings[RANDOM_AT_START] = 1
        settings += bytes(rng.randrange(256) for _ in range(100000 - RECORD))
        random_on, random_pick, selected = 1, 1, None
    elif case == "dir-no-nul":
        text = dir_field + b"\\" + b"n" * FIELD
        settings[IMAGE_DIR:IMAGE_DIR + FIELD] = text[:FIELD]
        stays_in_start(1)
    elif case == "file-no-nul":
        text = dir_field + b"\\" + b"n" * FIELD
        settings[SELECTED_FILE:SELECTED_FILE + FIELD] = text[:FIELD]
        selected, start_box = -1, 1
    elif case == "dir-is-file":
        write(os.path.join(start, "pics"), b"a file where the folder was\r\n")
        folder = enc(winpath(os.path.join(start, "pics")))
        settings = settings_record(folder, folder + b"\\a01.bmp", 0)
        stays_in_start(1)
    elif case == "dir-deleted":
        gone = os.path.join(run_dir, "gone")
        os.makedirs(gone)
        os.rmdir(gone)
        settings = settings_record(enc(winpath(gone)), enc(winpath(os.path.join(gone, "a01.bmp"))), 0)
        stays_in_start(1)
    elif case == "image-deleted":
        settings = settings_record(dir_field, enc(winpath(os.path.join(pics, "gone.bmp"))), 0)
        selected, start_box = -1, 1
    elif case in ("korean", "path-limit"):
        pass
    elif case == "field-limit":
        longest = (dir_field + b"\\" + b"f" * FIELD)[:FIELD - 1]
        settings = settings_record(longest, longest, 0)
        stays_in_start(1)
    elif case in ("not-bitmap", "truncated"):
        settings = settings_record(dir_field, enc(winpath(os.path.join(pics, "x1.bmp"))), 0)
        selected, start_box = names.index("x1.bmp"), 1
    elif case == "no-file":
        settings = None
        for i in range(rng.randint(0, 2)):
            write(os.path.join(start, "s%d.bmp" % i), bmp(16, 16, rng))
        list_dir, entries, selected = start, sorted("s%d.bmp" % i for i in range(len(os.listdir(start)))), -1
        random_on = 1
    if settings is not None:
        write(os.path.join(start, "Velmora.cfg"), settings)

    # The route out: mostly the menu and the end of the session, a few by the timer.
    routes = ["menu", "session"]
    route = routes[index % 2]
    if autoexit and index % 25 == 7:
        route = "autoexit"

    # The steps: keys, sometimes an Apply, and sometimes a toggle of the random
    # switch at the end (a click there takes the keyboard focus from the list).
    # With nothing selected the first key is Home: the list box's first key
    # then selects the first entry whatever it is (End included, under Wine).
    # After a random pick the selection is known only at run time: Home or End.
    steps = []
    for k in range(rng.randint(1, 5)):
        if k == 0 and selected == -1:
            steps.append("Home")
        elif k == 0 and selected is None:
            steps.append(rng.choice(["Home", "End"]))
        else:
            steps.append(rng.choice(["Down", "Down", "Up", "Home", "End"]))
        if rng.random() < 0.25:
            steps.append("apply")
    if rng.random() < 0.4 and "apply" not in steps:
        steps.append("apply")
    if rng.random() < 0.2:
        steps.append("toggle")

    model = {
        "case": case,
        "initial": None if settings is None else settings[:RECORD].hex(),
        "list_dir": winpath(list_dir).encode(encoding).hex(),
        "entries": entries,
        "random_on": random_on,
        "encoding": encoding,
    }
    with open(os.path.join(run_dir, "model.json"), "w") as f:
        json.dump(model, f)
    bad_entries = [i for i, n in enumerate(entries) if n in bad]
    plan = {
        "CASE": case,
        "START_DIR": start,
        "START_BOX": start_box,
        # A bad bitmap gets the reader's message; a bad path the system's reason.
        "START_BOX_TEXT": "Bitmap image is not valid." if case in ("not-bitmap", "truncated") else "?*",
        "RANDOM_PICK": random_pick,
        "SELECTED": -2 if selected is None else selected,  # -2: known only after the pick
        "COUNT": len(entries),
        "BAD": " ".join(map(str, bad_entries)),
        "ROUTE": route,
        "STEPS": " ".join(steps),
        "RUN_LOCALE": locale,
    }
    for key, value in plan.items():
        print("%s=%s" % (key, shlex.quote(str(value))))


def pick(run_dir, wallpaper):
    model = json.load(open(os.path.join(run_dir, "model.json")))
    folder = bytes.fromhex(model["list_dir"]).decode(model["encoding"])
    for i, name in enumerate(model["entries"]):
        if wallpaper.lower() == (folder + "\\" + name).lower():
            print(i)
            return
    sys.exit("the wallpaper %r is none of the folder's entries" % wallpaper)


def expect(run_dir, events_file):
    """Replays the run's saves on the record that the start read."""
    model = json.load(open(os.path.join(run_dir, "model.json")))
    target = os.path.join(run_dir, "expected.cfg")
    if os.path.exists(target):
        os.remove(target)
    initial = model["initial"]
    data = bytearray(RECORD)
    if initial is not None:
        raw = bytes.fromhex(initial)
        data[0:len(raw)] = raw
    checked = bool(model["random_on"])
    folder = bytes.fromhex(model["list_dir"])
    saved = False
    for line in open(events_file):
        event = line.split()
        if not event:
            continue
        if event[0] == "apply":
            index = int(event[1])
            name = b"" if index < 0 else model["entries"][index].encode(model["encoding"])
            image = folder + b"\\" + name if name else b""
            put_field(data, IMAGE_DIR, folder)
            put_field(data, SELECTED_FILE, image)
            data[RANDOM_AT_START] = 1 if checked else 0
            saved = True
        elif event[0] == "toggle":
            checked = not checked
            data[RANDOM_AT_START] = 1 if checked else 0
            saved = True
    if saved:
        write(target, data)
    elif initial is not None:
        # Unchanged: the file as it was made, whatever its length.
        pass
    print("saved" if saved else "unchanged")


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "make":
        make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == "1")
    elif command == "pick":
        pick(sys.argv[2], sys.argv[3])
    elif command == "expect":
        expect(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
