#!/usr/bin/env python3
"""Checks of velmora.py, the end-to-end checks' own tool: its record layout is
the program's, what it writes reads back, and a text that does not fit is an
error that leaves the file as it was."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

import velmora

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "velmora.py")


def run_tool(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)


class RecordLayout(unittest.TestCase):
    def test_offsets_and_size_are_the_programs(self):
        with open(os.path.join(velmora.SOURCE_DIR, "core", "SettingsRecord.h"), encoding="utf-8") as f:
            header = f.read()
        offsets = dict(re.findall(r"offsetof\(TSettingsRecord, (\w+)\) == (\d+)", header))
        size = re.search(r"sizeof\(TSettingsRecord\) == (\d+)", header).group(1)
        self.assertEqual({k: int(v) for k, v in offsets.items()},
                         {"ImageDir": velmora.IMAGE_DIR, "SelectedFile": velmora.SELECTED_FILE,
                          "RandomAtStart": velmora.RANDOM_AT_START})
        self.assertEqual(int(size), velmora.RECORD)
        self.assertIn('kSettingsFileName = "%s"' % velmora.SETTINGS_FILE_NAME, header)


class Settings(unittest.TestCase):
    def test_what_is_written_reads_back(self):
        cases = [
            ("empty", "", "", "0"),
            ("plain", "Z:\\tmp\\pics", "Z:\\tmp\\pics\\a.bmp", "1"),
            ("longest", "d" * 1023, "f" * 1023, "255"),
        ]
        for name, folder, image, random_at_start in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                path = os.path.join(work, "Velmora.cfg")
                self.assertEqual(run_tool("settings", path, folder, image, random_at_start).returncode, 0)
                self.assertEqual(os.path.getsize(path), 2049)
                read = run_tool("read", path)
                self.assertEqual(read.stdout.splitlines(), [folder, image, random_at_start])

    def test_korean_texts_in_their_code_page(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "Velmora.cfg")
            run_tool("settings", path, "Z:\\그림", "Z:\\그림\\가.bmp", "0", "cp949")
            with open(path, "rb") as f:
                data = f.read()
            self.assertEqual(velmora.read_settings(data), ("Z:\\그림".encode("cp949"), "Z:\\그림\\가.bmp".encode("cp949"), 0))

    def test_a_short_file_fills_only_the_beginning(self):
        self.assertEqual(velmora.read_settings(b"Z:\\a"), (b"Z:\\a", b"", 0))
        no_nul = b"x" * 1500
        self.assertEqual(velmora.read_settings(no_nul), (b"x" * 1024, b"x" * 476, 0))

    def test_bad_input_is_an_error_and_the_file_stays(self):
        cases = [
            ("folder too long", ["d" * 1024, "", "0"]),
            ("file too long", ["", "f" * 1024, "0"]),
            ("random not a number", ["", "", "yes"]),
            ("text not in the code page", ["Z:\\그림", "", "0"]),
        ]
        for name, args in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                path = os.path.join(work, "Velmora.cfg")
                with open(path, "wb") as f:
                    f.write(b"kept")
                result = run_tool("settings", path, *args)
                self.assertNotEqual(result.returncode, 0)
                self.assertTrue(result.stderr.startswith("velmora.py: "), result.stderr)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"kept")


class Bitmaps(unittest.TestCase):
    def test_rows_are_padded_to_four_bytes(self):
        for width, height in [(1, 1), (3, 2), (4, 3), (5, 1)]:
            with self.subTest(width=width, height=height):
                data = velmora.solid_bitmap(width, height, (1, 2, 3))
                stride = (width * 3 + 3) & ~3
                self.assertEqual(len(data), 54 + stride * height)
                self.assertEqual(int.from_bytes(data[2:6], "little"), len(data))
                self.assertEqual(data[54:54 + stride], bytes([1, 2, 3]) * width + b"\0" * (stride - width * 3))

    def test_written_row_by_row_is_the_same(self):
        rows = [bytes([y, 2 * y, 3 * y]) * 5 for y in range(7)]
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "p.bmp")
            velmora.write_bitmap(path, 5, 7, iter(rows))
            with open(path, "rb") as f:
                self.assertEqual(f.read(), velmora.bitmap(5, 7, rows))

    def test_wrong_pixels_are_an_error_and_the_file_stays(self):
        cases = [
            ("a row short", [b"\0" * 6]),
            ("a row too many", [b"\0" * 6] * 3),
            ("a row too wide", [b"\0" * 6, b"\0" * 9]),
        ]
        for name, rows in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                with self.assertRaises(velmora.Error):
                    velmora.bitmap(2, 2, rows)
                path = os.path.join(work, "p.bmp")
                with open(path, "wb") as f:
                    f.write(b"kept")
                with self.assertRaises(velmora.Error):
                    velmora.write_bitmap(path, 2, 2, iter(rows))
                self.assertEqual(os.listdir(work), ["p.bmp"])
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"kept")


class Texts(unittest.TestCase):
    def test_paths_titles_and_captions(self):
        self.assertEqual(velmora.winpath("/tmp/a b/c"), "Z:\\tmp\\a b\\c")
        self.assertTrue(velmora.application_title())
        self.assertEqual(velmora.control_caption("Btn_SelectDir"), "...")
        with self.assertRaises(velmora.Error):
            velmora.control_caption("Image_View")  # no caption of its own
        with self.assertRaises(velmora.Error):
            velmora.control_caption("Nothing")

    def test_a_menus_items_in_their_order(self):
        self.assertEqual(velmora.menu_items("Popup_Tray"), ["Popup_Open", "Popup_Close"])
        self.assertEqual(run_tool("items", "Popup_Tray").stdout, "Popup_Open\nPopup_Close\n")
        for name in ["Nothing", "TrayIcon", "Popup_Open"]:  # none, not a menu, an item itself
            with self.subTest(name), self.assertRaises(velmora.Error):
                velmora.menu_items(name)


if __name__ == "__main__":
    unittest.main()
