"""One run of the uninstaller in a sealed prefix on a private or given display:
starting it, finding its window and its message boxes, ending it."""

import json
import select
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path, PureWindowsPath

from . import layout
from .prefix import Prefix, poll
from .xdisplay import XWindow

MAIN_CAPTION = "Удаление Tessarine"
BOX_CAPTION = "Tessarine Uninstaller"
PROGRAM_DIR = PureWindowsPath("C:/tsu")
TOOLS_DIR = PureWindowsPath("C:/e2e")
PROBE_TIMEOUT = 90  # a new 64-bit prefix under a full parallel run can be that slow


def answers(stdout: bytes) -> list[dict]:
    """A probe's answers: its JSON lines (tests/support/Probe.h)."""
    return [json.loads(line) for line in stdout.decode("utf-8").splitlines()
            if line.startswith("{")]


def hold(prefix: Prefix, probe, timeout=120) -> subprocess.Popen:
    """Starts the probe that keeps the prefix's desktop up as long as its input
    stays open, once the desktop is there. A program and a probe that start
    together in an idle prefix can both wait for the desktop that the other is
    starting; a resident one also keeps every later start equally warm."""
    holder = subprocess.Popen(["wine", str(probe), "hold"], env=prefix.env(),
                              cwd=prefix.drive_c, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    ready, _, _ = select.select([holder.stdout], [], [], timeout)
    if not ready or b"ready" not in holder.stdout.readline():
        release(holder)
        raise RuntimeError(f"the prefix's desktop did not come up within {timeout} s")
    return holder


def release(holder: subprocess.Popen, timeout=30) -> None:
    """Ends what hold started."""
    holder.stdin.close()
    try:
        holder.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        holder.kill()
        holder.wait()
    holder.stdout.close()


class Program:
    """A Windows program started in a prefix."""

    def __init__(self, process: subprocess.Popen):
        self.process = process

    def wait(self, timeout=60) -> int:
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout} s") from None

    def running(self) -> bool:
        return self.process.poll() is None


@dataclass
class Box:
    hwnd: int
    message: str
    buttons: list
    icon: bool
    owner: int
    rect: tuple

    def button(self, text="OK") -> tuple[int, int]:
        """The centre of a button, in screen pixels."""
        for button in self.buttons:
            if button["text"] == text:
                left, top, right, bottom = button["rect"]
                return (left + right) // 2, (top + bottom) // 2
        raise LookupError(f"no button {text!r} in {self.buttons}")


class Session:
    def __init__(self, prefix: Prefix, probe: Path | None = None, log=None, screen=None):
        self.prefix = prefix
        self.log = log
        self.screen = screen   # an Xvfb: to watch windows show and take screenshots
        self.x = screen.x if screen else None
        self.probe_exe = prefix.install(probe, TOOLS_DIR / Path(probe).name) if probe else None
        self.process: subprocess.Popen | None = None
        self.started = 0.0

    def start(self, exe: Path, name="TSUninstaller.exe", show: int | None = None,
              folder=PROGRAM_DIR, cwd=None) -> None:
        """show: the show state the starter asks for (SW_...), passed through the
        probe, which waits for the program and ends with its exit code. folder:
        where the program is put; cwd: its current folder (its own by default)."""
        program = self.prefix.install(exe, PureWindowsPath(folder) / name)
        self.started = time.monotonic()
        if show is None:
            self.process = self.prefix.start(program, log=self.log, cwd=cwd)
        else:
            self.process = self.prefix.start(self.probe_exe, "run", show, program, log=self.log)

    # -- questions to the probe ---------------------------------------------

    def probe(self, *args) -> list[dict]:
        if not self.probe_exe:
            raise RuntimeError("no probe in this session")
        result = self.prefix.run(self.probe_exe, *args, timeout=PROBE_TIMEOUT)
        if result.returncode not in (0, 3):
            raise RuntimeError(f"{self.probe_exe.name} {args}: exit {result.returncode}, "
                               f"{result.stderr.decode(errors='replace')}")
        return answers(result.stdout)

    def windows(self) -> list[dict]:
        return self.probe("windows")

    def boxes(self) -> list[Box]:
        return [Box(b["hwnd"], b["message"], b["buttons"], b["icon"], b["owner"],
                    tuple(b["rect"])) for b in self.probe("box", BOX_CAPTION)]

    def work_area(self) -> tuple:
        return tuple(self.probe("workarea")[0]["workarea"])

    def system_colour(self, index: int) -> tuple:
        return tuple(self.probe("syscolor", index)[0]["rgb"])

    def focus(self) -> str | None:
        """The class of the program's window that has the keyboard focus."""
        return self.probe("focus", MAIN_CAPTION)[0]["focus"]

    def short_path(self, path) -> str:
        """The path's short spelling, as GetShortPathNameW gives it."""
        (answer,) = self.probe("shortpath", path)
        return answer["path"]

    def close_from_taskbar(self) -> None:
        """The taskbar's close command: WM_SYSCOMMAND SC_CLOSE to the window."""
        if not self.probe("close", MAIN_CAPTION):
            raise LookupError(f"no window {MAIN_CAPTION!r} to close")

    def ask_to_close(self) -> None:
        """WM_CLOSE to the window, as another program asks it to close."""
        if not self.probe("wmclose", MAIN_CAPTION):
            raise LookupError(f"no window {MAIN_CAPTION!r} to close")

    # -- waiting ------------------------------------------------------------

    def wait_box(self, timeout=30, other_than: int | None = None) -> Box:
        """A message box of the program, polled; other_than skips a box that is
        still being taken down."""
        def found():
            self.check_running()
            if self.x is not None and not self.x.named(BOX_CAPTION):
                return None
            boxes = [b for b in self.boxes() if b.hwnd != other_than]
            return boxes[0] if boxes else None
        return poll(found, timeout, interval=0.1, what="message box")

    def wait_window(self, timeout=90) -> XWindow:
        """The X window of the main window, once it shows (the first window of a
        cold Wine takes a while)."""
        def shown():
            self.check_running()
            return self.x.named(MAIN_CAPTION)
        windows = poll(shown, timeout, what=f"window {MAIN_CAPTION!r}")
        if len(windows) != 1:
            raise RuntimeError(f"X windows named {MAIN_CAPTION!r}: {windows}")
        return windows[0]

    def wait_screen(self, name: str, picture, origin, timeout=30, extra=None):
        """Polls screenshots until the window shows that screen and extra(client
        area) holds; gives that screenshot."""
        def showing():
            self.check_running()
            shot = self.screen.screenshot()
            image = layout.client(shot, origin)
            if layout.screen_of(image, picture) == name and (extra is None or extra(image)):
                return shot
            return None
        return poll(showing, timeout, interval=0.02, what=f"{name} screen")

    def wait_exit(self, timeout=60) -> int:
        return self.process.wait(timeout=timeout)

    def running(self) -> bool:
        return self.process is not None and self.process.poll() is None

    def check_running(self) -> None:
        if self.process is not None and self.process.poll() is not None:
            raise RuntimeError(f"the program ended with exit code {self.process.returncode}")
