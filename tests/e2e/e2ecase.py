"""The fixture of every end-to-end test: a fresh sealed prefix, a private Xvfb,
the program under Wine, screenshots kept as artefacts, and the checks a person
would make by looking."""

import os
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests"))

from tsudrive import layout, staging, texts  # noqa: E402
from tsudrive.prefix import Prefix, poll  # noqa: E402
from tsudrive.session import Session  # noqa: E402
from tsudrive.xdisplay import Xvfb  # noqa: E402

LAUNCHER_RUNNING = texts.read()["kLauncherRunningMessage"]
# The stand-in launcher's folder of markers: "ready" once it runs, "stop" to end it.
LAUNCHER_MARKERS = "C:\\e2e\\launcher"
# A game of its own that holds a file of the install (hold_file).
GAME_MARKERS = "C:\\e2e\\game"
GAME_EXE = "C:\\e2e\\game.exe"


def _setting(name: str) -> Path:
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest(f"{name} is not set: run these tests through ctest")
    return Path(value)


class Config:
    """Paths handed down by ctest (tests/e2e/CMakeLists.txt)."""

    def __init__(self):
        self.exe = _setting("TSU_EXE")
        self.exe_noform = _setting("TSU_EXE_NOFORM")
        self.exe_cut_picture = _setting("TSU_EXE_CUTPICTURE")
        self.exe_slow_exit = _setting("TSU_EXE_SLOWEXIT")
        self.exe_crash = _setting("TSU_EXE_CRASH")
        self.exe_nomemory = _setting("TSU_EXE_NOMEMORY")
        self.probe = _setting("TSU_PROBE")
        self.reader = _setting("TSU_READER")
        self.launcher = _setting("TSU_LAUNCHER")
        self.copy_starter = _setting("TSU_COPY_STARTER")
        self.wine_root = _setting("TSU_WINE_ROOT")
        self.artifacts = _setting("TSU_ARTIFACTS")
        self.background = Path(os.environ.get("TSU_BACKGROUND", layout.BACKGROUND_PNG))
        # The prefix's kind: win32, or win64 with the program under WoW64.
        self.arch = os.environ.get("TSU_WINEARCH", "win32")


class BrowserLog:
    """Stands in for the user's web browser: Wine's shell hands web addresses to
    the Unix programs listed in HKCU\\Software\\Wine\\WineBrowser "Browsers"; ours
    writes each address it is given to a file beside the prefix's drive."""

    def __init__(self, prefix: Prefix):
        self.prefix = prefix
        self.script = prefix.path / "browser-log.sh"
        self.file = prefix.path / "browser.log"
        self.script.write_text('#!/bin/sh\n'
                               'printf \'%s\\n\' "$*" >> "$(dirname "$0")/browser.log"\n')
        self.script.chmod(0o755)
        prefix.import_reg("[HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser]\n"
                          f"\"Browsers\"=\"{self.script}\"\n", name="browser.reg")

    def _writers(self) -> list[int]:
        """Processes still running our script (read from /proc, never signalled)."""
        found = []
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and str(self.script).encode() in (
                        entry / "cmdline").read_bytes():
                    found.append(int(entry.name))
            except OSError:
                pass
        return found

    def addresses(self) -> list[str]:
        return self.file.read_text().splitlines() if self.file.exists() else []

    def wait_for(self, count: int, timeout=30) -> list[str]:
        return poll(lambda: len(self.addresses()) >= count and self.addresses(), timeout,
                    what=f"{count} opened address(es)")

    def settled(self, timeout=30) -> list[str]:
        """Every address, once nothing of the prefix runs any more (call after the
        program has ended)."""
        self.prefix.wait_idle(timeout)
        poll(lambda: not self._writers(), timeout, what="browser stand-in to finish")
        return self.addresses()


