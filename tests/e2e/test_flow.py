"""The uninstall driven by the mouse, as a person does it, with the registry
and the files checked from outside afterwards."""

import time

from e2ecase import LAUNCHER_RUNNING, BrowserLog, E2ETest, layout, poll
from screens import ScreenChecks
from tsudrive import staging
from tsudrive.session import MAIN_CAPTION
from tsudrive.xdisplay import XWindow
TIMER_MS = 1500
COLOR_HIGHLIGHT = 13


class FlowTest(E2ETest, ScreenChecks):
    def press_to_completion(self) -> float:
        """First press on the bar, the working screen, then the completion screen;
        gives the seconds from the press to the completion screen."""
        self.assert_sandboxed()
        pressed = self.click_bar()
        self.wait_screen("working")
        self.wait_screen("completion")
        elapsed = self.seen - pressed
        self.note(f"completion screen {elapsed * 1000:.0f} ms after the press")
        return elapsed

    def assert_removed_by_first_press(self, staged: staging.Installation):
        self.assertFalse(staged.exists(staged.exe), "the launcher's executable is still there")
        self.assertIsNone(staged.key_values(), "the registration key is still there")

    def assert_left_alone(self, staged: staging.Installation):
        """The program touched nothing: every staged file, the registration."""
        self.assertEqual(staged.untouched(), [])
        self.assertEqual(staged.key_values(), staged.values_as_queried, "registration values")
        self.assertIsNone(staged.record_values(), "a record was written")
        self.assertEqual(staged.damaged_sentinels(), [])

    def client_rect(self, box) -> layout.Rect:
        left, top, right, bottom = box.rect
        return layout.Rect(left - self.origin[0], top - self.origin[1], right - left,
                           bottom - top)

    def main_window(self) -> XWindow:
        (window,) = self.xvfb.x.named(MAIN_CAPTION)
        return window


class WholeRun(FlowTest):
    def test_whole_run_by_mouse(self):
        staged = self.stage()
        self.start_to_welcome()
        elapsed = self.press_to_completion()
        self.assertGreaterEqual(elapsed * 1000, TIMER_MS - 100,
                                "the completion screen came before the timer's interval")
        self.assert_removed_by_first_press(staged)
        self.assertEqual(staged.damaged_sentinels(), [])

        self.assert_sandboxed()
        self.click_bar()
        self.assert_exit_zero()
        gone = poll(lambda: not staged.still_there(), 90, interval=0.2,
                    what="removal of " + ", ".join(map(str, staged.still_there())))
        self.assertTrue(gone)
        self.note("executable, key, install folder, .minecraft and shortcut gone")
        self.prefix.wait_idle()
        self.assertEqual(staged.damaged_sentinels(), [])
        self.assertIsNone(staged.key_values())
        self.assertIsNone(staged.record_values(), "the record")


class LauncherRunning(FlowTest):
    def test_message_comes_back_until_launcher_ends(self):
        staged = self.stage()
        launcher = self.run_launcher(staged)
        self.start_to_welcome()
        highlight = self.session.system_colour(COLOR_HIGHLIGHT)
        self.assert_sandboxed()
        self.click_bar()

        previous = None
        for round in range(3):
            box = self.session.wait_box(other_than=previous)
            self.note(f"box {box}")
            self.assertEqual(box.message, LAUNCHER_RUNNING)
            self.assertEqual([b["text"] for b in box.buttons], ["OK"])
            self.assertFalse(box.icon, "the launcher message has an icon")
            self.assertEqual(len(self.session.boxes()), 1, "more than one box")
            main = [w for w in self.session.windows() if w["text"] == MAIN_CAPTION]
            self.assertEqual(box.owner, main[0]["hwnd"], "the box is not over the main window")
            self.assertFalse(main[0]["enabled"], "the main window takes input under the box")
            left, top, right, bottom = box.rect
            width, height = self.screen_size   # the work area, with no window manager
            self.assertLessEqual(abs((left + right) - width), 1, f"not centred across: {box.rect}")
            self.assertLessEqual(abs((top + bottom) - height), 1, f"not centred down: {box.rect}")
            image = self.shot(f"launcher-message-{round + 1}")
            self.assert_box_buttons_of_version_6(image, box, self.origin, highlight)
            self.assert_working(image, succeeded=False, highlight=highlight,
                                covered=self.client_rect(box))
            self.assertTrue(staged.exists(staged.exe), "the held executable went away")
            self.assertEqual(staged.key_values(), staged.values_as_queried, "registration values")
            if round < 2:
                self.dismiss(box)       # the launcher still runs: the box comes back
                previous = box.hwnd

        self.stop_launcher(launcher)
        dismissed = time.monotonic()
        self.dismiss(box)
        self.wait_screen("completion")
        elapsed = self.seen - dismissed
        self.note(f"completion screen {elapsed * 1000:.0f} ms after the last dismissal")
        self.assertGreaterEqual(elapsed * 1000, TIMER_MS - 100)
        self.assertEqual(self.session.boxes(), [], "a box after the launcher ended")
        self.assert_removed_by_first_press(staged)

        self.click_bar()
        self.assert_exit_zero()
        poll(lambda: not staged.still_there(), 90, interval=0.2, what="the clean-up")
        self.prefix.wait_idle()
        self.assertEqual(staged.damaged_sentinels(), [])


