#!/usr/bin/python3
"""Builds resources/e-Ukraine-Regular.ttf and its licence file.

The face is DejaVu Sans (Debian package fonts-dejavu-core), cut down to the
characters the window can show and renamed: its licence lets a modified
version be distributed only under a name without "Bitstream", "Vera",
"Arev" or "Tavmjong Bah", and asks for the copyright and licence to stay.

Run: scripts/make-font.py [--out DIR]  (needs fonts-dejavu-core, python3-fonttools)
"""

import argparse
import subprocess
import sys
from pathlib import Path

from fontTools import subset
from fontTools.misc.timeTools import timestampFromString
from fontTools.ttLib import TTFont

REPO = Path(__file__).resolve().parent.parent
# The form description and the run-time texts as the tests read them.
sys.path.insert(0, str(REPO / "tests"))
from tsudrive import form, texts  # noqa: E402

FONT_NAME = "e-Ukraine-Regular.ttf"
LICENSE_NAME = "e-Ukraine-LICENSE.txt"

SOURCE_PACKAGE = "fonts-dejavu-core"
SOURCE_FILE = "DejaVuSans.ttf"
SOURCE_FAMILY = "DejaVu Sans"

FAMILY = "e-Ukraine"
STYLE = "Regular"
FULL_NAME = "e-Ukraine Regular"
POSTSCRIPT_NAME = "e-Ukraine-Regular"
REVISION = "1.000"
UNIQUE_ID = f"{REVISION};TSRN;{POSTSCRIPT_NAME}"
VENDOR_ID = "TSRN"
# A fixed build date keeps the file byte for byte the same on every run.
BUILD_DATE = "Mon Dec  1 00:00:00 2025"

# Names the original's licences reserve; none may appear in a naming record.
RESERVED_WORDS = ("Bitstream", "Vera", "Arev", "Tavmjong Bah", "DejaVu")
# Naming records that carry the font's own name (not its notices).
NAMING_RECORDS = (1, 2, 3, 4, 5, 6, 16, 17, 18, 21, 22, 25)

# ulCodePageRange1 bits: 0 Latin 1 (1252), 1 Latin 2 (1250), 2 Cyrillic (1251),
# 4 Turkish (1254), 7 Baltic (1257), 29 Macintosh character set.
CODE_PAGE_BITS = {1252: 0, 1250: 1, 1251: 2, 1254: 4, 1257: 7, "Macintosh": 29}
CODE_PAGES = sum(1 << bit for bit in CODE_PAGE_BITS.values())

# Every character the face must map, as (first, last) ranges.
COVERAGE = (
    (0x0020, 0x007E),  # Basic Latin
    (0x00A0, 0x00FF),  # Latin-1 Supplement
    (0x0100, 0x017F),  # Latin Extended-A
    (0x0400, 0x045F),  # Cyrillic
    (0x0490, 0x0491),  # Ґ ґ
    (0x2013, 0x2014),  # en and em dash
    (0x2018, 0x201E),  # curly quotation marks
    (0x2020, 0x2022),  # daggers, bullet
    (0x2026, 0x2026),  # ellipsis
    (0x2030, 0x2030),  # per mille
    (0x2039, 0x203A),  # single guillemets
    (0x2070, 0x2070),  # superscript zero (1-3 are in Latin-1)
    (0x2074, 0x2079),  # superscript four to nine
    (0x2080, 0x2089),  # subscript digits
    (0x20AC, 0x20AC),  # euro
    (0x20B4, 0x20B4),  # hryvnia
    (0x20BD, 0x20BD),  # rouble
    (0x2116, 0x2116),  # numero
    (0x2122, 0x2122),  # trade mark
    (0x2190, 0x2199),  # arrows
)

def coverage_codes():
    return {code for first, last in COVERAGE for code in range(first, last + 1)}


def window_texts():
    """Every text the window draws in this face: the captions of the form's
    controls in it and the texts the uninstall flow sets later."""
    captions = [properties["Caption"] for _, _, properties in form.controls()
                if properties.get("Font.Name") == FAMILY and "Caption" in properties]
    return captions + list(texts.read().values())


def text_codes():
    return {ord(c) for text in window_texts() for c in text if c != "\n"}


def source_path():
    listing = subprocess.run(["dpkg-query", "-L", SOURCE_PACKAGE], check=True,
                             capture_output=True, text=True).stdout.split()
    for path in listing:
        if path.endswith("/" + SOURCE_FILE):
            return Path(path)
    sys.exit(f"make-font: {SOURCE_FILE} not found in package {SOURCE_PACKAGE}")


