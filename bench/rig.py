"""The stage of the benchmarks: one private Xvfb, one sealed prefix below the
build tree whose session a resident probe keeps warm, the programs in it, and
the screenshots that tell when a program has drawn what it should."""

import ctypes
import os
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path, PureWindowsPath

from PIL import Image, ImageChops

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests"))

from tsudrive.prefix import Prefix, poll  # noqa: E402
from tsudrive.session import answers, hold, release  # noqa: E402
from tsudrive.xdisplay import XConnection, Xvfb  # noqa: E402

SCREEN = (1280, 800)
# Between two screenshots: leaves a core to the program and the X server.
POLL_PAUSE = 0.003
BENCH_DIR = PureWindowsPath("C:/bench")


class BrokenRun(RuntimeError):
    """A run that did not do what it should: the bench fails on it."""


@dataclass
class Program:
    key: str
    label: str
    path: PureWindowsPath  # on the prefix's C: drive
    title: str             # how its main window's title begins
    images: tuple          # parts of its processes' command lines (NSIS runs a copy of
                           # itself from %TEMP%\~nsuN.tmp)
    source: Path | None = None


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screenshots(XConnection):
    """Screenshots of a box of the screen with XGetImage: Pillow's grab takes
    the whole screen and crops it, 8 ms however small the box; this takes a
    few hundred microseconds for a progress bar."""

    _Z_PIXMAP = 2
    _ALL_PLANES = 0xFFFFFFFF

    def _declare(self, lib) -> None:
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]

    def grab(self, box: tuple) -> Image.Image:
        width, height = box[2] - box[0], box[3] - box[1]
        image = self._lib.XGetImage(self._display, self._root, box[0], box[1], width, height,
                                    self._ALL_PLANES, self._Z_PIXMAP)
        if not image:
            raise RuntimeError(f"XGetImage of {box} failed")
        try:
            header = image.contents
            if header.bits_per_pixel != 32:
                raise RuntimeError(f"{header.bits_per_pixel} bits a pixel: want a 24-bit screen")
            data = ctypes.string_at(header.data, header.bytes_per_line * height)
            return Image.frombuffer("RGB", (width, height), data, "raw", "BGRX",
                                    header.bytes_per_line, 1)
        finally:
            self._lib.XDestroyImage(image)


@dataclass
class Poller:
    """Screenshots of one box of the screen; keeps the time between two."""
    screenshots: Screenshots
    box: tuple
    periods: list = field(default_factory=list)

    def grab(self) -> Image.Image:
        return self.screenshots.grab(self.box)

    def part(self, image: Image.Image, box: tuple) -> Image.Image:
        """A box of the screen out of a grab of the region."""
        x, y = self.box[0], self.box[1]
        return image.crop((box[0] - x, box[1] - y, box[2] - x, box[3] - y))

    def shows(self, box, reference: Image.Image, image: Image.Image | None = None) -> bool:
        image = image if image is not None else self.grab()
        return not ImageChops.difference(self.part(image, box), reference).getbbox()

    def first_match(self, box, reference: Image.Image, since: float, timeout=60.0) -> float:
        """Seconds from since to the first screenshot whose box equals the
        reference: the middle of that grab."""
        previous = None
        while True:
            before = time.monotonic()
            image = self.grab()
            after = time.monotonic()
            if previous is not None:
                self.periods.append(before - previous)
            previous = before
            if self.shows(box, reference, image):
                return (before + after) / 2 - since
            if after - since > timeout:
                raise BrokenRun(f"the expected picture did not show within {timeout:g} s")
            time.sleep(POLL_PAUSE)

    def settled(self, quiet=1.0, timeout=30.0) -> Image.Image:
        """The region once it has not changed for quiet seconds."""
        start = time.monotonic()
        last, since = self.grab(), time.monotonic()
        while time.monotonic() - since < quiet:
            if time.monotonic() - start > timeout:
                raise BrokenRun(f"the window did not settle within {timeout:g} s")
            time.sleep(0.02)
            image = self.grab()
            if ImageChops.difference(image, last).getbbox():
                last, since = image, time.monotonic()
        return last


