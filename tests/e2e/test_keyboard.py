"""The window used from the keyboard alone: Enter, Space and Esc on each
screen, Tab and its focus rectangle, a key held down, keys under a message box.
The welcome and completion screens before Tab are compared with the pixels of
tests/e2e/reference, which the build before keyboard use drew under Wine."""

import time
from contextlib import contextmanager

from PIL import Image, ImageChops

from e2ecase import LAUNCHER_RUNNING, REPO, BrowserLog, E2ETest, layout, poll
from screens import ScreenChecks

REFERENCE = REPO / "tests" / "e2e" / "reference"
BAR_FOCUS_INSET = 4   # the focus rectangle's distance from the bar's edges


def reference(name: str) -> Image.Image:
    return Image.open(REFERENCE / f"{name}.png").convert("RGB")


def frame(rect: layout.Rect, inset=0) -> set:
    """The pixels of a rectangle's one-pixel outline, inset from its edges."""
    left, top = rect.left + inset, rect.top + inset
    right, bottom = rect.right - 1 - inset, rect.bottom - 1 - inset
    return ({(x, y) for x in range(left, right + 1) for y in (top, bottom)}
            | {(x, y) for y in range(top, bottom + 1) for x in (left, right)})


class KeyboardTest(E2ETest, ScreenChecks):
    def key(self, name: str) -> None:
        self.xvfb.key(name)
        self.note(f"key {name}")

    @contextmanager
    def held(self, name: str):
        """The key down for the block, and up after it, however it ends."""
        self.xvfb.xdotool("keydown", name)
        self.note(f"{name} down")
        try:
            yield
        finally:
            self.xvfb.xdotool("keyup", name)
            self.note(f"{name} up")

    def assert_reference(self, image, name: str) -> None:
        diff = ImageChops.difference(image, reference(name))
        self.assertIsNone(diff.getbbox(), f"the {name} screen differs from its reference "
                          f"pixels within {diff.getbbox()}")

    def assert_focus_frame(self, image, name: str, rect: layout.Rect, inset=0) -> None:
        """The screen is its reference but for a dotted outline of rect."""
        diff = ImageChops.difference(image, reference(name)).convert("L")
        changed = {(x, y) for y in range(diff.height) for x in range(diff.width)
                   if diff.getpixel((x, y))} if diff.getbbox() else set()
        outline = frame(rect, inset)
        self.assertEqual(changed - outline, set(), "pixels changed off the focus rectangle")
        self.assertGreaterEqual(len(changed), len(outline) // 3,
                                f"no focus rectangle around {rect}: {len(changed)} of "
                                f"{len(outline)} outline pixels changed")

    def assert_unchanged(self, before, what: str) -> None:
        time.sleep(0.5)   # what a key would have drawn, drawn by now
        self.assertTrue(self.session.running(), f"the program ended after {what}")
        self.assertEqual(self.screen().tobytes(), before.tobytes(), f"{what} changed the screen")

    def start_with_reference(self):
        staged = self.stage()
        welcome = self.start_to_welcome()
        self.assert_welcome(welcome)
        self.assert_reference(welcome, "welcome")
        self.assert_sandboxed()
        return staged

    def assert_removed_by_first_press(self, staged):
        self.assertFalse(staged.exists(staged.exe), "the launcher's executable is still there")
        self.assertIsNone(staged.key_values(), "the registration key is still there")

    def assert_all_removed(self, staged):
        self.assert_exit_zero()
        poll(lambda: not staged.still_there(), 90, interval=0.2,
             what="removal of " + ", ".join(map(str, staged.still_there())))
        self.prefix.wait_idle()
        self.assertEqual(staged.damaged_sentinels(), [])

    def assert_left_alone(self, staged):
        self.assert_exit_zero()
        self.prefix.wait_idle()
        self.assertEqual(staged.untouched(), [])
        self.assertEqual(staged.key_values(), staged.values_as_queried, "registration values")


class PressKeys(KeyboardTest):
    """Enter and Space press the bar on the welcome and the completion screen;
    Esc does nothing while the close label is hidden (working, completion).
    Esc on the welcome screen is a cell of test_flow.CLOSE_CELLS."""

    def run_with(self, key: str):
        staged = self.start_with_reference()
        self.key(key)
        working = self.wait_screen("working")
        self.key("Escape")
        completion = self.wait_screen("completion")
        self.assertTrue(self.session.running(), "Esc on the working screen closed the window")
        self.assert_removed_by_first_press(staged)
        self.assert_completion(completion)
        self.assert_reference(completion, "completion")
        self.key("Escape")
        self.assert_unchanged(completion, "Esc on the completion screen")
        self.assertTrue(working)
        self.key(key)
        self.assert_all_removed(staged)

    def test_enter(self):
        self.run_with("Return")

    def test_space(self):
        self.run_with("space")


