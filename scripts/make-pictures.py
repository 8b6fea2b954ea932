#!/usr/bin/python3
"""Draws the window's pictures and the program's icon into resources/.

background.png    1036 x 617 RGB   the window's backdrop
logo.png           253 x 63  RGBA  the word-mark with its tesseract mark
close-plate.png    145 x 41  RGBA  the plate behind the close label
illustration.png   325 x 325 RGBA  the tesseract beside the texts
icon.png           128 x 128 RGBA  the mark on a tile, also as icon.ico

Everything is drawn from fixed numbers (and one seeded generator), so a run
writes the same bytes every time. Run: scripts/make-pictures.py [--out DIR]
(needs python3-pil, fonts-urw-base35).
"""

import argparse
import math
import random
import struct
import subprocess
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter, ImageFont

REPO = Path(__file__).resolve().parent.parent
OUT = REPO / "resources"  # --out changes it

# Where the pictures land on the 1035 x 615 window; the background is drawn
# at (0, -26) while the bottom bar shows and at (0, -1) while it is hidden.
BACKGROUND_SIZE = (1036, 617)
BAR_SHIFT = 26
LOGO_AT = (384, 29)
PLATE_AT = (872, 41)
TEXT_BOX = (384, 168, 810, 361)

VIOLET = (139, 92, 246)
LILAC = (196, 170, 255)
CYAN = (56, 212, 240)
WHITE = (255, 255, 255)

SS = 4  # supersampling of the line art


def package_file(package, name):
    listing = subprocess.run(["dpkg-query", "-L", package], check=True,
                             capture_output=True, text=True).stdout.split()
    for path in listing:
        if path.endswith("/" + name):
            return path
    sys.exit(f"make-pictures: {name} not found in package {package}")


