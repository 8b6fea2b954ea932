"""What a screen reader finds in the window, asked from another process as a
reader asks (AccessibleObjectFromWindow, tests/e2e/reader.cpp): the window's
title, each shown item's role, name, state and default action on the welcome,
working and completion screens, the presses made through them, and what a
reader listening to the window's events hears, from its first show on."""

import select
import subprocess
from pathlib import Path

from e2ecase import LAUNCHER_RUNNING, BrowserLog, E2ETest, _setting, layout, poll, texts
from tsudrive import form
from tsudrive.session import MAIN_CAPTION, PROGRAM_DIR, TOOLS_DIR, answers

# The system's numbers (oleacc.h).
ROLE_CLIENT, ROLE_TEXT, ROLE_BUTTON, ROLE_LINK, ROLE_PROGRESS = 0x0A, 0x29, 0x2B, 0x1E, 0x30
UNAVAILABLE, FOCUSED, READONLY, LINKED, FOCUSABLE = 0x1, 0x4, 0x40, 0x400000, 0x100000
PRESS, JUMP = "Нажать", "Перейти"

CAPTIONS = {name: p.get("Caption") for name, _, p in form.controls()}
TEXTS = texts.read()


def text(name, caption=None):
    return {"role": ROLE_TEXT, "name": caption or CAPTIONS[name], "value": None,
            "state": READONLY, "action": None, "control": name}


def button(name, caption, focused=False):
    return {"role": ROLE_BUTTON, "name": caption, "value": None,
            "state": FOCUSABLE | (FOCUSED if focused else 0), "action": PRESS, "control": name}


WELCOME = [text("Label2"), text("Label3"), text("Label4"),
           button("Panel1", CAPTIONS["Panel1"], focused=True),
           button("Label1", CAPTIONS["Label1"].strip())]
COMPLETION = [text("Label3", TEXTS["kCompletedCaption"]),
              text("Label4", TEXTS["kThanksCaption"]),
              {"role": ROLE_LINK, "name": CAPTIONS["tsLink"], "value": None,
               "state": FOCUSABLE | LINKED, "action": JUMP, "control": "tsLink"},
              button("Panel1", TEXTS["kCloseCaption"], focused=True)]


def progress(percent):
    """Named by the window's title: the heading above it goes once the bar is full."""
    return {"role": ROLE_PROGRESS, "name": MAIN_CAPTION, "value": f"{percent}%",
            "state": READONLY, "action": None, "control": "ProgressBar1"}


class ReaderTest(E2ETest):
    def setUp(self):
        super().setUp()
        self.reader = self.prefix.install(self.config.reader, TOOLS_DIR / "e2e-reader.exe")

    def ask(self, *args) -> list[dict]:
        result = self.prefix.run(self.reader, *args, timeout=90)
        self.assertIn(result.returncode, (0, 3), result.stderr.decode(errors="replace"))
        return answers(result.stdout)

    def tree(self) -> tuple[dict, list[dict]]:
        found = self.ask("tree", MAIN_CAPTION)
        self.assertTrue(found, "no accessible object for the window")
        self.note(f"tree {found}")
        return found[0], found[1:]

    def assert_children(self, children, expected, label, disabled=False):
        seen = [{key: child[key] for key in ("role", "name", "value", "state", "action")}
                for child in children]
        wanted = [{key: item[key] for key in ("role", "name", "value", "state", "action")}
                  for item in expected]
        if disabled:
            for item in wanted:
                item["state"] = (item["state"] & ~FOCUSED) | UNAVAILABLE
        self.assertEqual(seen, wanted, f"{label}: the children a reader finds")
        for child, item in zip(children, expected):
            rect = layout.CONTROLS[item["control"]]
            x, y = self.origin
            self.assertEqual(child["location"],
                             [x + rect.left, y + rect.top, x + rect.right, y + rect.bottom],
                             f"{label}: where {item['control']} lies")

    def press(self, name: str) -> None:
        (answer,) = self.ask("press", MAIN_CAPTION, name)
        self.note(f"default action of {name!r}: {answer}")
        self.assertEqual(answer["result"], 0, f"the default action of {name!r} failed")


