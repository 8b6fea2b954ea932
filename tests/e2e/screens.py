"""What each of the three screens looks like, checked by pixel against the
layout of the window, the background picture and the other pictures."""

from PIL import Image, ImageChops, ImageDraw, ImageStat

from tsudrive import layout
from tsudrive.layout import BAR, CONTROLS, PROGRESS, RED, Rect

WHITE = (255, 255, 255)
GREY = (160, 160, 164)   # the instruction's medium grey
ABOVE_BAR = Rect(0, 0, BAR.width, BAR.top)
ABOVE_PROGRESS = Rect(0, 0, BAR.width, PROGRESS.top)
BLEND_TOLERANCE = 3      # the system's alpha blending rounds differently from Pillow's


def close_to(pixel, colour, tolerance=24) -> bool:
    return all(abs(c - e) <= tolerance for c, e in zip(pixel, colour))


def reddish(pixel) -> bool:
    return pixel[0] >= 200 and pixel[1] <= 80 and pixel[2] <= 80


def differing(image, expected, region: Rect, skip=(), tolerance=BLEND_TOLERANCE):
    """(count, bounding box, a few examples) of the pixels of region that differ
    from expected by more than tolerance, leaving out the rectangles in skip."""
    diff = ImageChops.difference(image.crop(region.box), expected.crop(region.box))
    bands = [band.point(lambda v: 255 if v > tolerance else 0) for band in diff.split()]
    mask = ImageChops.lighter(ImageChops.lighter(bands[0], bands[1]), bands[2])
    draw = ImageDraw.Draw(mask)
    for rect in skip:
        draw.rectangle((rect.left - region.left, rect.top - region.top,
                        rect.right - region.left - 1, rect.bottom - region.top - 1), fill=0)
    count = mask.histogram()[255]
    box = mask.getbbox()
    examples = []
    if box:
        pixels, marks = image.load(), mask.load()
        for y in range(box[1], box[3]):
            for x in range(box[0], box[2]):
                if marks[x, y] and len(examples) < 3:
                    examples.append(((region.left + x, region.top + y),
                                     pixels[region.left + x, region.top + y],
                                     expected.getpixel((region.left + x, region.top + y))))
        box = (box[0] + region.left, box[1] + region.top, box[2] + region.left,
               box[3] + region.top)
    return count, box, examples


