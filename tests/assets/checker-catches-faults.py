#!/usr/bin/python3
"""The asset check must fail on each kind of broken file, naming the fault.

Copies resources/ into a temporary folder, breaks one thing per case, runs
scripts/check-assets.py on the copy and expects exit 1 with the given words.
"""

import io
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

from fontTools.ttLib import TTFont
from PIL import Image, PngImagePlugin

REPO = Path(__file__).resolve().parent.parent.parent
CHECKER = REPO / "scripts" / "check-assets.py"
FONT = "e-Ukraine-Regular.ttf"


def resave_png(folder, name, change=lambda image: image, **options):
    path = folder / name
    image = change(Image.open(path))
    image.save(path, "PNG", **options)


def interlaced_background(folder):
    # Pillow cannot write Adam7, so mark the header interlaced and fix its CRC:
    # the check reads the header, which is what a decoder would trust.
    path = folder / "background.png"
    data = bytearray(path.read_bytes())
    data[8 + 8 + 12] = 1
    crc = struct.pack(">I", zlib.crc32(bytes(data[12:8 + 8 + 13])))
    data[8 + 8 + 13:8 + 8 + 17] = crc
    path.write_bytes(bytes(data))


def logo_with_text_chunk(folder):
    info = PngImagePlugin.PngInfo()
    info.add_text("Software", "an editor")
    resave_png(folder, "logo.png", pnginfo=info)


def background_with_alpha(folder):
    resave_png(folder, "background.png", lambda image: image.convert("RGBA"))


def background_flat(folder):
    resave_png(folder, "background.png",
               lambda image: Image.new("RGB", image.size, (20, 16, 50)))


def background_with_red_spot(folder):
    def spot(image):
        image.paste((250, 10, 10), (900, 500, 910, 510))
        return image
    resave_png(folder, "background.png", spot)


def background_too_bright_under_texts(folder):
    def glare(image):
        image.paste((190, 190, 200), (500, 250, 520, 260))
        return image
    resave_png(folder, "background.png", glare)


def logo_wrong_size(folder):
    resave_png(folder, "logo.png", lambda image: image.resize((257, 67)))


def illustration_opaque(folder):
    def fill(image):
        backdrop = Image.new("RGBA", image.size, (10, 10, 30, 255))
        return Image.alpha_composite(backdrop, image)
    resave_png(folder, "illustration.png", fill)


def icon_as_png_entry(folder):
    # What Pillow's own ICO writer makes.
    buffer = io.BytesIO()
    Image.open(folder / "icon.png").save(buffer, "ICO", sizes=[(128, 128)])
    (folder / "icon.ico").write_bytes(buffer.getvalue())


def icon_mask_bit_flipped(folder):
    path = folder / "icon.ico"
    data = bytearray(path.read_bytes())
    data[-1000] ^= 0x10
    path.write_bytes(bytes(data))


def icon_rows_top_down(folder):
    path = folder / "icon.ico"
    data = path.read_bytes()
    stride = 128 * 4
    colour = data[62:62 + 128 * stride]
    rows = [colour[i:i + stride] for i in range(0, len(colour), stride)]
    path.write_bytes(data[:62] + b"".join(reversed(rows)) + data[62 + 128 * stride:])


def edit_font(folder, change):
    path = folder / FONT
    font = TTFont(path, recalcTimestamp=False)
    change(font)
    font.save(path)


def font_without_cyrillic_code_page(folder):
    def clear(font):
        font["OS/2"].ulCodePageRange1 &= ~(1 << 2)
    edit_font(folder, clear)


def font_keeps_original_family(folder):
    edit_font(folder, lambda font: font["name"].setName("DejaVu Sans", 1, 3, 1, 0x409))


def font_with_reserved_typographic_name(folder):
    edit_font(folder, lambda font: font["name"].setName("Bitstream Vera Sans", 16, 3, 1, 0x409))


def font_bold(folder):
    def bold(font):
        font["OS/2"].usWeightClass = 700
        font["OS/2"].fsSelection = 0x20
        font["head"].macStyle = 1
    edit_font(folder, bold)


def font_missing_letter(folder):
    def drop(font):
        for table in font["cmap"].tables:
            table.cmap.pop(ord("ж"), None)
    edit_font(folder, drop)


def font_with_fresh_timestamp(folder):
    path = folder / FONT
    font = TTFont(path)  # recalculates head.modified on save
    font.save(path)


def form_caption_out_of_face(folder):
    form = folder / "TSUninstaller.form"
    form.write_text(form.read_text(encoding="utf-8").replace(
        "Caption = 'Начало удаления'", "Caption = 'Начало удаления ' + #9731"), encoding="utf-8")


def licence_without_original(folder):
    (folder / "e-Ukraine-LICENSE.txt").write_text("e-Ukraine Regular\n", encoding="utf-8")


# (break, words the report must hold)
CASES = [
    (interlaced_background, "background.png: IHDR"),
    (logo_with_text_chunk, "logo.png: chunks"),
    (background_with_alpha, "background.png: IHDR"),
    (background_flat, "look the same with the bar shown and hidden"),
    (background_with_red_spot, "from the red"),
    (background_too_bright_under_texts, "grey text has contrast"),
    (logo_wrong_size, "logo.png: IHDR"),
    (illustration_opaque, "illustration.png: no fully transparent pixel"),
    (icon_as_png_entry, "icon.ico"),
    (icon_mask_bit_flipped, "AND-mask bits"),
    (icon_rows_top_down, "colour pixels differ from icon.png"),
    (font_without_cyrillic_code_page, "code pages"),
    (font_keeps_original_family, "name 1 is 'DejaVu Sans'"),
    (font_with_reserved_typographic_name, "keeps the reserved 'Bitstream'"),
    (font_bold, "weight class 700"),
    (font_missing_letter, "not mapped: U+0436"),
    (font_with_fresh_timestamp, "fixed build date"),
    (form_caption_out_of_face, "form captions not mapped: U+2603"),
    (licence_without_original, "lacks the original's licence"),
]


def run_checker(folder):
    return subprocess.run([sys.executable, str(CHECKER), "--resources", str(folder)],
                          capture_output=True, text=True)


def main():
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        pristine = Path(scratch) / "pristine"
        shutil.copytree(REPO / "resources", pristine)
        baseline = run_checker(pristine)
        if baseline.returncode != 0:
            sys.exit("the committed resources fail the check already:\n" + baseline.stdout)
        for breaking, words in CASES:
            folder = Path(scratch) / breaking.__name__
            shutil.copytree(pristine, folder)
            breaking(folder)
            result = run_checker(folder)
            if result.returncode != 1 or words not in result.stdout:
                problems.append(f"{breaking.__name__}: exit {result.returncode}, "
                                f"want 1 with {words!r}; said:\n{result.stdout}{result.stderr}")
    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print(f"checker-catches-faults: all {len(CASES)} broken copies rejected")


if __name__ == "__main__":
    main()