class E2ETest(unittest.TestCase):
    screen_size = (1280, 800)

    def setUp(self):
        self.config = Config()
        self.name = self.id().rsplit(".", 2)[-2] + "." + self.id().rsplit(".", 1)[-1]
        self.artifacts = self.config.artifacts / (
            self.name if self.config.arch == "win32" else f"{self.config.arch}.{self.name}")
        shutil.rmtree(self.artifacts, ignore_errors=True)
        self.artifacts.mkdir(parents=True)
        self.t0 = time.monotonic()
        self.log = open(self.artifacts / "log.txt", "w", buffering=1)
        self.addCleanup(self.log.close)
        self.wine_log = open(self.artifacts / "wine.log", "wb")
        self.addCleanup(self.wine_log.close)
        self.shots = 0
        self.origin = (0, 0)
        self.processes = []   # besides the program: what a test starts in the prefix
        self.picture = layout.background(self.config.background)

        self.xvfb = Xvfb(*self.screen_size, log=self.wine_log)
        self.addCleanup(self.xvfb.stop)
        self.note(f"Xvfb {self.xvfb.display} {self.screen_size[0]}x{self.screen_size[1]}")
        result = self._outcome.result
        self._failures_before = len(result.failures) + len(result.errors)
        prefixes = "e2e" if self.config.arch == "win32" else f"e2e-{self.config.arch}"
        self.prefix = self.make_prefix(self.config.wine_root / prefixes / self.name)
        self.addCleanup(self._finish_prefix)
        self.note(f"prefix {self.prefix.path} ({self.config.arch})")
        self.session = Session(self.prefix, self.config.probe, log=self.wine_log,
                               screen=self.xvfb)

    def make_prefix(self, folder: Path) -> Prefix:
        """The test's prefix, in folder: a sealed one."""
        return Prefix.fresh(self.config.wine_root, folder, display=self.xvfb.display,
                            arch=self.config.arch)

    def _finish_prefix(self):
        result = self._outcome.result
        failed = len(result.failures) + len(result.errors) > self._failures_before
        if self.session.running():
            self.note("the program still runs: ending its prefix")
        if failed or os.environ.get("TSU_KEEP_PREFIX"):
            self.prefix.keep()
            self.note(f"prefix kept: {self.prefix.path}")
        else:
            self.prefix.remove()
        for process in self.processes + [self.session.process]:
            if process is not None:
                process.wait(timeout=30)   # ended with its prefix
        self.note("done")

    def note(self, text: str) -> None:
        self.log.write(f"{time.monotonic() - self.t0:8.3f}  {text}\n")

    # -- setting the stage --------------------------------------------------

    def stage(self, **values) -> staging.Installation:
        installation = staging.stage(self.prefix, self.config.launcher, values)
        self.note(f"staged {installation.install_dir}, {len(installation.files)} files")
        return installation

    def run_launcher(self, staged: staging.Installation) -> subprocess.Popen:
        """The staged launcher, running and holding its executable until
        stop_launcher."""
        markers = self.prefix.unix(LAUNCHER_MARKERS)
        markers.mkdir(parents=True)
        launcher = self.prefix.start(staged.exe, "--hold", LAUNCHER_MARKERS,
                                     log=self.wine_log)
        self.processes.append(launcher)
        poll(lambda: (markers / "ready").is_dir(), 60, what="launcher to start")
        self.note("launcher runs")
        return launcher

    def stop_launcher(self, launcher: subprocess.Popen) -> None:
        (self.prefix.unix(LAUNCHER_MARKERS) / "stop").mkdir()
        self.assertEqual(launcher.wait(timeout=60), 0, "launcher exit code")
        self.note("launcher ended")

    def hold_file(self, held) -> subprocess.Popen:
        """A game of its own, no part of the install, holding the file held
        open (without delete sharing) until release_file."""
        markers = self.prefix.unix(GAME_MARKERS)
        markers.mkdir(parents=True)
        game_exe = self.prefix.install(self.config.launcher, GAME_EXE)
        game = self.prefix.start(game_exe, "--hold", GAME_MARKERS, held, log=self.wine_log)
        self.processes.append(game)
        poll(lambda: (markers / "ready").is_dir(), 60, what="the game to start")
        self.note(f"the game holds {held}")
        return game

    def release_file(self, game: subprocess.Popen) -> None:
        (self.prefix.unix(GAME_MARKERS) / "stop").mkdir()
        self.assertEqual(game.wait(timeout=60), 0, "the game's exit code")
        self.note("the game ended")

    def start(self, exe: Path | None = None, name="TSUninstaller.exe", show=None, **where):
        """where: the session's folder and cwd."""
        self.session.start(exe or self.config.exe, name, show, **where)
        self.note(f"started {name}" + (f", show state {show}" if show is not None else "")
                  + "".join(f", {k} {v}" for k, v in where.items()))

    def wait_window(self, timeout=90):
        window = self.session.wait_window(timeout)
        self.origin = (window.x, window.y)
        self.note(f"window {window}")
        return window

    def start_to_welcome(self):
        self.start()
        self.wait_window()
        return self.wait_screen("welcome")

    # -- looking ------------------------------------------------------------

    def keep(self, screen, label: str):
        """Keeps a screenshot of the whole screen; gives the client area."""
        self.shots += 1
        screen.save(self.artifacts / f"{self.shots:02d}-{label}.png", compress_level=1)
        self.note(f"screenshot {self.shots:02d}-{label}.png")
        return layout.client(screen, self.origin)

    def shot(self, label: str):
        return self.keep(self.xvfb.screenshot(), label)

    def screen(self):
        return layout.client(self.xvfb.screenshot(), self.origin)

    def wait_screen(self, name: str, timeout=30, extra=None, label=None):
        """Waits for that screen (and extra(image)); keeps the screenshot that
        showed it and gives its client area. self.seen is when it was taken."""
        try:
            screen = self.session.wait_screen(name, self.picture, self.origin, timeout, extra)
        except TimeoutError:
            self.shot(f"not-{label or name}")
            raise
        self.seen = time.monotonic()
        self.note(f"{label or name} screen")
        return self.keep(screen, label or name)

    # -- acting -------------------------------------------------------------

    def at(self, x, y) -> tuple:
        """Client coordinates to screen coordinates."""
        return self.origin[0] + x, self.origin[1] + y

    def click(self, x, y) -> float:
        self.xvfb.click(*self.at(x, y))
        self.note(f"click at {x},{y}")
        return time.monotonic()

    def click_bar(self) -> float:
        return self.click(*layout.BAR.centre)

    def dismiss(self, box) -> None:
        """Presses the box's OK button with the mouse."""
        self.xvfb.click(*box.button("OK"))
        self.note(f"pressed OK of box {box.hwnd}")

    def press_told_once_then_close(self) -> None:
        """A press of the bar that waiting cannot help: the launcher message
        once, then the welcome screen with no box, whose close label ends the
        program."""
        self.click_bar()
        box = self.session.wait_box()
        self.note(f"box {box}")
        self.assertEqual(box.message, LAUNCHER_RUNNING)
        self.dismiss(box)
        self.wait_screen("welcome", label="welcome-again")
        self.assertEqual(self.session.boxes(), [], "the message came back")
        self.click(*layout.CLOSE_LABEL.centre)
        self.assert_exit_zero()

    # -- ending -------------------------------------------------------------

    def assert_exit_zero(self, timeout=60) -> None:
        try:
            code = self.session.wait_exit(timeout)
        except subprocess.TimeoutExpired:
            image = self.shot("still-running")
            shown = layout.screen_of(image, self.picture) or "an unknown"
            boxes = [box.message for box in self.session.boxes()]
            self.fail(f"the program still runs {timeout} s on, showing the {shown} screen"
                      + (f" under the boxes {boxes}" if boxes else ""))
        self.note(f"exit code {code}")
        self.assertEqual(code, 0, "exit code")

    def assert_sandboxed(self) -> None:
        """Before anything may be deleted: the prefix still reaches nothing outside."""
        self.prefix.check()
        self.note("sandbox checked")
