"""The main window as it shows: one borderless window in its place, its three
screens by pixel, and the starts whose form cannot be built."""

import subprocess
import time

from e2ecase import BrowserLog, E2ETest, layout
from screens import ScreenChecks
from tsudrive.session import BOX_CAPTION, MAIN_CAPTION

WS_POPUP, WS_CAPTION, WS_THICKFRAME = 0x80000000, 0x00C00000, 0x00040000
WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_BORDER = 0x80000, 0x20000, 0x10000, 0x800000
WS_EX_APPWINDOW, WS_EX_TOOLWINDOW = 0x40000, 0x80
WS_MAXIMIZE, WS_MINIMIZE = 0x01000000, 0x20000000
SW_HIDE, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE = 0, 2, 3, 7
COLOR_HIGHLIGHT = 13


class Placement(E2ETest):
    """One window, 1035 x 615, no frame, centred in the work area (with no
    window manager the work area is the whole screen)."""

    def test_one_window_placed_in_work_area(self):
        self.start()
        window = self.wait_window()
        width, height = self.screen_size
        expected = (max(0, (width - 1035) // 2), max(0, (height - 615) // 2))

        viewable = self.xvfb.x.windows()
        self.assertEqual([w.name for w in viewable], [MAIN_CAPTION],
                         f"viewable X windows: {viewable}")
        self.assertEqual((window.width, window.height), layout.CLIENT_SIZE)
        self.assertEqual((window.x, window.y), expected, "top-left corner")

        self.assertEqual(self.session.work_area(), (0, 0, width, height))
        shown = [w for w in self.session.windows() if w["visible"]]
        self.assertEqual(len(shown), 1, f"visible top-level windows: {shown}")
        main = shown[0]
        self.note(f"main window {main}")
        self.assertEqual(main["text"], MAIN_CAPTION, "taskbar caption")
        self.assertTrue(main["style"] & WS_POPUP, "not a pop-up window")
        for flag, what in ((WS_CAPTION, "title bar"), (WS_BORDER, "border"),
                           (WS_THICKFRAME, "sizing frame"), (WS_SYSMENU, "system menu"),
                           (WS_MINIMIZEBOX, "minimise box"), (WS_MAXIMIZEBOX, "maximise box")):
            self.assertFalse(main["style"] & flag, f"the window has a {what}")
        # What gives a pop-up its own taskbar button: no owner, an application window.
        self.assertEqual(main["owner"], 0, "the window has an owner")
        self.assertTrue(main["exstyle"] & WS_EX_APPWINDOW, "no WS_EX_APPWINDOW")
        self.assertFalse(main["exstyle"] & WS_EX_TOOLWINDOW, "a tool window")
        frame = (*expected, expected[0] + 1035, expected[1] + 615)
        self.assertEqual(tuple(main["rect"]), frame, "window rectangle")
        self.assertEqual(tuple(main["client"]), frame, "client area (a frame would shrink it)")
        self.shot("placed")

        self.click(*layout.CLOSE_LABEL.centre)
        self.assert_exit_zero()


class PlacementOnSmallScreen(Placement):
    """A work area smaller than the window: its top-left corner is the work
    area's, the rest extends past the edges."""

    screen_size = (1024, 600)


class ShowState(E2ETest):
    """The show state the starter asks for: maximised and minimised without
    activation are applied to the window; any other leaves it as it is."""

    def main_windows(self):
        return [w for w in self.session.windows() if w["text"] == MAIN_CAPTION]

    def start_with(self, show):
        self.start(show=show)
        self.wait_window()  # without a window manager a minimised window still shows

    def wait_style(self, flag, what):
        deadline = time.monotonic() + 60
        while not any(w["style"] & flag for w in self.main_windows()):
            self.assertLess(time.monotonic(), deadline, f"never {what}: {self.main_windows()}")
            time.sleep(0.2)

    def close(self):
        self.session.close_from_taskbar()
        self.assert_exit_zero()

    def test_maximised_fills_the_screen(self):
        self.start_with(SW_SHOWMAXIMIZED)
        self.wait_style(WS_MAXIMIZE, "maximised")
        width, height = self.screen_size
        self.assertEqual(tuple(self.main_windows()[0]["rect"]), (0, 0, width, height))
        self.shot("maximised")
        self.close()

    def test_minimised_without_activation(self):
        self.start_with(SW_SHOWMINNOACTIVE)
        self.wait_style(WS_MINIMIZE, "minimised")
        self.close()

    def test_other_states_leave_the_window_as_it_is(self):
        for show in (SW_SHOWMINIMIZED, SW_HIDE):
            with self.subTest(show=show):
                self.start_with(show)
                main = self.main_windows()
                self.assertEqual(len(main), 1, f"windows: {main}")
                self.assertTrue(main[0]["visible"], "hidden")
                self.assertFalse(main[0]["style"] & (WS_MINIMIZE | WS_MAXIMIZE), f"{main[0]}")
                self.close()


class Cursors(E2ETest):
    """The pointer takes the cursor of the topmost visible control under it:
    the hand over the bare background, the close label and the bar; the
    arrow over the pictures, the texts and the uncovered rows of Image1.
    Windows tells which cursor is shown (GetCursorInfo); the X server shows
    it as this Wine draws the system's arrow and hand, which a sample window
    of the probe's, outside the program's window, shows for comparison."""

    POINTS = (
        ("bare background", (700, 520), "hand"),
        ("logo", (500, 60), "arrow"),
        ("illustration", (150, 300), "arrow"),
        ("close label", (950, 60), "hand"),
        ("Image1 below the close label", (950, 83), "arrow"),
        ("heading", (450, 180), "arrow"),
        ("description", (500, 240), "arrow"),
        ("where the hidden link lies", (600, 320), "arrow"),
        ("bar", (500, 590), "hand"),
    )
    SAMPLE_AT = (0, 0)  # the screen's corner, off the centred window

    def cursor_at(self, x, y, change_expected):
        """The X cursor at a point of the screen, once it has settled. A change
        from the cursor shown before the move is waited for longer when one is
        expected, so that a loaded machine is not mistaken for a wrong cursor;
        what is read is still only what the screen shows."""
        before = self.xvfb.x.cursor_image()
        self.xvfb.move(x, y)
        deadline = time.monotonic() + (10.0 if change_expected else 1.0)
        image = self.xvfb.x.cursor_image()
        while image == before and time.monotonic() < deadline:
            time.sleep(0.05)
            image = self.xvfb.x.cursor_image()
        settled = time.monotonic() + 5.0
        while time.monotonic() < settled:
            time.sleep(0.25)
            again = self.xvfb.x.cursor_image()
            if again == image:
                break
            image = again
        return image

    def sample(self, kind, change_expected):
        """The X cursor over a window whose class cursor is the system's KIND."""
        left, top = self.SAMPLE_AT
        process = subprocess.Popen(
            ["wine", str(self.session.probe_exe), "sample", kind, str(left), str(top)],
            env=self.session.prefix.env(), cwd=self.session.prefix.drive_c,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            if b"ready" not in process.stdout.readline():
                raise AssertionError(f"the probe shows no {kind} sample window")
            return self.cursor_at(left + 32, top + 32, change_expected)
        finally:
            process.stdin.close()
            process.wait(timeout=30)
            process.stdout.close()

    def test_cursor_of_the_topmost_control(self):
        self.start_to_welcome()
        shown = {"hand": set(), "arrow": set()}
        images = {"hand": set(), "arrow": set()}
        previous = None
        for what, (x, y), expected in self.POINTS:
            image = self.cursor_at(*self.at(x, y), expected != previous)
            previous = expected
            cursor = self.session.probe("cursor")[0]
            self.note(f"{what}: cursor {cursor}, X hot spot {image[0]}, {expected} expected")
            self.assertTrue(cursor["showing"], f"{what}: no cursor shown")
            shown[expected].add(cursor["cursor"])
            images[expected].add(image)
        self.assertEqual(len(shown["hand"]), 1, f"the hand points show cursors {shown['hand']}")
        self.assertEqual(len(shown["arrow"]), 1, f"the arrow points show cursors {shown['arrow']}")
        self.assertNotEqual(shown["hand"], shown["arrow"], "one cursor everywhere")
        for kind in ("hand", "arrow"):
            with self.subTest(kind):
                sample = self.sample(kind, kind != previous)
                previous = kind
                self.assertEqual(len(images[kind]), 1, f"the {kind} points look different")
                image, = images[kind]
                self.assertTrue(image == sample,
                                f"the {kind} points show an X cursor (hot spot {image[0]}, size "
                                f"{image[1]}) other than the system's {kind} (hot spot "
                                f"{sample[0]}, size {sample[1]})")
        self.click(*layout.CLOSE_LABEL.centre)
        self.assert_exit_zero()


class Screens(E2ETest, ScreenChecks):
    """Welcome, working and completion screens by pixel, and the link once it
    shows."""

    def test_three_screens_by_pixel(self):
        self.stage()
        browser = BrowserLog(self.prefix)
        welcome = self.start_to_welcome()
        highlight = self.session.system_colour(COLOR_HIGHLIGHT)
        self.note(f"system highlight colour {highlight}")
        welcome_caption = self.assert_welcome(welcome)

        self.assert_sandboxed()
        self.click_bar()
        # The attempt ends with the heading hidden: wait for that frame.
        expected = layout.composed(self.picture, layout.SHIFT_WITHOUT_BAR, ("Logo", "Image2"))
        heading_gone = (lambda image: not layout.drawn_pixels(image, expected,
                                                              layout.CONTROLS["Label2"], 8))
        working = self.wait_screen("working", extra=heading_gone)
        self.assert_working(working, succeeded=True, highlight=highlight)

        completion = self.wait_screen("completion")
        completion_caption = self.assert_completion(completion)
        self.assertNotEqual(welcome_caption.tobytes(), completion_caption.tobytes(),
                            "the bar's caption did not change")

        self.click(*layout.LINK.centre)
        addresses = browser.wait_for(1)
        self.note(f"opened {addresses}")
        self.assertRegex(addresses[0], r"^https?://(m\.)?vk\.com/\S+$", "community address")
        self.assertEqual(self.screen().tobytes(), completion.tobytes(),
                         "the click on the link changed the screen")

        self.click_bar()
        self.assert_exit_zero()
        self.assertEqual(len(browser.settled()), 1, "the page was opened more than once")


class ErrorBoxOnly(E2ETest):
    """A start whose window cannot be built: one error box, no window, exit 0."""

    def assert_error_box_only(self, exe, name: str, message: str):
        self.start(exe, name)
        box = self.session.wait_box()
        self.shot("error-box")
        self.note(f"box {box}")
        self.assertEqual(box.message, message)
        self.assertEqual([b["text"] for b in box.buttons], ["OK"])
        self.assertTrue(box.icon, "the error box has no icon")

        shown = [w for w in self.session.windows() if w["visible"]]
        self.assertEqual([(w["class"], w["text"]) for w in shown], [("#32770", BOX_CAPTION)],
                         f"visible windows besides the box: {shown}")
        self.assertEqual([w.name for w in self.xvfb.x.windows()], [BOX_CAPTION],
                         "viewable X windows")

        self.dismiss(box)
        # A second box would keep the program running past this bound.
        self.assert_exit_zero()
        self.assertFalse(self.xvfb.x.named(MAIN_CAPTION), "the main window showed")


class MissingFormDescription(ErrorBoxOnly):
    """Built without its form description."""

    def test_error_box_and_no_window(self):
        self.assert_error_box_only(self.config.exe_noform, "TSUninstaller-noform.exe",
                                   "Resource TTessarine not found.")


class UnreadablePicture(ErrorBoxOnly):
    """Built with the close label's picture cut off halfway through its pixel
    data: the pictures are checked as the form is read, although their pixels
    are decoded only when first drawn."""

    def test_error_box_and_no_window(self):
        self.assert_error_box_only(self.config.exe_cut_picture, "TSUninstaller-cutpicture.exe",
                                   "The picture cannot be read.")