class LauncherAlreadyGone(FlowTest):
    def test_a_launcher_no_longer_there_goes_on_after_the_message(self):
        """The player deleted the launcher by hand: the message once, then the
        uninstall goes on as after its deletion, and ends with nothing left."""
        staged = self.stage()
        self.prefix.unix(staged.exe).unlink()
        self.start_to_welcome()
        self.assert_sandboxed()
        self.click_bar()
        box = self.session.wait_box()
        self.note(f"box {box}")
        self.assertEqual(box.message, LAUNCHER_RUNNING)
        self.dismiss(box)
        self.wait_screen("completion")
        self.assertEqual(self.session.boxes(), [], "the message came back")
        self.assertIsNone(staged.key_values(), "the registration is still there")
        self.assertEqual(staged.record_values(),
                         {"InstallLocation": ("REG_SZ", str(staged.install_dir))})
        self.assert_sandboxed()
        self.click_bar()
        self.assert_exit_zero()
        poll(lambda: not staged.still_there(), 90, interval=0.2, what="the clean-up")
        self.prefix.wait_idle()
        self.assertIsNone(staged.record_values(), "the record is still there")
        self.assertEqual(staged.damaged_sentinels(), [])


class NoRegistration(FlowTest):
    def test_with_no_registration_no_key_is_created(self):
        """A fresh prefix has the keys down to CurrentVersion and no Uninstall key;
        the press reads no entry, says so once and leaves the registry as it was."""
        current_version = staging.UNINSTALL.rsplit("\\", 1)[0]
        before = self.prefix.reg_query(current_version)
        self.assertIsNotNone(before, "the prefix has no CurrentVersion key")
        self.assertIsNone(self.prefix.reg_query(staging.UNINSTALL),
                          "the prefix has an Uninstall key")
        self.start_to_welcome()
        self.assert_sandboxed()
        self.press_told_once_then_close()
        self.prefix.wait_idle()
        self.assertIsNone(self.prefix.reg_query(staging.KEY), "the entry's key was created")
        self.assertIsNone(self.prefix.reg_query(staging.UNINSTALL),
                          "the Uninstall key was created")
        self.assertEqual(self.prefix.reg_query(current_version), before)
        self.assertIsNone(self.prefix.reg_query(staging.RECORD), "a record was written")


# The ways a window is asked to close, as a person or another program asks.
CLOSE_REQUESTS = {
    "close_label": lambda t: t.click(*layout.CLOSE_LABEL.centre),
    # WM_DELETE_WINDOW, what a window manager sends for its close button.
    "window_manager_close": lambda t: t.xvfb.x.request_close(t.main_window().id),
    # WM_SYSCOMMAND SC_CLOSE, what the taskbar's close command sends.
    "taskbar_close": lambda t: t.session.close_from_taskbar(),
    # WM_CLOSE, as another program asks the window to close.
    "wm_close": lambda t: t.session.ask_to_close(),
    # Typed on the keyboard, which goes to the window with the focus.
    "alt_f4": lambda t: t.typed("alt+F4"),
    "escape": lambda t: t.typed("Escape"),
}

