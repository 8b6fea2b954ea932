"""A Wine session for one test: a sealed prefix of its own below the build
tree, a private X display, and the probe that looks at both from inside.

Configured by the environment that ctest sets: TSU_WINE_ROOT (where prefixes
live) and TSU_PROBE (the probe executable). TSU_KEEP_PREFIX=1 keeps the prefix
for a look afterwards.
"""

import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "scripts"))
from tsudrive.prefix import SANDBOX, WINE_ENV, poll, template  # noqa: E402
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


class Program:
    """A Windows program started in the session."""

    def __init__(self, process):
        self.process = process

    def wait(self, timeout=60):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout} s") from None

    def running(self):
        return self.process.poll() is None


class WineSession:
    """dpi: the display's DPI setting; fonts: font files installed for the
    whole system, the way a user would. Both are in place before any program
    of the session starts."""

    def __init__(self, name, dpi=None, fonts=()):
        root = Path(setting("TSU_WINE_ROOT")).resolve()
        base = template(root)
        (root / "prefixes").mkdir(parents=True, exist_ok=True)
        self.prefix = Path(tempfile.mkdtemp(prefix=f"exe-{name}.", dir=root / "prefixes"))
        self.prefix.rmdir()
        subprocess.run([SANDBOX, "fresh", base, self.prefix], check=True)
        self.folder = self.prefix / "drive_c" / "tsu"
        self.folder.mkdir()
        self.programs = []
        self.holder = None
        self.display = Xvfb(*SCREEN)
        self.env = dict(os.environ, **WINE_ENV, WINEPREFIX=str(self.prefix),
                        DISPLAY=self.display.display)
        try:
            self.probe_path = self.copy_in(setting("TSU_PROBE"), "exe-probe.exe")
            if dpi is not None:
                self._set_dpi(dpi)
            for font in fonts:
                self._install_font(font)
            self._hold()
        except BaseException:
            self.close()
            raise

    def _hold(self, timeout=120):
        """Starts the process that keeps the desktop up for the session. A
        program and a probe that start together in an idle prefix can both
        wait for the desktop that the other is starting."""
        self.holder = subprocess.Popen(["wine", self.probe_path, "hold"], env=self.env,
                                       cwd=self.folder, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready, _, _ = select.select([self.holder.stdout], [], [], timeout)
        if not ready or b"ready" not in self.holder.stdout.readline():
            raise RuntimeError(f"the prefix's desktop did not come up within {timeout} s")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for program in self.programs:
            if program.running():
                program.process.kill()
        if self.holder:
            self.holder.stdin.close()
            try:
                self.holder.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.holder.kill()
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        for program in self.programs:
            program.process.wait()
        if self.holder:
            self.holder.wait()
            self.holder.stdout.close()
        self.display.stop()
        if not os.environ.get("TSU_KEEP_PREFIX"):
            subprocess.run([SANDBOX, "check", self.prefix], check=True)
            shutil.rmtree(self.prefix)

    def copy_in(self, path, name=None):
        """Copies a file into C:\\tsu and gives its Windows path."""
        name = name or Path(path).name
        shutil.copy(path, self.folder / name)
        return "C:\\tsu\\" + name

    def wine(self, *args, timeout=120):
        return subprocess.run(["wine", *args], env=self.env, cwd=self.folder, timeout=timeout,
                              capture_output=True)

    def start(self, exe):
        process = subprocess.Popen(["wine", self.copy_in(exe)], env=self.env, cwd=self.folder,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        program = Program(process)
        self.programs.append(program)
        return program

    def probe(self, *args):
        """The probe's answer: its exit code and its JSON lines."""
        done = self.wine(self.probe_path, *args)
        lines = done.stdout.decode("utf-8").splitlines()
        return done.returncode, [json.loads(line) for line in lines if line.startswith("{")]

    def windows(self, class_name=None):
        _, windows = self.probe("windows")
        return [w for w in windows if class_name is None or w["class"] == class_name]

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
        done = self.wine("reg", "add", key, "/v", name, "/t", kind, "/d", str(value), "/f")
        if done.returncode != 0:
            raise RuntimeError(f"reg add {key}\\{name} failed: {done.stderr!r}")

    def _set_dpi(self, dpi):
        self._set_registry(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", dpi)
        self._set_registry(
            r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts",
            "LogPixels", "REG_DWORD", dpi)

    def _install_font(self, path):
        path = Path(path)
        shutil.copy(path, self.prefix / "drive_c" / "windows" / "Fonts" / path.name)
        self._set_registry(r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts",
                           f"{path.stem} (TrueType)", "REG_SZ", path.name)