def cut_down(font):
    options = subset.Options()
    options.hinting = True          # DejaVu's hinting keeps small GDI sizes crisp
    options.name_IDs = ["*"]        # rewritten below
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = True
    options.recalc_timestamp = False
    options.drop_tables += ["MATH", "FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(coverage_codes()))
    subsetter.subset(font)


def rename(font):
    name = font["name"]
    copyright_notice = name.getDebugName(0)
    license_text = name.getDebugName(13)
    license_url = name.getDebugName(14)
    name.names = []
    records = {
        0: copyright_notice,
        1: FAMILY,
        2: STYLE,
        3: UNIQUE_ID,
        4: FULL_NAME,
        5: f"Version {REVISION}",
        6: POSTSCRIPT_NAME,
        13: license_text,
        14: license_url,
    }
    for name_id, value in records.items():
        name.setName(value, name_id, 3, 1, 0x409)
    return copyright_notice, license_text


def set_metadata(font):
    head = font["head"]
    head.fontRevision = float(REVISION)
    head.created = head.modified = timestampFromString(BUILD_DATE)
    head.macStyle = 0
    os2 = font["OS/2"]
    os2.usWeightClass = 400
    os2.usWidthClass = 5
    os2.fsSelection = 1 << 6        # REGULAR; neither italic nor bold
    os2.achVendID = VENDOR_ID
    os2.ulCodePageRange1 = CODE_PAGES
    os2.ulCodePageRange2 = 0
    # Only the Windows and Unicode character maps; the Macintosh one would
    # map nothing the window needs.
    cmap = font["cmap"]
    cmap.tables = [t for t in cmap.tables if t.platformID in (0, 3)]


def missing_characters(font):
    """What the face does not map: (code, the window's texts that use it); a
    line break is a break, not a glyph."""
    cmap = font["cmap"].getcmap(3, 1)
    mapped = set(cmap.cmap) if cmap else set()
    shown = window_texts()
    codes = coverage_codes() | text_codes()
    return [(code, [text for text in shown if chr(code) in text])
            for code in sorted(codes - mapped)]


def write_license(path, copyright_notice, license_text, version):
    changes = f"""\
e-Ukraine Regular (resources/e-Ukraine-Regular.ttf)
====================================================

This typeface is a modified version of {SOURCE_FAMILY} {version}, one of the
DejaVu fonts (as packaged in Debian's {SOURCE_PACKAGE}), which derive from the
Bitstream Vera fonts and include glyphs from the Arev fonts. It is made by
scripts/make-font.py. The changes:

- cut down to Basic Latin, Latin-1 Supplement, Latin Extended-A, Cyrillic
  U+0400-U+045F with U+0490/U+0491, typographic punctuation, superscript and
  subscript digits, the signs of euro, hryvnia, rouble, numero and trade mark,
  and the arrows U+2190-U+2199; the other glyphs, the MATH and FFTM tables and
  the Macintosh character map are removed;
- renamed: family "{FAMILY}", style "{STYLE}", full name "{FULL_NAME}",
  PostScript name "{POSTSCRIPT_NAME}", version {REVISION}; the original's naming
  records (names, manufacturer, vendor address, typographic family) are
  removed, so that no name of the font contains "Bitstream", "Vera", "Arev",
  "Tavmjong Bah" or "DejaVu", as the licences below require of a modified
  version;
- OS/2: vendor "{VENDOR_ID}", declared code pages 1252, 1250, 1251, 1254, 1257
  and the Macintosh character set; fixed creation and modification dates.

The glyph outlines and their hinting are unchanged. The copyright notices and
the licences of the original follow, kept as they require.

Copyright notice of the original
--------------------------------

{copyright_notice.strip()}

Licence of the original
-----------------------

{license_text.strip()}
"""
    path.write_text(changes, encoding="utf-8", newline="\n")


def main():
    parser = argparse.ArgumentParser(description="Builds the embedded typeface.")
    parser.add_argument("--out", type=Path, default=REPO / "resources",
                        help="folder to write (resources/)")
    out = parser.parse_args().out.resolve()
    source = source_path()
    font = TTFont(source, recalcTimestamp=False)
    version = font["name"].getDebugName(5).replace("Version ", "")
    cut_down(font)
    copyright_notice, license_text = rename(font)
    set_metadata(font)

    missing = missing_characters(font)
    if missing:
        sys.exit("make-font: not mapped: " + "; ".join(
            f"U+{code:04X}" + "".join(f" in {text!r}" for text in used) for code, used in missing))

    out.mkdir(parents=True, exist_ok=True)
    font_path = out / FONT_NAME
    font.save(font_path, reorderTables=True)
    write_license(out / LICENSE_NAME, copyright_notice, license_text, version)
    shown = font_path.relative_to(REPO) if font_path.is_relative_to(REPO) else font_path
    print(f"make-font: {shown} {font_path.stat().st_size} bytes, "
          f"{len(font.getGlyphOrder())} glyphs")


if __name__ == "__main__":
    main()