class Rig:
    def __init__(self, build: Path, probe: Path, log):
        self.log = log
        self.xvfb = Xvfb(*SCREEN, log=log)
        self.screenshots = Screenshots(self.xvfb.display)
        self.prefix = Prefix.fresh(build / "wine", build / "bench" / "prefix",
                                   display=self.xvfb.display)
        self.probe_exe = self.prefix.install(probe, BENCH_DIR / "bench-probe.exe")
        # One resident process keeps the wineserver and the session's services
        # running, so that every measured start finds the same warm session.
        self.hold = hold(self.prefix, self.probe_exe)
        self.park_pointer()

    def close(self) -> None:
        release(self.hold)
        self.prefix.remove()
        self.screenshots.close()
        self.xvfb.stop()

    # -- programs -------------------------------------------------------------

    def install(self, program: Program) -> None:
        if program.source:
            self.prefix.install(program.source, program.path)

    def start(self, program: Program) -> subprocess.Popen:
        return self.prefix.start(program.path, log=self.log)

    def run(self, path: PureWindowsPath, timeout=60) -> int:
        """Runs a program of the C: drive to its end."""
        process = self.prefix.start(path, log=self.log)
        return process.wait(timeout=timeout)

    def processes(self, program: Program) -> list[int]:
        """Processes of this prefix running the program (read from /proc)."""
        wanted = f"WINEPREFIX={self.prefix.path}".encode()
        found = []
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                environ = (entry / "environ").read_bytes().split(b"\0")
                command = (entry / "cmdline").read_bytes()
            except OSError:
                continue
            if wanted in environ and any(name.encode() in command for name in program.images):
                found.append(int(entry.name))
        return found

    def poller(self, box: tuple) -> Poller:
        return Poller(self.screenshots, box)

    def window(self, program: Program):
        windows = [w for w in self.xvfb.x.windows() if w.name.startswith(program.title)]
        return windows[0] if windows else None

    def wait_window(self, program: Program, process, timeout=60.0):
        def mapped():
            if process.poll() not in (None, 0):
                raise BrokenRun(f"{program.label} ended with exit code {process.returncode}")
            return self.window(program)
        return poll(mapped, timeout, interval=0.01, what=f"window of {program.label}")

    def wait_ended(self, program: Program, process, timeout=30.0) -> None:
        poll(lambda: self.window(program) is None, timeout, what=f"{program.label} to close")
        process.wait(timeout=timeout)
        poll(lambda: not self.processes(program), timeout, what=f"{program.label} to end")

    # -- the probe ------------------------------------------------------------

    def probe(self, command: str, program: Program, *args) -> list[dict]:
        title = program.title.encode("utf-16-le").hex()
        result = self.prefix.run(self.probe_exe, command, title, *args, timeout=120)
        if result.returncode == 3:
            raise BrokenRun(f"bench-probe {command}: no window of {program.label}")
        if result.returncode != 0:
            raise BrokenRun(f"bench-probe {command}: exit {result.returncode}")
        return answers(result.stdout)

    def stats(self, program: Program) -> dict:
        stats = self.probe("stats", program)[0]
        if "error" in stats:
            raise BrokenRun(f"bench-probe stats of {program.label}: {stats['error']}")
        return stats

    def control(self, program: Program, kind: str, text: str | None = None) -> tuple:
        """The screen box of a child window of the program's main window."""
        for control in self.probe("controls", program):
            if control["class"].lower() == kind.lower() and (
                    text is None or control["text"].replace("&", "") == text):
                return tuple(control["rect"])
        raise BrokenRun(f"no {kind} {text or ''} in the window of {program.label}")

    # -- the pointer ----------------------------------------------------------

    def park_pointer(self) -> None:
        """Away from every window, so that nothing shows a hover state."""
        self.xvfb.move(0, 0)

    def press(self, x: int, y: int) -> float:
        """Presses the left button at x, y and gives the moment of its release,
        when controls act."""
        self.xvfb.move(x, y)
        self.xvfb.press()
        released = time.monotonic()
        self.xvfb.release()
        return released

    def click(self, x: int, y: int) -> None:
        self.xvfb.click(x, y)
        self.park_pointer()


def centre(box: tuple) -> tuple:
    return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)


def union(boxes) -> tuple:
    boxes = list(boxes)
    return (min(b[0] for b in boxes), min(b[1] for b in boxes),
            max(b[2] for b in boxes), max(b[3] for b in boxes))


def env_cores() -> int:
    return len(os.sched_getaffinity(0))
