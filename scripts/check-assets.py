#!/usr/bin/python3
"""Checks the committed pictures, icon and typeface against what the program needs.

    check-assets.py                  checks the files under resources/
    check-assets.py --resources DIR  checks those of another folder
    check-assets.py --remake         also remakes them in a temporary folder and
                                     compares bytes (needs the generators' packages)

Prints every mismatch and exits 1 if there is any.
"""

import argparse
import math
import runpy
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path
from types import SimpleNamespace

from fontTools.ttLib import TTFont
from PIL import Image, ImageChops, ImageMath

REPO = Path(__file__).resolve().parent.parent
# The form description as the tests read it.
sys.path.insert(0, str(REPO / "tests"))
from tsudrive import form  # noqa: E402

RESOURCES = REPO / "resources"  # --resources changes it

# name: (width, height, PNG colour type: 2 RGB, 6 RGBA)
PICTURES = {
    "background.png": (1036, 617, 2),
    "logo.png": (253, 63, 6),
    "close-plate.png": (145, 41, 6),
    "illustration.png": (325, 325, 6),
    "icon.png": (128, 128, 6),
}

WINDOW = (1035, 615)
BAR_HEIGHT = 50
# The background's top-left corner on the window with the bar shown / hidden.
BAR_SHOWN_Y, BAR_HIDDEN_Y = -26, -1
TEXT_BOX = (384, 168, 810, 361)
TEXT_COLOURS = {"white": (255, 255, 255), "grey": (160, 160, 164)}
BAR_RED = (255, 0, 0)

ICON_SIZE = 128
ICON_IMAGE_BYTES = 40 + ICON_SIZE * ICON_SIZE * 4 + ICON_SIZE * ICON_SIZE // 8

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def load_font_script():
    """make-font.py's names: the expected names, code pages, coverage and texts."""
    return SimpleNamespace(**runpy.run_path(str(REPO / "scripts" / "make-font.py"),
                                            run_name="make_font"))


# ------------------------------------------------------------------ PNG

def png_chunks(data):
    chunks = []
    pos = 8
    while pos + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        chunks.append((kind.decode("latin-1"), body, zlib.crc32(kind + body) == crc))
        pos += 12 + length
    return chunks, pos == len(data)


def check_png_file(name, width, height, colour_type):
    path = RESOURCES / name
    if not check(path.is_file(), f"{name}: missing"):
        return None
    data = path.read_bytes()
    if not check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{name}: not a PNG file"):
        return None
    chunks, whole = png_chunks(data)
    check(whole, f"{name}: chunks do not end where the file ends")
    kinds = [kind for kind, _, _ in chunks]
    check(all(ok for _, _, ok in chunks), f"{name}: a chunk's CRC is wrong")
    # No metadata: no text, time, gamma or physical-size chunks.
    check(set(kinds) == {"IHDR", "IDAT", "IEND"} and kinds[0] == "IHDR" and kinds[-1] == "IEND",
          f"{name}: chunks {kinds}, want only IHDR, IDAT..., IEND")
    ihdr = struct.unpack(">IIBBBBB", chunks[0][1]) if kinds[:1] == ["IHDR"] else None
    want = (width, height, 8, colour_type, 0, 0, 0)
    if not check(ihdr == want, f"{name}: IHDR (width, height, depth, colour type, compression, "
                               f"filter, interlace) is {ihdr}, want {want}"):
        return None  # the content checks assume the right size and mode
    try:
        image = Image.open(path)
        image.load()
    except (OSError, SyntaxError) as error:
        check(False, f"{name}: cannot be decoded: {error}")
        return None
    return image


def check_overlay(name, image):
    """A picture blended over the window: see-through around, solid somewhere."""
    alpha = image.getchannel("A")
    low, high = alpha.getextrema()
    check(low == 0, f"{name}: no fully transparent pixel; it would hide the window around it")
    check(high >= 200, f"{name}: nothing nearly opaque (alpha at most {high})")


