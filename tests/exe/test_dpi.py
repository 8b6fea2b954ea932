"""The window at a display setting of 144 DPI: neither stretched by the system
nor scaled by the program, its texts the same pixel size as at 96 DPI.

Environment (set by ctest): TSU_EXE, TSU_PROBE, TSU_WINE_ROOT.
"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import sources  # noqa: E402
from winesession import WineSession, setting  # noqa: E402

COLOURS = {"clWhite": (255, 255, 255), "clMedGray": (160, 160, 164), "clRed": (255, 0, 0)}


def text_extent(picture, box, colour, tolerance=48):
    """Where the text lies in box: the first and last row and column of the
    pixels near its colour, and its lines (runs of such rows)."""
    crop = picture.crop(box)
    pixels = crop.load()
    rows, columns = set(), set()
    for y in range(crop.height):
        for x in range(crop.width):
            if all(abs(a - b) <= tolerance for a, b in zip(pixels[x, y], colour)):
                rows.add(y)
                columns.add(x)
    if not rows:
        return None
    lines = sum(1 for y in rows if y - 1 not in rows)
    return {"rows": (min(rows), max(rows)), "columns": (min(columns), max(columns)),
            "lines": lines}


def run_at(dpi):
    """The window's placement and its texts' extents at that DPI setting."""
    with WineSession(f"dpi{dpi}", dpi=dpi) as session:
        _, (fonts,) = session.probe("fonts")
        program = session.start(setting("TSU_EXE"))
        window, = session.wait_for_window(program)
        picture = session.stable_screenshot(tuple(window["client"]))
        rc = session.close_window(program)
    extents = {name: text_extent(picture, sources.bounds(props), COLOURS[props["Font.Color"]])
               for name, _, props in sources.face_controls()
               if props.get("Visible", "True") != "False"}
    return {"dpi": fonts["dpi"], "window": window, "extents": extents, "rc": rc}


def size(rect):
    left, top, right, bottom = rect
    return right - left, bottom - top


class HighDpi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.normal = run_at(96)
        cls.high = run_at(144)

    def test_setting_takes_effect(self):
        self.assertEqual(self.normal["dpi"], [96, 96])
        self.assertEqual(self.high["dpi"], [144, 144])

    def test_window_keeps_its_size(self):
        for run in (self.normal, self.high):
            with self.subTest(dpi=run["dpi"][0]):
                self.assertEqual(size(run["window"]["client"]), (1035, 615))
                self.assertEqual(size(run["window"]["rect"]), (1035, 615))
                self.assertEqual(run["rc"], 0)

    def test_texts_keep_their_pixel_sizes(self):
        self.assertGreaterEqual(len(self.normal["extents"]), 4)
        for name, extent in self.normal["extents"].items():
            with self.subTest(name):
                self.assertIsNotNone(extent, "no text found at 96 DPI")
                self.assertEqual(self.high["extents"][name], extent)


if __name__ == "__main__":
    unittest.main()