# What a request does on a screen.
CLOSES = "closes: exit 0, nothing removed, no record"
KEEPS_RECORD = "closes: exit 0, the folders stay, the record kept for the next run"
IGNORED = "ignored: the screen stays, and the bar then finishes the uninstall"

# Each request on each screen. On the completion screen the close label is
# hidden and Esc does nothing.
CLOSE_CELLS = [
    ("close_label", "welcome", CLOSES),
    ("close_label", "completion", IGNORED),
    ("window_manager_close", "welcome", CLOSES),
    ("window_manager_close", "completion", KEEPS_RECORD),
    ("taskbar_close", "welcome", CLOSES),
    ("taskbar_close", "completion", KEEPS_RECORD),
    ("wm_close", "welcome", CLOSES),
    ("wm_close", "completion", KEEPS_RECORD),
    ("alt_f4", "welcome", CLOSES),
    ("alt_f4", "completion", KEEPS_RECORD),
    ("escape", "welcome", CLOSES),
    ("escape", "completion", IGNORED),
]


class Closing(FlowTest):
    """One test for each cell of CLOSE_CELLS: test_<request>_on_<screen>."""

    def typed(self, keys: str) -> None:
        self.xvfb.key(keys)
        self.note(f"typed {keys}")

    def close_cell(self, request: str, screen: str, outcome: str):
        self.note(f"{request} on the {screen} screen: {outcome}")
        staged = self.stage()
        welcome = self.start_to_welcome()
        if screen == "welcome":
            self.assert_welcome(welcome)
        else:
            self.press_to_completion()
            self.assert_removed_by_first_press(staged)
        shown = self.screen()
        CLOSE_REQUESTS[request](self)
        if outcome == IGNORED:
            time.sleep(0.5)   # what the request would have drawn, drawn by now
            self.assertTrue(self.session.running(), f"{request} ended the program")
            self.assertEqual(self.screen().tobytes(), shown.tobytes(),
                             f"{request} changed the {screen} screen")
            self.assertEqual(staged.record_values(),
                             {"InstallLocation": ("REG_SZ", str(staged.install_dir))})
            self.assert_sandboxed()
            self.click_bar()
            self.assert_exit_zero()
            poll(lambda: not staged.still_there(), 90, interval=0.2, what="the clean-up")
            self.prefix.wait_idle()
            self.assertEqual(staged.damaged_sentinels(), [])
            self.assertIsNone(staged.record_values(), "the record")
            return
        self.assert_exit_zero()
        # Every process of the prefix has ended: a clean-up would have run by now.
        self.prefix.wait_idle()
        if outcome == CLOSES:
            self.assert_left_alone(staged)
            return
        for path in (staged.install_dir, staged.minecraft, staged.shortcut):
            self.assertTrue(staged.exists(path), f"{path} was removed")
        self.assertEqual([p for p in staged.untouched() if not p.startswith(str(staged.exe))],
                         [], "files other than the executable changed")
        self.assertEqual(staged.damaged_sentinels(), [])
        # The next run offers to finish.
        self.assertEqual(staged.record_values(),
                         {"InstallLocation": ("REG_SZ", str(staged.install_dir))})


def _add_close_cells():
    for request, screen, outcome in CLOSE_CELLS:
        def test(self, request=request, screen=screen, outcome=outcome):
            self.close_cell(request, screen, outcome)
        test.__name__ = f"test_{request}_on_{screen}"
        test.__doc__ = f"{request} on the {screen} screen {outcome}"
        setattr(Closing, test.__name__, test)


_add_close_cells()