# ------------------------------------------------------------ background

def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def check_background(image):
    width, height = image.size
    client_height = WINDOW[1] - BAR_HEIGHT

    # A test tells the two placements apart by pixel: every window row must
    # show different colours with the picture at y -26 and at y -1.
    def placed(top):
        return image.crop((0, -top, WINDOW[0], -top + client_height))

    channels = ImageChops.difference(placed(BAR_SHOWN_Y), placed(BAR_HIDDEN_Y)).split()
    distance = ImageMath.eval("convert(min(r + g + b, 255), 'L')",
                              r=channels[0], g=channels[1], b=channels[2]).tobytes()
    weak_rows = [y for y in range(client_height)
                 if sum(distance[y * WINDOW[0]:(y + 1) * WINDOW[0]]) / WINDOW[0] < 4]
    check(not weak_rows, f"background.png: window rows {weak_rows[:8]}... look the same "
                         f"with the bar shown and hidden")
    share = sum(1 for d in distance if d < 3) / len(distance)
    check(share <= 0.05, f"background.png: {share:.1%} of the window's pixels differ by less "
                         f"than 3 between the two placements (at most 5%)")

    # Nothing in it may pass for the bar's red or the texts' white and grey.
    colours = [c for _, c in image.getcolors(width * height)]
    for name, colour, least in (("red", BAR_RED, 100), ("white", TEXT_COLOURS["white"], 100),
                                ("grey", TEXT_COLOURS["grey"], 40)):
        nearest = min(math.dist(c, colour) for c in colours)
        check(nearest >= least, f"background.png: a pixel lies {nearest:.0f} from "
                                f"the {name} (at least {least})")

    # The texts stay readable wherever the background lands under them.
    left, top, right, bottom = TEXT_BOX
    under_texts = [c for offset in (BAR_SHOWN_Y, BAR_HIDDEN_Y)
                   for _, c in image.crop((left, top - offset, right, bottom - offset))
                   .getcolors((right - left) * (bottom - top))]
    brightest = max(under_texts, key=luminance)
    for name, colour in TEXT_COLOURS.items():
        ratio = contrast(colour, brightest)
        check(ratio >= 4.5, f"background.png: {name} text has contrast {ratio:.1f} against "
                            f"{brightest} under the texts (at least 4.5)")


# ------------------------------------------------------------------ ICO