class Screens(ReaderTest):
    def test_names_roles_states_and_actions(self):
        staged = self.stage()
        browser = BrowserLog(self.prefix)
        self.start_to_welcome()
        window, children = self.tree()
        self.assertEqual((window["role"], window["name"]), (ROLE_CLIENT, MAIN_CAPTION))
        self.assertEqual(window["location"], [*self.origin, self.origin[0] + 1035,
                                              self.origin[1] + 615])
        self.assert_children(children, WELCOME, "welcome screen")

        self.assert_sandboxed()
        self.press(CAPTIONS["Panel1"])
        self.wait_screen("completion")
        self.assertFalse(staged.exists(staged.exe), "the bar's default action removed nothing")
        _, children = self.tree()
        self.assert_children(children, COMPLETION, "completion screen")

        self.press(CAPTIONS["tsLink"])
        browser.wait_for(1)
        self.assert_sandboxed()
        self.press(TEXTS["kCloseCaption"])
        self.assert_exit_zero()
        poll(lambda: not staged.still_there(), 90, interval=0.2, what="the clean-up")
        self.assertEqual(len(browser.settled()), 1)

    def test_working_screen_under_the_message_box(self):
        """While the launcher runs, the working screen shows its heading and an
        empty progress bar; the box disables the window."""
        staged = self.stage()
        launcher = self.run_launcher(staged)
        self.start_to_welcome()
        self.assert_sandboxed()
        self.press(CAPTIONS["Panel1"])
        box = self.session.wait_box()
        self.assertEqual(box.message, LAUNCHER_RUNNING)
        _, children = self.tree()
        self.assert_children(children, [text("Label2"), progress(0)], "working screen",
                             disabled=True)
        self.stop_launcher(launcher)
        self.dismiss(box)
        # The 1.5 s between the removal and the completion screen.
        self.wait_screen("working", extra=lambda image: not layout.drawn_pixels(
            image, layout.composed(self.picture, layout.SHIFT_WITHOUT_BAR, ("Logo", "Image2")),
            layout.CONTROLS["Label2"], 8))
        _, children = self.tree()
        if len(children) != len(COMPLETION):   # not yet the completion screen
            self.assert_children(children, [progress(100)], "working screen after the removal")
        self.wait_screen("completion")
        self.session.close_from_taskbar()
        self.assert_exit_zero()


class PlantedLibrary(ReaderTest):
    def test_accessibility_library_from_the_system_directory(self):
        """An oleacc.dll beside the program, preferred to the system's: the
        first question loads the system's own, and the reader is answered."""
        canary = Path(_setting("TSU_CANARIES")) / "oleacc.dll"
        self.stage()
        self.prefix.dll_overrides = "oleacc=n,b"
        self.prefix.install(canary, PROGRAM_DIR / "oleacc.dll")
        self.start_to_welcome()
        _, children = self.tree()
        self.assert_children(children, WELCOME, "welcome screen")
        self.session.close_from_taskbar()
        self.assert_exit_zero()
        loaded = [marker.name for marker in self.prefix.unix(PROGRAM_DIR).iterdir()
                  if marker.name.lower().endswith(".dll.loaded")]
        self.assertEqual(loaded, [], "loaded from the program's folder")


class Events(ReaderTest):
    def listen(self) -> subprocess.Popen:
        """A reader that listens to the window from before it appears."""
        listener = subprocess.Popen(["wine", str(self.reader), "events", MAIN_CAPTION],
                                    env=self.prefix.env(), cwd=self.prefix.drive_c,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL)
        self.processes.append(listener)
        ready, _, _ = select.select([listener.stdout], [], [], 90)
        self.assertTrue(ready and b"ready" in listener.stdout.readline(), "no listener")
        return listener

    def heard(self, listener: subprocess.Popen) -> list[dict]:
        listener.stdin.close()
        heard = answers(listener.stdout.read())
        listener.wait(timeout=30)
        self.note(f"heard {heard}")
        return heard

    def test_first_show_tells_the_focused_bar(self):
        """The window, once shown, tells a reader listening from before it
        appeared that the bar has the focus: once, with nothing pressed."""
        self.stage()
        listener = self.listen()
        try:
            self.start_to_welcome()
            _, children = self.tree()
        finally:
            heard = self.heard(listener)
        bar = next(i for i, item in enumerate(WELCOME, 1) if item["control"] == "Panel1")
        self.assertEqual(children[bar - 1]["name"], CAPTIONS["Panel1"], "the bar's child id")
        told = {"event": "focus", "child": bar, "shown": True, "name": CAPTIONS["Panel1"],
                "state": FOCUSABLE | FOCUSED}
        focus = [event for event in heard if event["event"] == "focus"]
        self.assertEqual(focus[-1:], [told], "the bar focused, last")
        self.assertEqual([event for event in focus if event["child"] != 0], [told],
                         "the bar told once")
        self.session.close_from_taskbar()
        self.assert_exit_zero()

    def test_new_screen_is_told(self):
        """A reader that listens hears the new heading and the focused bar."""
        self.stage()
        self.start_to_welcome()
        listener = self.listen()
        try:
            self.assert_sandboxed()
            self.click_bar()
            self.wait_screen("completion")
            self.xvfb.key("Tab")
            self.wait_screen("completion", extra=lambda image: layout.drawn_pixels(
                image, layout.placed_background(self.picture, layout.SHIFT_WITH_BAR),
                layout.Rect(layout.LINK.left, layout.LINK.top, layout.LINK.width, 1)))
        finally:
            heard = self.heard(listener)
        names = [event.get("name") for event in heard]
        self.assertIn(("reorder", 0, MAIN_CAPTION),
                      [(event["event"], event["child"], event.get("name")) for event in heard])
        self.assertIn(TEXTS["kCompletedCaption"], names, "the completion's heading")
        focus = [event["name"] for event in heard if event["event"] == "focus"]
        self.assertEqual(focus[-2:], [TEXTS["kCloseCaption"], CAPTIONS["tsLink"]],
                         "the focus on the bar, then on the link after Tab")
        self.session.close_from_taskbar()
        self.assert_exit_zero()