def smoothstep(edge0, edge1, x):
    t = min(1.0, max(0.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def solid(size, colour, alpha_mask):
    layer = Image.new("RGBA", size, colour + (0,))
    layer.putalpha(alpha_mask)
    return layer


def scale_mask(mask, factor):
    return mask.point(lambda v: int(v * factor + 0.5))


def blur(image, radius):
    """Gaussian blur that keeps colours right at the edges of transparency."""
    if image.mode == "RGBA":
        return image.convert("RGBa").filter(ImageFilter.GaussianBlur(radius)).convert("RGBA")
    return image.filter(ImageFilter.GaussianBlur(radius))


def shrink(image, size):
    return image.resize(size, Image.LANCZOS)


def save_png(image, name):
    path = OUT / name
    # No text, time or physical-size chunks: only IHDR, IDAT and IEND.
    image.save(path, "PNG", optimize=True)
    print(f"make-pictures: {shown(path)} {image.size[0]}x{image.size[1]} "
          f"{image.mode} {path.stat().st_size} bytes")


def shown(path):
    return path.relative_to(REPO) if path.is_relative_to(REPO) else path


# ---------------------------------------------------------------- tesseract

def tesseract_edges(angle_xw, angle_yw, yaw, pitch, w_distance=3.2):
    """Projects the 16 corners of a 4-cube to 2-D; returns points, depths, edges."""
    corners = [tuple(1.0 if (i >> bit) & 1 else -1.0 for bit in range(4)) for i in range(16)]
    points, depths, cells = [], [], []
    for x, y, z, w in corners:
        x, w = (x * math.cos(angle_xw) - w * math.sin(angle_xw),
                x * math.sin(angle_xw) + w * math.cos(angle_xw))
        y, w = (y * math.cos(angle_yw) - w * math.sin(angle_yw),
                y * math.sin(angle_yw) + w * math.cos(angle_yw))
        k = w_distance / (w_distance - w)
        x, y, z = x * k, y * k, z * k
        x, z = x * math.cos(yaw) + z * math.sin(yaw), -x * math.sin(yaw) + z * math.cos(yaw)
        y, z = y * math.cos(pitch) - z * math.sin(pitch), y * math.sin(pitch) + z * math.cos(pitch)
        points.append((x, -y))
        depths.append(z)
        cells.append(w)
    edges = [(i, j) for i in range(16) for j in range(i + 1, 16) if bin(i ^ j).count("1") == 1]
    return points, depths, cells, edges


def draw_gradient_line(draw, a, b, colour_a, colour_b, width, alpha_a=255, alpha_b=255,
                       steps=32):
    """A thick line whose colour runs from a to b, as abutting quads with round ends."""
    length = math.hypot(b[0] - a[0], b[1] - a[1]) or 1.0
    nx, ny = -(b[1] - a[1]) / length * width / 2, (b[0] - a[0]) / length * width / 2

    def paint(t):
        colour = tuple(int(round(v)) for v in mix(colour_a, colour_b, t))
        return colour + (int(round(alpha_a + (alpha_b - alpha_a) * t)),)

    r = width / 2
    for end, t in ((a, 0.0), (b, 1.0)):
        draw.ellipse([end[0] - r, end[1] - r, end[0] + r, end[1] + r], fill=paint(t))
    for s in range(steps):
        t0, t1 = s / steps, (s + 1) / steps
        p0 = (a[0] + (b[0] - a[0]) * t0, a[1] + (b[1] - a[1]) * t0)
        p1 = (a[0] + (b[0] - a[0]) * t1, a[1] + (b[1] - a[1]) * t1)
        draw.polygon([(p0[0] + nx, p0[1] + ny), (p1[0] + nx, p1[1] + ny),
                      (p1[0] - nx, p1[1] - ny), (p0[0] - nx, p0[1] - ny)],
                     fill=paint((t0 + t1) / 2))


def nested_cube_mark(size, line_width, glow=True, reach=0.46):
    """The mark: an isometric cube inside a cube, the tesseract's simplest view."""
    big = size * SS
    layer = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    cx = cy = big / 2
    outer_r = big * reach
    inner_r = big * reach * 0.48

    def hexagon(r):
        return [(cx + r * math.cos(math.radians(90 + 60 * k)),
                 cy - r * math.sin(math.radians(90 + 60 * k))) for k in range(6)]

    outer, inner = hexagon(outer_r), hexagon(inner_r)
    centre = (cx, cy)
    # Faces of the outer cube, lit from above: top, left, right.
    faces = [
        ([outer[0], outer[1], centre, outer[5]], (150, 120, 255, 70)),
        ([outer[1], outer[2], outer[3], centre], (110, 70, 230, 46)),
        ([outer[5], centre, outer[3], outer[4]], (60, 180, 240, 40)),
    ]
    for polygon, fill in faces:
        draw.polygon(polygon, fill=fill)
    w = line_width * SS
    top, bottom = (cy - outer_r), (cy + outer_r)

    def shade(p):
        t = (p[1] - top) / (bottom - top)
        return mix(LILAC, CYAN, t)

    def edge(a, b, alpha=255):
        draw_gradient_line(draw, a, b, shade(a), shade(b), w, alpha, alpha, steps=12)

    for k in range(6):
        edge(outer[k], outer[(k + 1) % 6])
        edge(inner[k], inner[(k + 1) % 6], 235)
        edge(outer[k], inner[k], 150)
    # The near corner's three edges, bold on the inner cube, faint on the outer.
    for k in (1, 3, 5):
        edge(inner[k], centre, 235)
        edge(outer[k], centre, 60)
    mark = shrink(layer, (size, size))
    if not glow:
        return mark
    halo = blur(mark, size * 0.045)
    halo.putalpha(scale_mask(halo.getchannel("A"), 0.8))
    return Image.alpha_composite(halo, mark)


# --------------------------------------------------------------- background

def lattice_triangles(width, height, side):
    """Triangles of an isometric lattice with vertical lines, covering the area."""
    step_x = side * math.sqrt(3) / 2
    triangles = []
    columns = int(width / step_x) + 2
    rows = int(height / side) + 3
    for i in range(-1, columns):
        x0, x1 = i * step_x, (i + 1) * step_x
        o0, o1 = (i % 2) * side / 2, ((i + 1) % 2) * side / 2
        for j in range(-2, rows):
            a0, a1 = (x0, j * side + o0), (x0, (j + 1) * side + o0)
            if o1 > o0:
                b0, b1 = (x1, j * side + o1), (x1, (j + 1) * side + o1)
                triangles.append((a0, a1, b0))
                triangles.append((b0, b1, a1))
            else:
                b0, b1 = (x1, (j - 1) * side + o1 + side), (x1, j * side + o1 + side)
                triangles.append((a0, a1, b1))
                triangles.append((b0, b1, a0))
    return triangles


def pattern_strength(x, y):
    """How much of the lattice shows: none under the texts and the logo."""
    away_from_text = smoothstep(250, 420, abs(x - 610))
    upper_right = smoothstep(700, 1000, x) * (1 - 0.5 * smoothstep(120, 600, y))
    lower_left = smoothstep(340, 600, y) * (1 - smoothstep(200, 420, x))
    return min(1.0, away_from_text * (0.35 + 0.65 * max(upper_right, lower_left)))


def covered_by_picture(x, y, margin=8):
    """Whether window point (x, y) lies under the logo or the close plate."""
    for (left, top), (w, h) in ((LOGO_AT, (253, 63)), (PLATE_AT, (145, 41))):
        if left - margin <= x < left + w + margin and top - margin <= y < top + h + margin:
            return True
    return False


def base_colour(x, y):
    """Light falls from above: every term grows darker downward, so each row of
    the picture differs from the rows 25 below and above it."""
    height = BACKGROUND_SIZE[1]
    t = y / (height - 1)
    top, middle, bottom = (50, 32, 112), (28, 21, 74), (9, 9, 30)
    colour = mix(top, middle, t / 0.5) if t < 0.5 else mix(middle, bottom, (t - 0.5) / 0.5)
    # Glows centred above the picture: violet over the illustration, blue at the right.
    for (gx, gy), tint, strength, radius in (
            ((190, -40), (110, 50, 200), 0.36, 360),
            ((980, -140), (20, 90, 170), 0.45, 330),
            ((600, -260), (60, 40, 140), 0.30, 420)):
        d2 = (x - gx) ** 2 + (y - gy) ** 2
        g = strength * math.exp(-d2 / (2 * radius * radius))
        colour = tuple(c + tc * g for c, tc in zip(colour, tint))
    # The column of the texts is darker from just under the logo down.
    text_left, _, text_right, _ = TEXT_BOX
    across = smoothstep(text_left - 190, text_left, x) * \
        (1 - smoothstep(text_right, text_right + 210, x))
    down = smoothstep(80, 185, y)
    colour = tuple(c * (1 - 0.52 * across * down) for c in colour)
    # Darker towards the right and left edges.
    side = 1 - 0.22 * smoothstep(0.55, 1.0, abs(x - 560) / 560)
    return tuple(c * side for c in colour)


def draw_background():
    width, height = BACKGROUND_SIZE
    base = Image.new("RGB", BACKGROUND_SIZE)
    base.putdata([tuple(int(round(c)) for c in base_colour(x, y))
                  for y in range(height) for x in range(width)])
    canvas = base.convert("RGBA")

    scale = 2
    big = (width * scale, height * scale)
    side = 62
    triangles = lattice_triangles(width, height, side)
    lines = Image.new("L", big, 0)
    shades = Image.new("RGBA", big, (0, 0, 0, 0))
    draw_lines = ImageDraw.Draw(lines)
    draw_shades = ImageDraw.Draw(shades)
    rng = random.Random(20251201)
    for points in triangles:
        cx = sum(p[0] for p in points) / 3
        cy = sum(p[1] for p in points) / 3
        strength = pattern_strength(cx, cy)
        if strength <= 0.01:
            continue
        scaled = [(px * scale, py * scale) for px, py in points]
        draw_lines.line(scaled + [scaled[0]], fill=int(255 * strength), width=scale)
        if rng.random() < 0.16 * strength:
            tint = VIOLET if rng.random() < 0.6 else CYAN
            alpha = int(rng.uniform(8, 24) * strength)
            draw_shades.polygon(scaled, fill=tint + (alpha,))
    lines = shrink(lines, BACKGROUND_SIZE)
    shades = shrink(shades, BACKGROUND_SIZE)
    canvas = Image.alpha_composite(canvas, shades)
    canvas = Image.alpha_composite(canvas, solid(BACKGROUND_SIZE, LILAC, scale_mask(lines, 0.10)))

    # Faint large cubes drifting at the right, the mark's shape in the distance.
    for (cx, cy, r, alpha) in ((960, 430, 150, 0.16), (860, 610, 90, 0.12), (60, 600, 80, 0.10)):
        size = int(r * 2)
        cube = nested_cube_mark(size, max(1.2, r / 70), glow=False)
        cube.putalpha(scale_mask(cube.getchannel("A"), alpha))
        canvas.alpha_composite(cube, (int(cx - r), int(cy - r)))

    # Dust: small points of light, kept off the texts.
    dust = Image.new("RGBA", big, (0, 0, 0, 0))
    draw_dust = ImageDraw.Draw(dust)
    count = 0
    while count < 90:
        x, y = rng.uniform(0, width), rng.uniform(0, height)
        if pattern_strength(x, y) < 0.3 or any(
                covered_by_picture(x, y - shift) for shift in (1, BAR_SHIFT)):
            continue
        count += 1
        r = rng.uniform(0.5, 1.6) * scale
        # Tinted and dim, so no speck comes near the white or grey of the texts.
        alpha = int(rng.uniform(40, 120))
        tint = LILAC if rng.random() < 0.6 else (150, 220, 255)
        draw_dust.ellipse([x * scale - r, y * scale - r, x * scale + r, y * scale + r],
                          fill=tint + (alpha,))
    dust = shrink(dust, BACKGROUND_SIZE)
    canvas = Image.alpha_composite(canvas, blur(dust, 2.0))
    canvas = Image.alpha_composite(canvas, dust)
    return canvas.convert("RGB")


# -------------------------------------------------------------- the others

def draw_illustration():
    size = 325
    big = size * SS
    points, depths, cells, edges = tesseract_edges(0.3, 0.0, math.radians(30), math.radians(-20))
    left, right = min(p[0] for p in points), max(p[0] for p in points)
    top, bottom = min(p[1] for p in points), max(p[1] for p in points)
    scale = big * 0.72 / max(right - left, bottom - top)
    # Centred, a little above the middle to leave room for the light below it.
    centre = (big / 2, big * 0.45)
    xy = [(centre[0] + (p[0] - (left + right) / 2) * scale,
           centre[1] + (p[1] - (top + bottom) / 2) * scale) for p in points]
    zmin, zmax = min(depths), max(depths)
    wmin, wmax = min(cells), max(cells)


    def nearness(i):
        return (depths[i] - zmin) / (zmax - zmin)

    def colour(i):
        # Outer cell lilac, inner cell cyan; nearer corners lighter.
        t = (cells[i] - wmin) / (wmax - wmin)
        return mix(mix(CYAN, LILAC, t), WHITE, 0.25 * nearness(i))

    layer = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    # Translucent faces of the outer cell (w = +1, drawn larger) give the figure body.
    outer_cell = 1 << 3
    for a, b in ((0, 1), (0, 2), (1, 2)):
        c = 3 - a - b
        for value in (0, 1):
            base = outer_cell | value << c
            ring = [base, base | 1 << a, base | 1 << a | 1 << b, base | 1 << b]
            depth = sum(nearness(i) for i in ring) / 4
            fill = tuple(int(v) for v in mix(VIOLET, CYAN, depth)) + (int(20 + 34 * depth),)
            draw.polygon([xy[i] for i in ring], fill=fill)

    ordered = sorted(edges, key=lambda e: depths[e[0]] + depths[e[1]])
    for a, b in ordered:
        near = (nearness(a) + nearness(b)) / 2
        width = (3.0 + 3.2 * near) * SS
        alpha = int(120 + 135 * near)
        draw_gradient_line(draw, xy[a], xy[b], colour(a), colour(b), width, alpha, alpha)
    for i in range(16):
        r = (3.6 + 3.4 * nearness(i)) * SS
        c = tuple(int(v) for v in mix(colour(i), WHITE, 0.5))
        draw.ellipse([xy[i][0] - r, xy[i][1] - r, xy[i][0] + r, xy[i][1] + r], fill=c + (255,))

    art = shrink(layer, (size, size))
    # A pool of light under the figure, as if it hovered over a projector.
    pool = Image.new("L", (big, big), 0)
    pool_draw = ImageDraw.Draw(pool)
    pool_draw.ellipse([big * 0.22, big * 0.845, big * 0.78, big * 0.925], fill=120)
    pool = shrink(blur(pool, 10 * SS), (size, size))
    ring = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    ring_draw = ImageDraw.Draw(ring)
    ring_draw.ellipse([big * 0.24, big * 0.86, big * 0.76, big * 0.925],
                      outline=LILAC + (170,), width=int(1.8 * SS))
    ring_draw.ellipse([big * 0.33, big * 0.878, big * 0.67, big * 0.907],
                      outline=CYAN + (110,), width=int(1.2 * SS))
    ring = shrink(ring, (size, size))
    glow = blur(art, 9)
    glow.putalpha(scale_mask(glow.getchannel("A"), 0.9))
    halo = Image.new("L", (size, size), 0)
    ImageDraw.Draw(halo).ellipse([78, 70, size - 78, size - 86], fill=255)
    halo = blur(halo, 30)
    backlight = solid((size, size), (120, 70, 230), scale_mask(halo, 0.30))
    picture = Image.alpha_composite(backlight, solid((size, size), VIOLET, pool))
    picture = Image.alpha_composite(picture, blur(ring, 3))
    picture = Image.alpha_composite(picture, ring)
    picture = Image.alpha_composite(picture, glow)
    picture = Image.alpha_composite(picture, art)
    return picture


def draw_logo():
    width, height = 253, 63
    logo = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    mark = nested_cube_mark(height, 2.3, reach=0.40)
    logo.alpha_composite(mark, (0, 0))

    font_path = package_file("fonts-urw-base35", "URWGothic-Demi.otf")
    big_w, big_h = width * SS, height * SS
    text = Image.new("L", (big_w, big_h), 0)
    draw = ImageDraw.Draw(text)

    def spaced(word, font, left, baseline, tracking):
        x = left
        for letter in word:
            draw.text((x, baseline), letter, font=font, fill=255, anchor="ls")
            x += font.getlength(letter) + tracking
        return x - tracking

    word_font = ImageFont.truetype(font_path, 32 * SS)
    right = spaced("TESSARINE", word_font, 70 * SS, 36 * SS, 2.5 * SS)
    tag_font = ImageFont.truetype(font_path, 11 * SS)
    tag_width = sum(tag_font.getlength(c) for c in "UNINSTALLER")
    tracking = (right - 71 * SS - tag_width) / 10
    spaced("UNINSTALLER", tag_font, 71 * SS, 51 * SS, tracking)
    text = shrink(text, (width, height))

    # The word in white fading to lilac; the tagline below it in lilac.
    fill = Image.new("RGBA", (width, height))
    fill.putdata([tuple(int(v) for v in (mix(WHITE, (214, 200, 255), (y - 12) / 24) if y < 40
                                          else (170, 150, 240))) + (255,)
                  for y in range(height) for x in range(width)])
    fill.putalpha(text)
    logo = Image.alpha_composite(logo, fill)
    return logo


def draw_close_plate():
    width, height = 145, 41
    big = (width * SS, height * SS)
    plate = Image.new("RGBA", big, (0, 0, 0, 0))
    draw = ImageDraw.Draw(plate)
    # The label puts the word at about x 39..107 and centres it on row 20;
    # the pill ends a like margin after it.
    left, top, right, bottom = 0.5, 0.5, 124.5, 39.5
    r = (bottom - top) / 2
    box = [left * SS, top * SS, right * SS, bottom * SS]
    draw.rounded_rectangle(box, radius=r * SS, fill=(255, 255, 255, 30),
                           outline=(220, 210, 255, 70), width=SS)
    # Top sheen.
    sheen = Image.new("L", big, 0)
    ImageDraw.Draw(sheen).rounded_rectangle(
        [(left + 1) * SS, (top + 1) * SS, (right - 1) * SS, (top + r) * SS],
        radius=(r - 1) * SS, fill=20)
    plate = Image.alpha_composite(plate, solid(big, WHITE, sheen))
    # The cross in a violet disc, in the room the label's leading spaces leave.
    draw = ImageDraw.Draw(plate)
    cx, cy, cr = 20 * SS, 20 * SS, 12.5 * SS
    draw.ellipse([cx - cr, cy - cr, cx + cr, cy + cr], fill=VIOLET + (235,))
    arm = 4.6 * SS
    for sign in (1, -1):
        draw.line([(cx - arm, cy - sign * arm), (cx + arm, cy + sign * arm)],
                  fill=WHITE + (255,), width=int(2.2 * SS))
    for px, py in ((cx - arm, cy - arm), (cx + arm, cy + arm), (cx - arm, cy + arm),
                   (cx + arm, cy - arm)):
        rr = 1.1 * SS
        draw.ellipse([px - rr, py - rr, px + rr, py + rr], fill=WHITE + (255,))
    return shrink(plate, (width, height))


def draw_icon():
    size = 128
    big = size * SS
    tile = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    mask = Image.new("L", (big, big), 0)
    inset = 4 * SS
    ImageDraw.Draw(mask).rounded_rectangle([inset, inset, big - inset, big - inset],
                                           radius=28 * SS, fill=255)
    fill = Image.new("RGBA", (big, big))
    fill.putdata([tuple(int(v) for v in mix((64, 38, 138), (14, 12, 44), (x + y) / (2 * big)))
                  + (255,) for y in range(big) for x in range(big)])
    tile = Image.composite(fill, tile, mask)
    rim = Image.new("L", (big, big), 0)
    ImageDraw.Draw(rim).rounded_rectangle([inset, inset, big - inset, big - inset],
                                          radius=28 * SS, outline=90, width=2 * SS)
    tile = Image.alpha_composite(tile, solid((big, big), LILAC, rim))
    tile = shrink(tile, (size, size))
    # The mark's glow must fade out inside the tile, so it gets room around it.
    mark = nested_cube_mark(size, 4.4, reach=0.35)
    tile.alpha_composite(mark)
    return tile


def write_ico(image, path):
    """One 128 x 128 32-bit DIB entry with its AND mask (not a PNG entry)."""
    width, height = image.size
    pixels = image.load()
    colour = bytearray()
    for y in reversed(range(height)):  # DIB rows run bottom-up
        for x in range(width):
            r, g, b, a = pixels[x, y]
            colour += bytes((b, g, r, a)) if a else bytes(4)
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(height)):
        row = bytearray(mask_stride)
        for x in range(width):
            if pixels[x, y][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    image_bytes = header + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                        len(image_bytes), 6 + 16)
    path.write_bytes(directory + entry + image_bytes)
    print(f"make-pictures: {shown(path)} {path.stat().st_size} bytes")


def main():
    global OUT
    parser = argparse.ArgumentParser(description="Draws the pictures and the icon.")
    parser.add_argument("--out", type=Path, default=OUT, help="folder to write (resources/)")
    OUT = parser.parse_args().out.resolve()
    OUT.mkdir(parents=True, exist_ok=True)
    save_png(draw_background(), "background.png")
    save_png(draw_logo(), "logo.png")
    save_png(draw_close_plate(), "close-plate.png")
    save_png(draw_illustration(), "illustration.png")
    icon = draw_icon()
    save_png(icon, "icon.png")
    write_ico(icon, OUT / "icon.ico")


if __name__ == "__main__":
    main()
