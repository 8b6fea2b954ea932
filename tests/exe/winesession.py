"""A Wine session for one test: a sealed prefix of its own below the build
tree, a private X display, and the probe that looks at both from inside;
tsudrive's prefix and session underneath.

Configured by the environment that ctest sets: TSU_WINE_ROOT (where prefixes
live) and TSU_PROBE (the probe executable). TSU_KEEP_PREFIX=1 keeps the prefix
for a look afterwards.
"""

import os
import sys
import tempfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tests"))
from tsudrive.prefix import Prefix, poll  # noqa: E402
from tsudrive.session import PROGRAM_DIR, Program, Session, answers, hold, release  # noqa: E402
from tsudrive.xdisplay import Xvfb  # noqa: E402

FORM_CLASS = "TSU.Form"
TITLE = "Tessarine Uninstaller"

# The screen of every session; the window is centred in it.
SCREEN = (1280, 1024)


def setting(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set: run the tests through ctest")
    return value


def scratch_folder(name):
    """A new folder of its own below the tests' scratch folder (TSU_SCRATCH)."""
    scratch = Path(setting("TSU_SCRATCH"))
    scratch.mkdir(parents=True, exist_ok=True)
    return Path(tempfile.mkdtemp(prefix=f"{name}.", dir=scratch))


class WineSession:
    """dpi: the display's DPI setting; fonts: font files installed for the
    whole system, the way a user would. Both are in place before any program
    of the session starts."""

    def __init__(self, name, dpi=None, fonts=()):
        root = Path(setting("TSU_WINE_ROOT")).resolve()
        (root / "prefixes").mkdir(parents=True, exist_ok=True)
        path = Path(tempfile.mkdtemp(prefix=f"exe-{name}.", dir=root / "prefixes"))
        path.rmdir()
        self.display = Xvfb(*SCREEN)
        self.programs = []
        self.holder = None
        self.prefix = None
        try:
            self.prefix = Prefix.fresh(root, path, display=self.display.display)
            self.folder = self.prefix.unix(PROGRAM_DIR)
            self.folder.mkdir()
            self.session = Session(self.prefix, Path(setting("TSU_PROBE")))
            self.probe_path = self.session.probe_exe
            if dpi is not None:
                self._set_dpi(dpi)
            for font in fonts:
                self._install_font(font)
            self.holder = hold(self.prefix, self.probe_path)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for program in self.programs:
            if program.running():
                program.process.kill()
        if self.holder:
            release(self.holder)
        if self.prefix:
            self.prefix.kill()
        for program in self.programs:
            program.process.wait()
        self.display.stop()
        if self.prefix and not os.environ.get("TSU_KEEP_PREFIX"):
            self.prefix.remove()

    def start(self, exe):
        program = Program(self.prefix.start(self.prefix.install(exe, PROGRAM_DIR / Path(exe).name)))
        self.programs.append(program)
        return program

    def probe(self, *args):
        """The probe's answer: its exit code and its JSON lines."""
        done = self.prefix.run(self.probe_path, *args, timeout=120)
        return done.returncode, answers(done.stdout)

    def windows(self, class_name=None):
        """The visible top-level windows, of that class."""
        _, windows = self.probe("windows")
        return [w for w in windows
                if w["visible"] and (class_name is None or w["class"] == class_name)]

    def boxes(self, caption=TITLE):
        _, boxes = self.probe("box", caption)
        return boxes

    def wait_for_window(self, program, class_name=FORM_CLASS, timeout=90):
        def shown():
            if not program.running():
                raise AssertionError(f"the program ended (exit code {program.process.returncode}) "
                                     f"before a {class_name} window appeared")
            return self.windows(class_name)
        return poll(shown, timeout, what=f"visible {class_name} window")

    def close_window(self, program, class_name=FORM_CLASS, timeout=60):
        """Asks the window to close and gives the program's exit code."""
        rc, _ = self.probe("close", class_name)
        if rc != 0:
            raise AssertionError(f"no visible {class_name} window to close")
        return program.wait(timeout)

    def stable_screenshot(self, box, timeout=30):
        """The screen's area box (left, top, right, bottom) once two shots in a
        row agree: the window has finished painting."""
        last = [None]

        def settled():
            shot = self.display.screenshot().crop(box)
            same = last[0] is not None and shot.tobytes() == last[0].tobytes()
            last[0] = shot
            return shot if same else None
        return poll(settled, timeout, interval=0.2, what="finished painting")

    def _set_registry(self, key, name, kind, value):
        done = self.prefix.run("reg", "add", key, "/v", name, "/t", kind, "/d", str(value), "/f",
                               timeout=120)
        if done.returncode != 0:
            raise RuntimeError(f"reg add {key}\\{name} failed: {done.stderr!r}")

    def _set_dpi(self, dpi):
        self._set_registry(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", dpi)
        self._set_registry(
            r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts",
            "LogPixels", "REG_DWORD", dpi)

    def _install_font(self, path):
        path = Path(path)
        self.prefix.install(path, PROGRAM_DIR.parent / "windows" / "Fonts" / path.name)
        self._set_registry(r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts",
                           f"{path.stem} (TrueType)", "REG_SZ", path.name)
