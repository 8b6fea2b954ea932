"""The embedded typeface under Wine: registered for the program's process
alone, used for the window's texts, and the builds whose typeface or form
resource is missing or spoiled. Before that, that the texts it checks are
every text the program can show in the face.

Environment (set by ctest): TSU_EXE, TSU_EXE_NOFONT, TSU_EXE_NOFORM,
TSU_EXE_BADFONT, TSU_PROBE, TSU_WINE_ROOT.
"""

import re
import sys
import unittest
from pathlib import Path

import pefile

sys.path.insert(0, str(Path(__file__).resolve().parent))
import sources  # noqa: E402
from winesession import TITLE, WineSession, poll, setting  # noqa: E402

RUSSIAN_CHARSET = 204
CODE_PAGE_1251 = 1 << 2  # bit of the Cyrillic code page in the font's signature


def shown_face_controls():
    """The controls in the embedded face that the welcome screen shows."""
    return [(name, sources.bounds(props)) for name, _, props in sources.face_controls()
            if props.get("Visible", "True") != "False"]


# A text of the program: letters, digits, punctuation and spaces of the
# scripts it may use, and the line feed, up to its NUL.
TEXT = re.compile(r"[\n\x20-\x7e\xa0-\u024f\u0400-\u04ff\u2010-\u206f]+(?=\0)")
# A Russian word: three Cyrillic letters in a row, which data that is no text
# hardly ever reads as.
RUSSIAN_WORD = re.compile(r"[\u0400-\u04ff]{3}")


def data_sections(exe):
    """The executable's data but its resources, as UTF-16 code units read from
    each of the two byte alignments: a text need not start at an even address.
    (Code is left out: its bytes read as texts here and there.)"""
    pe = pefile.PE(exe, fast_load=True)
    execute = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]
    found = []
    for section in pe.sections:
        if section.Characteristics & execute or section.Name.rstrip(b"\0") == b".rsrc":
            continue
        data = section.get_data()
        for start in (0, 1):
            found.append(data[start:start + (len(data) - start) // 2 * 2].decode(
                "utf-16-le", "surrogatepass"))
    return found


def carried_texts(exe):
    """The NUL-terminated UTF-16 texts in the executable's data that hold a
    Russian word: the texts that only a face with Cyrillic letters can draw.
    (The form's texts are in its resource, as UTF-8.) A text right after a
    narrow one may come with a character of it in front."""
    return {text for units in data_sections(exe) for text in TEXT.findall(units)
            if RUSSIAN_WORD.search(text)}


def carries(exe, text):
    """Whether the executable's data hold the text as a UTF-16 string."""
    return any(text + "\0" in units for units in data_sections(exe))


def same_pixels(one, other, box):
    return one.crop(box).tobytes() == other.crop(box).tobytes()


def window_picture(session, exe):
    """The client area of the program's window, once painted; the program is
    closed again and must end with exit code 0."""
    program = session.start(exe)
    window, = session.wait_for_window(program)
    picture = session.stable_screenshot(tuple(window["client"]))
    boxes = session.boxes()
    rc = session.close_window(program)
    if boxes:
        raise AssertionError(f"{Path(exe).name} showed {boxes}")
    if rc != 0:
        raise AssertionError(f"{Path(exe).name} ended with exit code {rc}")
    return picture


class TextList(unittest.TestCase):
    """The texts checked below are every text the program can show in the
    face: the form's captions and the list of the texts set at run time, which
    the program is built from. Read from the executable, no Russian text of it
    is missing from them."""

    def test_list_is_read(self):
        runtime = sources.runtime_texts()
        self.assertNotEqual(runtime, [], "no text read from the list of run-time texts")
        self.assertNotIn("", runtime)
        self.assertGreaterEqual(len(sources.shown_in_face()) - len(runtime), 4,
                                "the form's captions in the face are not read")

    def test_program_shows_no_text_beyond_the_list(self):
        exe = setting("TSU_EXE")
        shown = sources.shown_in_face()
        spoken = [text for text in sources.spoken_only() if RUSSIAN_WORD.search(text)]
        self.assertNotEqual(spoken, [], "no word of the screen reader's object read")
        unlisted = [text for text in carried_texts(exe)
                    if not any(text.endswith(listed) for listed in shown + spoken)]
        self.assertEqual(sorted(unlisted), [],
                         "texts of the program that the typeface test does not check")
        self.assertEqual([text for text in sources.runtime_texts() if not carries(exe, text)], [],
                         "listed texts that the program does not carry")


