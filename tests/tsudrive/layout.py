"""Where things lie on the window's client area, and which of its three
screens a screenshot shows."""

from dataclasses import dataclass
from pathlib import Path

from PIL import Image, ImageChops

from . import form
from .prefix import REPO

CLIENT_SIZE = form.client_size()
RESOURCES = REPO / "resources"
BACKGROUND_PNG = RESOURCES / "background.png"
RED = (255, 0, 0)


@dataclass(frozen=True)
class Rect:
    left: int
    top: int
    width: int
    height: int

    @property
    def right(self) -> int:
        return self.left + self.width

    @property
    def bottom(self) -> int:
        return self.top + self.height

    @property
    def box(self) -> tuple:
        """For Image.crop: left, top, right, bottom (exclusive)."""
        return (self.left, self.top, self.right, self.bottom)

    @property
    def centre(self) -> tuple:
        return (self.left + self.width // 2, self.top + self.height // 2)

    def contains(self, x, y) -> bool:
        return self.left <= x < self.right and self.top <= y < self.bottom


# The controls' places as the form description gives them.
CONTROLS = {name: Rect(p["Left"], p["Top"], p["Width"], p["Height"])
            for name, _, p in form.controls() if "Width" in p}
BAR = CONTROLS["Panel1"]
PROGRESS = CONTROLS["ProgressBar1"]
LINK = CONTROLS["tsLink"]
CLOSE_LABEL = CONTROLS["Label1"]

# The pictures with alpha, each drawn at its control's top-left corner.
PICTURES = {"Logo": "logo.png", "Image1": "close-plate.png", "Image2": "illustration.png"}

# Where the background shows on every screen: columns no picture or label reaches.
BARE_COLUMNS = [(0, 24), (353, 384), (1019, 1035)]

# The background picture's offset: centred in its docked rectangle.
SHIFT_WITH_BAR = 26
SHIFT_WITHOUT_BAR = 1


def background(path: Path = BACKGROUND_PNG) -> Image.Image:
    return Image.open(path).convert("RGB")


def composed(picture: Image.Image, shift: int, pictures=PICTURES,
             folder: Path = RESOURCES) -> Image.Image:
    """What the window's own surface shows with no label drawn: the background
    placed, and the named pictures blended over it pixel by pixel."""
    image = placed_background(picture, shift).convert("RGBA")
    for name in pictures:
        overlay = Image.open(folder / PICTURES[name]).convert("RGBA")
        image.alpha_composite(overlay, (CONTROLS[name].left, CONTROLS[name].top))
    return image.convert("RGB")


def client(screenshot: Image.Image, origin: tuple) -> Image.Image:
    """The window's client area out of a screenshot of the whole screen (the
    part off the screen comes out black)."""
    x, y = origin
    return screenshot.crop((x, y, x + CLIENT_SIZE[0], y + CLIENT_SIZE[1]))


def share_of(image: Image.Image, rect: Rect, colour) -> float:
    """The share of a rectangle's pixels that have exactly this colour."""
    part = image.crop(rect.box)
    mask = ImageChops.difference(part, Image.new("RGB", part.size, colour)).convert("L")
    same = mask.point(lambda v: 255 if v == 0 else 0).histogram()[255]
    return same / (rect.width * rect.height)


def placed_background(picture: Image.Image, shift: int) -> Image.Image:
    """The background as the window draws it: at (0, -shift), cut to the client."""
    return picture.crop((0, shift, CLIENT_SIZE[0], shift + CLIENT_SIZE[1]))


def drawn_pixels(image: Image.Image, reference: Image.Image, rect: Rect, threshold=24):
    """The pixels of a rectangle that differ from the reference by more than
    threshold in some channel, as (x, y, (r, g, b)), in client coordinates."""
    part = image.crop(rect.box)
    diff = ImageChops.difference(part, reference.crop(rect.box))
    pixels, deltas = part.load(), diff.load()
    return [(rect.left + x, rect.top + y, pixels[x, y])
            for y in range(rect.height) for x in range(rect.width)
            if max(deltas[x, y]) > threshold]


def screen_of(image: Image.Image, picture: Image.Image) -> str | None:
    """"welcome", "working", "completion", or None for anything else (a screen
    being drawn)."""
    if share_of(image, BAR, RED) > 0.9:
        reference = placed_background(picture, SHIFT_WITH_BAR)
        red = [p for p in drawn_pixels(image, reference, LINK)
               if p[2][0] >= 200 and p[2][1] <= 80 and p[2][2] <= 80]
        return "completion" if len(red) >= 15 else "welcome"
    reference = placed_background(picture, SHIFT_WITHOUT_BAR)
    bar = Rect(0, PROGRESS.top, CLIENT_SIZE[0], PROGRESS.height)
    if len(drawn_pixels(image, reference, bar, threshold=8)) > 0.8 * bar.width * bar.height:
        return "working"
    return None