class ScreenChecks:
    """Mixed into E2ETest: needs self.picture (the background picture)."""

    def fail_on(self, pixels: list, message: str):
        if pixels:
            self.fail(f"{message}: {len(pixels)} pixels, e.g. {pixels[:3]}")

    def assert_background(self, image: Image.Image, shift: int, rows: int, label: str):
        """The bare columns of rows [0, rows) show the picture drawn at (0, -shift):
        of every placement the picture allows, that one fits best."""
        def strip(source, top):
            joined = Image.new("RGB", (sum(r - l for l, r in layout.BARE_COLUMNS), rows))
            x = 0
            for left, right in layout.BARE_COLUMNS:
                joined.paste(source.crop((left, top, right, top + rows)), (x, 0))
                x += right - left
            return joined

        seen = strip(image, 0)
        mismatch = {candidate: sum(ImageStat.Stat(ImageChops.difference(
            seen, strip(self.picture, candidate))).mean)
            for candidate in range(self.picture.height - rows + 1)}
        best = min(mismatch, key=mismatch.get)
        self.assertEqual(best, shift, f"{label}: the background is drawn at (0, {-best}), "
                         f"not (0, {-shift}) (mean differences {mismatch[best]:.2f} there, "
                         f"{mismatch[shift]:.2f} at {-shift})")

    def assert_surface(self, image, expected, region: Rect, labels, label: str):
        """Outside the shown labels the window is exactly its background and
        pictures: nothing else drawn, nothing missing, no text spilling over."""
        skip = [CONTROLS[name] for name in labels]
        count, box, examples = differing(image, expected, region, skip)
        self.assertLess(count, 0.001 * region.width * region.height,
                        f"{label}: {count} pixels outside the labels {list(labels)} differ "
                        f"from the background and pictures, within {box}; e.g. "
                        f"(place, seen, expected) {examples}")

    def assert_hidden(self, image, expected, controls, label: str):
        """Each of these controls draws nothing in its rectangle. The surface
        check allows stray pixels over the whole window, as many as a short
        label draws: the close label left shown would pass it."""
        for name in controls:
            count, box, examples = differing(image, expected, CONTROLS[name])
            self.assertEqual(count, 0, f"{label}: {name}, which this screen hides, shows "
                             f"{count} pixels within {box}; e.g. (place, seen, expected) "
                             f"{examples}")

    def assert_bar(self, image: Image.Image, label: str) -> Image.Image:
        """The bottom 50 rows pure red with a white caption centred in them; gives
        the caption's pixels."""
        self.assertGreater(layout.share_of(image, BAR, RED), 0.9, f"{label}: bar not red")
        for edge in (Rect(0, BAR.top, BAR.width, 3), Rect(0, BAR.bottom - 3, BAR.width, 3),
                     Rect(0, BAR.top, 60, BAR.height),
                     Rect(BAR.right - 60, BAR.top, 60, BAR.height)):
            self.assertEqual(layout.share_of(image, edge, RED), 1.0,
                             f"{label}: the bar's edge {edge} is not all pure red")
        part = image.crop(BAR.box)
        mask = ImageChops.difference(part, Image.new("RGB", part.size, RED)).convert("L")
        box = mask.point(lambda v: 255 if v > 40 else 0).getbbox()
        self.assertIsNotNone(box, f"{label}: the bar has no caption")
        centre_x, centre_y = BAR.left + (box[0] + box[2]) / 2, BAR.top + (box[1] + box[3]) / 2
        self.assertAlmostEqual(centre_x, BAR.left + BAR.width / 2, delta=4,
                               msg=f"{label}: caption not centred across ({box})")
        self.assertAlmostEqual(centre_y, BAR.top + BAR.height / 2, delta=4,
                               msg=f"{label}: caption not centred up and down ({box})")
        caption = part.crop(box)
        white = sum(1 for p in caption.getdata() if min(p) >= 230)
        self.assertGreaterEqual(white, 30, f"{label}: the caption is not white")
        return caption

    def assert_text(self, image, expected, name: str, colour, label: str):
        """The label's text is drawn in its colour, transparent over what lies
        beneath; gives the pixels it drew."""
        rect = CONTROLS[name]
        drawn = layout.drawn_pixels(image, expected, rect)
        in_colour = [p for p in drawn if close_to(p[2], colour)]
        self.assertGreaterEqual(len(in_colour), 20,
                                f"{label}: {name} shows no text in {colour}")
        self.assertLess(len(drawn), 0.5 * rect.width * rect.height,
                        f"{label}: {name} is not transparent")
        if colour != WHITE:
            # Anti-aliasing blends towards what lies beneath; never brighter than both.
            beneath = expected.load()
            self.fail_on([p for p in drawn if all(c > max(k, b) + 24 for c, k, b in
                                                  zip(p[2], colour, beneath[p[0], p[1]]))],
                         f"{label}: {name} has pixels brighter than its colour")
        return drawn

    def progress_fill(self, image, highlight) -> float:
        """The share of the progress bar's middle row in the fill colour."""
        row = PROGRESS.top + PROGRESS.height // 2
        pixels = [image.getpixel((x, row)) for x in range(4, PROGRESS.width - 4)]
        return sum(1 for p in pixels if close_to(p, highlight, 12)) / len(pixels)

    def assert_box_buttons_of_version_6(self, image, box, origin, highlight):
        """The box's buttons are those of the common controls of version 6, as
        when the process's manifest bound them. Under Wine 8 version 6 frames a
        box's default button in the highlight colour; the system's own button
        class (version 5) frames it in black and greys, with no highlight."""
        for button in box.buttons:
            left, top, right, bottom = button["rect"]
            left, right = left - origin[0], right - origin[0]
            top, bottom = top - origin[1], bottom - origin[1]
            framed = sum(1 for x in range(left, right) for y in range(top, bottom)
                         if close_to(image.getpixel((x, y)), highlight, 12))
            perimeter = 2 * (right - left + bottom - top)
            self.assertGreater(framed, perimeter // 2,
                               f"the button {button['text']!r} is not framed in the highlight "
                               f"colour {highlight} ({framed} pixels): not version 6")

    # -- the three screens ----------------------------------------------------

    def assert_welcome(self, image):
        label = "welcome screen"
        self.assert_background(image, layout.SHIFT_WITH_BAR, BAR.top, label)
        expected = layout.composed(self.picture, layout.SHIFT_WITH_BAR)
        self.assert_surface(image, expected, ABOVE_BAR, ("Label1", "Label2", "Label3", "Label4"),
                            label)
        caption = self.assert_bar(image, label)

        close_label = CONTROLS["Label1"]
        word = [p for p in self.assert_text(image, expected, "Label1", WHITE, label)
                if close_to(p[2], WHITE)]
        left = min(x for x, _, _ in word) - close_label.left
        self.assertGreaterEqual(left, 16, f"{label}: the close label's word starts {left} px "
                                "from its left edge, not after its eight spaces")
        middle = (min(y for _, y, _ in word) + max(y for _, y, _ in word) + 1) / 2
        self.assertAlmostEqual(middle, close_label.top + close_label.height / 2, delta=4,
                               msg=f"{label}: the close label is not centred up and down")
        self.assert_text(image, expected, "Label2", WHITE, label)
        self.assert_text(image, expected, "Label3", WHITE, label)
        instruction = self.assert_text(image, expected, "Label4", GREY, label)
        self.fail_on([p for p in instruction if reddish(p[2])],
                     f"{label}: red under the hidden link")
        return caption

    def assert_working(self, image, succeeded: bool, highlight, covered: Rect | None = None):
        """covered: where a message box lies over the window; taken as expected."""
        label = "working screen" + (" after the removal" if succeeded else "")
        expected = layout.composed(self.picture, layout.SHIFT_WITHOUT_BAR, ("Logo", "Image2"))
        if covered:
            image = image.copy()
            image.paste(expected.crop(covered.box), covered.box[:2])
        self.assert_background(image, layout.SHIFT_WITHOUT_BAR, PROGRESS.top, label)
        # No bar, no close label, no description, no instruction; the heading
        # only while the attempt has not succeeded.
        labels = () if succeeded else ("Label2",)
        self.assert_surface(image, expected, ABOVE_PROGRESS, labels, label)
        self.assert_hidden(image, expected, ("Image1", "Label3", "Label4")
                           + (("Label2",) if succeeded else ()), label)
        if not succeeded:
            self.assert_text(image, expected, "Label2", WHITE, label)

        drawn = layout.drawn_pixels(image, expected, PROGRESS, threshold=8)
        self.assertGreater(len(drawn), 0.8 * PROGRESS.width * PROGRESS.height,
                           f"{label}: no progress bar in the bottom 23 rows")
        self.assertLess(layout.share_of(image, PROGRESS, RED), 0.01,
                        f"{label}: the red bar shows")
        fill = self.progress_fill(image, highlight)
        if succeeded:
            self.assertGreater(fill, 0.9, f"{label}: the progress bar is not full ({fill:.2f})")
        else:
            self.assertLess(fill, 0.05, f"{label}: the progress bar is not empty ({fill:.2f})")

    def assert_completion(self, image):
        label = "completion screen"
        self.assert_background(image, layout.SHIFT_WITH_BAR, BAR.top, label)
        expected = layout.composed(self.picture, layout.SHIFT_WITH_BAR, ("Logo", "Image2"))
        # The close label and its picture stay hidden, and so does the heading.
        self.assert_surface(image, expected, ABOVE_BAR, ("Label3", "Label4"), label)
        self.assert_hidden(image, expected, ("Image1", "Label2"), label)
        caption = self.assert_bar(image, label)
        self.assert_text(image, expected, "Label3", WHITE, label)
        drawn = layout.drawn_pixels(image, expected, CONTROLS["Label4"])
        link = CONTROLS["tsLink"]
        red = [p for p in drawn if reddish(p[2])]
        self.assertGreaterEqual(len(red), 15, f"{label}: the link is not drawn in red")
        self.fail_on([p for p in red if not link.contains(p[0], p[1])],
                     f"{label}: red outside the link's rectangle")
        grey = [p for p in drawn if close_to(p[2], GREY) and not link.contains(p[0], p[1])]
        self.assertGreaterEqual(len(grey), 20, f"{label}: the thanks text is not drawn in grey")
        return caption