class TypefaceInWine(unittest.TestCase):
    """One clean prefix (no "e-Ukraine" installed) for the whole class."""

    @classmethod
    def setUpClass(cls):
        cls.session = WineSession("typeface")
        _, (fonts,) = cls.session.probe("fonts")
        if fonts["listed"]:
            cls.session.close()
            raise AssertionError('the clean prefix already has a face "e-Ukraine"')

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_registration_in_own_process_maps_every_text(self):
        shown = sources.shown_in_face()
        texts = "\n".join(shown)
        (self.session.folder / "texts.txt").write_text(texts, encoding="utf-8")
        rc, (report,) = self.session.probe("register", "C:\\tsu\\texts.txt")
        self.assertEqual(rc, 0)
        self.assertEqual((report["before"], report["after"]), (False, True),
                         "the face is not listed in the registering process")
        self.assertEqual(report["error"], "")
        self.assertEqual(report["missingError"], "Resource nosuch not found")
        self.assertEqual(
            {key: report[key] for key in ("face", "family", "style", "fullName", "weight")},
            {"face": "e-Ukraine", "family": "e-Ukraine", "style": "Regular",
             "fullName": "e-Ukraine Regular", "weight": 400})
        self.assertEqual(report["charset"], RUSSIAN_CHARSET)
        self.assertTrue(report["codePages"] & CODE_PAGE_1251, "code page 1251 not declared")
        self.assertEqual(report["characters"], len(texts))
        missing = {chr(c) for c in report["missing"]}
        unmapped = [f"{text!r} (no {''.join(sorted(missing & set(text)))!r})"
                    for text in shown if missing & set(text)]
        self.assertEqual(unmapped, [], "texts the face cannot draw")

    def test_face_is_private_to_the_program(self):
        program = self.session.start(setting("TSU_EXE"))
        self.session.wait_for_window(program)
        _, (running,) = self.session.probe("fonts")
        self.assertEqual(self.session.close_window(program), 0)
        _, (after,) = self.session.probe("fonts")
        self.assertGreater(running["families"], 0)
        self.assertFalse(running["listed"], "another process sees the embedded face")
        self.assertFalse(after["listed"], "the face outlived the program")

    def test_missing_resource_shows_one_error_box_and_no_window(self):
        cases = [
            ("TSU_EXE_NOFONT", "Resource font not found."),
            ("TSU_EXE_NOFORM", "Resource TTessarine not found."),
        ]
        for variable, message in cases:
            with self.subTest(variable):
                program = self.session.start(setting(variable))
                boxes = poll(self.session.boxes, timeout=90, what="error box")
                windows = self.session.windows()
                self.assertEqual([box["message"] for box in boxes], [message])
                self.assertEqual([w["class"] for w in windows if w["pid"] == boxes[0]["pid"]],
                                 ["#32770"], "the program shows more than its error box")
                rc, _ = self.session.probe("press", TITLE)
                self.assertEqual(rc, 0)
                # Another box would keep it running.
                self.assertEqual(program.wait(), 0)

    def test_spoiled_font_resource_opens_normally(self):
        program = self.session.start(setting("TSU_EXE_BADFONT"))
        window, = self.session.wait_for_window(program)
        boxes = self.session.boxes()
        self.assertEqual(self.session.close_window(program), 0)
        self.assertEqual(boxes, [])
        left, top, right, bottom = window["client"]
        self.assertEqual((right - left, bottom - top), (1035, 615))

    def test_texts_drawn_in_the_embedded_face(self):
        """The program draws its texts as they look with "e-Ukraine" installed
        on the system, and unlike the substitute face that a build with a
        spoiled typeface resource gets."""
        embedded = window_picture(self.session, setting("TSU_EXE"))
        substitute = window_picture(self.session, setting("TSU_EXE_BADFONT"))
        with WineSession("typeface-installed", fonts=[sources.FONT]) as installed:
            _, (fonts,) = installed.probe("fonts")
            self.assertTrue(fonts["listed"], "the installed face is not listed")
            system_face = window_picture(installed, setting("TSU_EXE_BADFONT"))

        controls = shown_face_controls()
        self.assertGreaterEqual(len(controls), 4)
        # What this machine can tell apart: the face that stands in for a
        # missing "e-Ukraine" must draw the texts otherwise than "e-Ukraine".
        alike = [name for name, box in controls if same_pixels(substitute, system_face, box)]
        if alike:
            _, (fonts,) = self.session.probe("fonts")
            self.fail(f'the face that stands in for "e-Ukraine" here, {fonts["drawnAs"]!r}, draws '
                      f'{", ".join(alike)} as "e-Ukraine" does, so the embedded face cannot be '
                      f"told from it: the stand-in faces Wine looks for are missing (Debian package "
                      f"fonts-liberation)")
        for name, box in controls:
            with self.subTest(name):
                self.assertTrue(same_pixels(embedded, system_face, box),
                                "not drawn as with the face installed")
                self.assertFalse(same_pixels(embedded, substitute, box),
                                 "drawn as in the substitute face")

if __name__ == "__main__":
    unittest.main()