class Clicks(FlowTest):
    def test_press_on_bar_released_elsewhere_does_nothing(self):
        staged = self.stage()
        self.start_to_welcome()
        window = self.main_window()
        for where, point in (("over the window", self.at(517, 300)),
                             ("outside the window", (window.x + window.width + 20, 5))):
            self.xvfb.move(*self.at(*layout.BAR.centre))
            self.xvfb.press()
            self.xvfb.move(*point)
            self.xvfb.release()
            self.note(f"pressed on the bar, released {where}")
        self.shot("after-releases")
        # No control takes the keyboard focus, not even the bar once pressed.
        self.assertIn(self.session.focus(), ("TSU.Form", None), "a control has the focus")
        # The click on the close label comes after those releases: if one of them
        # had clicked the bar, the close label would be gone and the launcher too.
        self.click(*layout.CLOSE_LABEL.centre)
        self.assert_exit_zero()
        self.prefix.wait_idle()
        self.assert_left_alone(staged)

    def test_other_buttons_click_nothing(self):
        staged = self.stage()
        # The bar: clicks are taken in order, so had the middle or right button
        # clicked it, the close label's click would find the launcher gone.
        self.start_to_welcome()
        for button in (2, 3):
            self.xvfb.click(*self.at(*layout.BAR.centre), button=button)
        self.note("middle and right button on the bar")
        self.click(*layout.CLOSE_LABEL.centre)
        self.assert_exit_zero()
        self.prefix.wait_idle()
        self.assert_left_alone(staged)

        # The close label: had they closed the program, the bar's press after
        # them would bring no completion screen.
        self.start_to_welcome()
        for button in (2, 3):
            self.xvfb.click(*self.at(*layout.CLOSE_LABEL.centre), button=button)
        self.note("middle and right button on the close label")
        self.click_bar()
        self.wait_screen("completion")
        self.assert_removed_by_first_press(staged)
        self.session.close_from_taskbar()
        self.assert_exit_zero()

    def test_double_click_counts_once(self):
        staged = self.stage()
        browser = BrowserLog(self.prefix)
        self.start_to_welcome()
        self.assert_sandboxed()
        pressed = time.monotonic()
        self.xvfb.double_click(*self.at(*layout.BAR.centre))
        self.note("double click on the bar")
        self.wait_screen("completion")
        self.note(f"completion {1000 * (self.seen - pressed):.0f} ms after")
        # A second attempt would have found the executable gone and said so.
        self.assertEqual(self.session.boxes(), [], "a second removal attempt ran")
        self.assert_removed_by_first_press(staged)

        self.xvfb.double_click(*self.at(*layout.LINK.centre))
        self.note("double click on the link")
        browser.wait_for(1)
        self.click(*layout.LINK.centre)
        browser.wait_for(2)
        self.click_bar()
        self.assert_exit_zero()
        self.assertEqual(len(browser.settled()), 2,
                         "a double click and a click on the link opened the page "
                         f"{len(browser.addresses())} times")

    def test_link_area_does_nothing_before_completion(self):
        staged = self.stage()
        browser = BrowserLog(self.prefix)
        welcome = self.start_to_welcome()
        link = layout.LINK
        for x, y in (link.centre, (link.left + 2, link.top + 2),
                     (link.right - 3, link.bottom - 3)):
            self.click(x, y)
        # Clicks are taken in order: once the close label's click has ended the
        # program, the clicks before it have been handled.
        self.assertEqual(self.screen().tobytes(), welcome.tobytes(), "the screen changed")
        self.click(*layout.CLOSE_LABEL.centre)
        self.assert_exit_zero()
        self.assertEqual(browser.settled(), [], "the page was opened")
        self.assert_left_alone(staged)


class RegistryErrors(FlowTest):
    def test_display_icon_dword(self):
        staged = self.stage(DisplayIcon=("REG_DWORD", 1))
        self.start_to_welcome()
        highlight = self.session.system_colour(COLOR_HIGHLIGHT)
        self.assert_sandboxed()
        self.click_bar()
        box = self.session.wait_box()
        self.note(f"box {box}")
        self.assertEqual(box.message, "Invalid data type for 'DisplayIcon'")
        self.assertEqual([b["text"] for b in box.buttons], ["OK"])
        self.assertTrue(box.icon, "the error display has no icon")
        image = self.shot("error-box")
        self.assert_box_buttons_of_version_6(image, box, self.origin, highlight)
        self.assert_working(image, succeeded=False, highlight=highlight,
                            covered=self.client_rect(box))
        self.dismiss(box)
        # After the display the welcome screen comes back: the bar and the
        # close label work again, and the close label ends the program.
        welcome = self.wait_screen("welcome", label="welcome-after-error")
        self.assert_welcome(welcome)
        self.assertEqual(self.session.boxes(), [], "a box after the dismissal")
        self.click(*layout.CLOSE_LABEL.centre)
        self.assert_exit_zero()
        self.prefix.wait_idle()
        self.assert_left_alone(staged)