class TabKey(KeyboardTest):
    """Tab and Shift+Tab move among the clickable items, drawing the focus
    rectangle from the first Tab on; Enter and Space press the focused one."""

    def test_tab_on_welcome(self):
        staged = self.start_with_reference()
        self.key("Tab")
        self.assert_focus_frame(self.wait_changed("welcome"), "welcome", layout.CLOSE_LABEL)
        self.key("shift+Tab")
        self.assert_focus_frame(self.wait_changed("welcome", layout.CLOSE_LABEL), "welcome", layout.BAR,
                                BAR_FOCUS_INSET)
        self.key("Tab")
        self.assert_focus_frame(self.wait_changed("welcome", layout.BAR), "welcome", layout.CLOSE_LABEL)
        self.key("Return")   # on the close label: its click
        self.assert_left_alone(staged)

    def test_tab_on_completion(self):
        staged = self.start_with_reference()
        browser = BrowserLog(self.prefix)
        self.key("Return")
        completion = self.wait_screen("completion")
        self.assert_reference(completion, "completion")
        self.assert_removed_by_first_press(staged)
        self.key("Tab")
        on_link = self.wait_changed("completion")
        self.assert_focus_frame(on_link, "completion", layout.LINK)
        self.key("space")
        self.note(f"opened {browser.wait_for(1)}")
        time.sleep(1.6)   # a tick of the timer, which asks for the completion screen again
        self.assert_unchanged(on_link, "Space on the link")
        self.key("Return")
        browser.wait_for(2)
        self.key("Tab")
        self.assert_focus_frame(self.wait_changed("completion", layout.LINK), "completion", layout.BAR,
                                BAR_FOCUS_INSET)
        self.key("Return")
        self.assert_all_removed(staged)
        self.assertEqual(len(browser.settled()), 2, "Space and Enter on the link")

    def wait_changed(self, screen: str, away_from: layout.Rect | None = None):
        """That screen with a focus rectangle, off away_from when given."""
        expected = reference(screen)

        def changed(image):
            diff = ImageChops.difference(image, expected).getbbox()
            if not diff:
                return False
            if away_from is None:
                return True
            left, top, right, bottom = diff
            return not (away_from.left <= left and right <= away_from.right
                        and away_from.top <= top and bottom <= away_from.bottom)
        return self.wait_screen(screen, extra=changed, label=f"{screen}-focus")


class HeldKeys(KeyboardTest):
    def test_enter_held_through_completion(self):
        """The press that removes the game data must be meant: Enter held down
        from the first press on presses nothing on the completion screen."""
        staged = self.start_with_reference()
        with self.held("Return"):
            completion = self.wait_screen("completion")
            time.sleep(1.5)   # the keyboard's repeats, had one acted
            self.assert_unchanged(completion, "Enter held through the completion screen")
        self.assert_unchanged(completion, "the release of Enter")
        self.assert_reference(self.screen(), "completion")
        self.assert_removed_by_first_press(staged)
        self.key("Return")
        self.assert_all_removed(staged)

    def test_enter_held_as_the_window_appears(self):
        """The key that started the program, still down, presses nothing on
        the welcome screen; once released, the next press does."""
        staged = self.stage()
        with self.held("Return"):
            welcome = self.start_to_welcome()
            self.assert_reference(welcome, "welcome")
            self.assert_sandboxed()
            time.sleep(1.5)   # the keyboard's repeats, had one acted
            self.assert_unchanged(welcome, "Enter held as the window appeared")
        self.assert_unchanged(welcome, "the release of Enter")
        self.key("Return")
        self.wait_screen("completion")
        self.assert_removed_by_first_press(staged)
        self.session.close_from_taskbar()
        self.assert_exit_zero()


class UnderMessageBox(KeyboardTest):
    def test_keys_reach_only_the_box(self):
        """Esc under the box would close the window, were it the window's."""
        staged = self.stage()
        launcher = self.run_launcher(staged)
        self.assert_reference(self.start_to_welcome(), "welcome")
        self.assert_sandboxed()
        self.key("Return")
        box = self.session.wait_box()
        self.assertEqual(box.message, LAUNCHER_RUNNING)
        for key in ("Escape", "Tab", "space"):
            self.key(key)
            if key == "Tab":
                continue   # moves nothing but the box's own focus
            box = self.session.wait_box(other_than=box.hwnd)
            self.note(f"box again after {key}: {box}")
            self.assertEqual(box.message, LAUNCHER_RUNNING)
            self.assertTrue(self.session.running(), f"{key} under the box closed the window")
        self.stop_launcher(launcher)
        self.key("Return")
        completion = self.wait_screen("completion")
        self.assert_reference(completion, "completion")
        self.assert_unchanged(completion, "the completion screen after the box's Enter")
        self.assertEqual(self.session.boxes(), [], "a box after the launcher ended")
        self.key("Return")
        self.assert_all_removed(staged)