def check_ico(icon_png):
    path = RESOURCES / "icon.ico"
    if not check(path.is_file(), "icon.ico: missing"):
        return
    data = path.read_bytes()
    check(len(data) == 6 + 16 + ICON_IMAGE_BYTES,
          f"icon.ico: {len(data)} bytes, want {6 + 16 + ICON_IMAGE_BYTES}")
    if len(data) < 6 + 16 + 40:
        return
    check(struct.unpack("<HHH", data[:6]) == (0, 1, 1),
          "icon.ico: header is not (reserved 0, type 1 icon, 1 image)")
    entry = struct.unpack("<BBBBHHII", data[6:22])
    want = (ICON_SIZE, ICON_SIZE, 0, 0, 1, 32, ICON_IMAGE_BYTES, 22)
    check(entry == want, f"icon.ico: directory entry (width, height, colours, reserved, planes, "
                         f"bits, size, offset) is {entry}, want {want}")
    header = struct.unpack("<IiiHHIIiiII", data[22:62])
    colour_bytes = ICON_SIZE * ICON_SIZE * 4
    mask_bytes = ICON_SIZE * ICON_SIZE // 8
    want = (40, ICON_SIZE, 2 * ICON_SIZE, 1, 32, 0, colour_bytes + mask_bytes, 0, 0, 0, 0)
    check(header == want, f"icon.ico: BITMAPINFOHEADER is {header}, want {want} "
                          f"(a DIB with doubled height, BI_RGB)")
    check(data[22:30] != b"\x89PNG\r\n\x1a\n", "icon.ico: the image is a PNG, not a DIB")
    if icon_png is None or len(data) != 6 + 16 + ICON_IMAGE_BYTES:
        return
    # Colour: BGRA rows bottom-up, the same picture as icon.png.
    pixels = icon_png.load()
    colour = data[62:62 + colour_bytes]
    mask = data[62 + colour_bytes:]
    wrong_colour = wrong_mask = 0
    stride = ICON_SIZE // 8
    for row in range(ICON_SIZE):
        y = ICON_SIZE - 1 - row
        for x in range(ICON_SIZE):
            r, g, b, a = pixels[x, y]
            at = (row * ICON_SIZE + x) * 4
            want_bgra = bytes((b, g, r, a)) if a else bytes(4)
            wrong_colour += colour[at:at + 4] != want_bgra
            bit = (mask[row * stride + x // 8] >> (7 - x % 8)) & 1
            wrong_mask += bit != (a == 0)
    check(wrong_colour == 0, f"icon.ico: {wrong_colour} colour pixels differ from icon.png")
    check(wrong_mask == 0, f"icon.ico: {wrong_mask} AND-mask bits do not mark exactly the "
                           f"fully transparent pixels")
    corners_clear = all(pixels[x, y][3] == 0 for x in (0, ICON_SIZE - 1)
                        for y in (0, ICON_SIZE - 1))
    check(corners_clear, "icon.png: corners are not transparent (the tile should be rounded)")


# ----------------------------------------------------------------- font

def form_captions():
    """Every Caption of the form description, decoded from its quoted form."""
    path = RESOURCES / "TSUninstaller.form"
    if not path.is_file():
        return []
    described = form.read(path)
    objects = [(described.name, described.kind, described.properties)] + form.controls(path)
    return [properties["Caption"] for _, _, properties in objects if "Caption" in properties]


def check_font(make_font):
    path = RESOURCES / make_font.FONT_NAME
    if not check(path.is_file(), f"{make_font.FONT_NAME}: missing"):
        return None
    name_of = make_font.FONT_NAME
    data = path.read_bytes()
    check(data[:4] == b"\x00\x01\x00\x00", f"{name_of}: sfnt version is not 1.0 (TrueType)")
    font = TTFont(path)
    check("glyf" in font and "CFF " not in font, f"{name_of}: outlines are not TrueType (glyf)")

    names = font["name"]
    want = {1: make_font.FAMILY, 2: make_font.STYLE, 4: make_font.FULL_NAME,
            6: make_font.POSTSCRIPT_NAME}
    for name_id, value in want.items():
        got = names.getName(name_id, 3, 1, 0x409)
        check(got is not None and got.toUnicode() == value,
              f"{name_of}: name {name_id} is {got and got.toUnicode()!r}, want {value!r}")
    for name_id in (3, 5):
        got = names.getName(name_id, 3, 1, 0x409)
        check(got is not None and got.toUnicode().strip(), f"{name_of}: name {name_id} missing")
    for record in names.names:
        if record.nameID in make_font.NAMING_RECORDS:
            text = record.toUnicode()
            for word in make_font.RESERVED_WORDS:
                check(word.lower() not in text.lower(),
                      f"{name_of}: name {record.nameID} {text!r} keeps the reserved {word!r}")
        check(record.nameID != 7, f"{name_of}: the original's trademark record is still there")
    notice = names.getDebugName(0) or ""
    licence = names.getDebugName(13) or ""
    check("Bitstream" in notice, f"{name_of}: the original's copyright notice is gone")
    check("Permission is hereby granted" in licence, f"{name_of}: the licence record is gone")

    os2 = font["OS/2"]
    check(os2.usWeightClass == 400, f"{name_of}: weight class {os2.usWeightClass}, want 400")
    check(os2.usWidthClass == 5, f"{name_of}: width class {os2.usWidthClass}, want 5")
    check(os2.fsSelection & 0x61 == 0x40,
          f"{name_of}: fsSelection {os2.fsSelection:#06x} is not regular (bit 6 alone of 0, 5, 6)")
    check(font["head"].macStyle & 3 == 0, f"{name_of}: macStyle marks bold or italic")
    check(os2.ulCodePageRange1 == make_font.CODE_PAGES,
          f"{name_of}: code pages {os2.ulCodePageRange1:#010x}, want {make_font.CODE_PAGES:#010x}"
          f" (1252, 1250, 1251, 1254, 1257, Macintosh)")
    fixed = make_font.timestampFromString(make_font.BUILD_DATE)
    check(font["head"].created == fixed and font["head"].modified == fixed,
          f"{name_of}: creation and modification dates are not the fixed build date")

    cmap = font["cmap"].getcmap(3, 1)
    if not check(cmap is not None, f"{name_of}: no Windows Unicode (3,1) character map"):
        return font
    mapped = set(cmap.cmap)
    glyphs = font["glyf"]
    for label, codes in (("coverage", make_font.coverage_codes()),
                         ("window texts", make_font.text_codes()),
                         ("form captions", {ord(c) for t in form_captions() for c in t
                                            if c not in "\r\n"})):
        missing = sorted(codes - mapped)
        check(not missing, f"{name_of}: {label} not mapped: "
                           + " ".join(f"U+{c:04X}" for c in missing[:20]))
    # A mapped letter must have an outline; only spaces may be empty.
    empty = sorted(c for c in make_font.text_codes() & mapped
                   if not chr(c).isspace() and glyphs[cmap.cmap[c]].numberOfContours == 0)
    check(not empty, f"{name_of}: mapped but empty: " + " ".join(f"U+{c:04X}" for c in empty))
    return font


def check_license(font, make_font):
    path = RESOURCES / make_font.LICENSE_NAME
    if not check(path.is_file(), f"{make_font.LICENSE_NAME}: missing"):
        return
    text = path.read_text(encoding="utf-8")
    check(make_font.SOURCE_FAMILY in text,
          f"{make_font.LICENSE_NAME}: does not name the original, {make_font.SOURCE_FAMILY}")
    if font is not None:
        for name_id, what in ((0, "copyright notice"), (13, "licence")):
            original = (font["name"].getDebugName(name_id) or "").strip()
            check(original and original in text,
                  f"{make_font.LICENSE_NAME}: lacks the original's {what}")


# --------------------------------------------------------------- remake

def check_remake(make_font):
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder)
        for script in ("make-pictures.py", "make-font.py"):
            run = subprocess.run([sys.executable, str(REPO / "scripts" / script), "--out", folder],
                                 capture_output=True, text=True)
            if not check(run.returncode == 0, f"{script} failed: {run.stderr.strip()}"):
                return
        made = [*PICTURES, "icon.ico", make_font.FONT_NAME, make_font.LICENSE_NAME]
        for name in made:
            check((out / name).read_bytes() == (RESOURCES / name).read_bytes(),
                  f"{name}: the committed file is not what the script makes now")


def main():
    global RESOURCES
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--resources", type=Path, default=RESOURCES,
                        help="folder with the files (resources/)")
    parser.add_argument("--remake", action="store_true",
                        help="also remake the files and compare them byte for byte")
    arguments = parser.parse_args()
    RESOURCES = arguments.resources.resolve()
    remake = arguments.remake

    make_font = load_font_script()
    images = {name: check_png_file(name, *layout) for name, layout in PICTURES.items()}
    if images["background.png"] is not None:
        check_background(images["background.png"])
    for name in ("logo.png", "close-plate.png", "illustration.png", "icon.png"):
        if images[name] is not None:
            check_overlay(name, images[name])
    check_ico(images["icon.png"])
    font = check_font(make_font)
    check_license(font, make_font)
    if remake:
        check_remake(make_font)

    for message in failures:
        print("check-assets: " + message)
    if failures:
        sys.exit(1)
    print("check-assets: pictures, icon and typeface are as they should be")


if __name__ == "__main__":
    main()
