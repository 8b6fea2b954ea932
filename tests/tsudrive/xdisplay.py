"""A private X display (Xvfb, no window manager) and what a person does on it:
pointer and keys through xdotool, screenshots, and the window system's own
close request."""

import ctypes
import ctypes.util
import os
import subprocess
import threading
import time
from dataclasses import dataclass

from PIL import Image, ImageGrab


@dataclass(frozen=True)
class XWindow:
    id: int
    name: str
    x: int
    y: int
    width: int
    height: int


class Xvfb:
    """A private Xvfb. Without a display number it takes the lowest free one
    (Xvfb picks it itself and tells it through -displayfd); with first, the
    first free one from there on, up to first + tries - 1: Xvfb itself takes
    a number's lock, so when another server has it, it ends at once and the
    next number is tried, with no race between choosing and starting."""

    def __init__(self, width=1280, height=800, log=None, first=None, tries=1):
        self.size = (width, height)
        numbers = [None] if first is None else list(range(first, first + tries))
        for number in numbers:
            started = self._start(number, log)
            if started is not None:
                self.display = ":" + started
                self.x = X11(self.display)
                return
        raise RuntimeError(f"no free X display among :{numbers[0]} to :{numbers[-1]}")

    def _start(self, number, log):
        """The display Xvfb took, or None when number was taken."""
        read, write = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", *([f":{number}"] if number is not None else []),
                 "-displayfd", str(write), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write,), stdin=subprocess.DEVNULL,
                stdout=log or subprocess.DEVNULL, stderr=log or subprocess.DEVNULL)
            os.close(write)
            write = -1
            said = b""
            with os.fdopen(read, "rb") as pipe:
                read = -1
                while not said.endswith(b"\n"):
                    chunk = pipe.read(1)   # Xvfb writes it once it accepts clients
                    if not chunk:
                        self.process.wait()
                        if number is not None:
                            return None    # another server holds that number
                        raise RuntimeError("Xvfb ended before it gave its display number")
                    said += chunk
        finally:
            for fd in (read, write):
                if fd >= 0:
                    os.close(fd)
        return said.decode().strip()

    def stop(self) -> None:
        self.x.close()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    # -- what a person does ---------------------------------------------------

    def xdotool(self, *args) -> str:
        result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                                env=dict(os.environ, DISPLAY=self.display), timeout=30)
        if result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout

    # No --sync on moves: it waits for ever when the pointer is already there.
    # Each xdotool run's fake input is taken by the server in the order sent.

    def move(self, x, y) -> None:
        self.xdotool("mousemove", x, y)

    def press(self, button=1) -> None:
        self.xdotool("mousedown", button)

    def release(self, button=1) -> None:
        self.xdotool("mouseup", button)

    def click(self, x, y, button=1) -> None:
        self.xdotool("mousemove", x, y, "mousedown", button, "mouseup", button)

    def double_click(self, x, y) -> None:
        self.xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 60, 1)

    def key(self, name, window: int | None = None) -> None:
        self.xdotool("key", *(["--window", window] if window else []), name)

    def screenshot(self) -> Image.Image:
        return ImageGrab.grab(xdisplay=self.display).convert("RGB")


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _XClientMessage), ("map", _XMapEvent),
                ("pad", ctypes.c_long * 24)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class XConnection:
    """A connection to an X display through Xlib, with its root window.
    Subclasses declare the further calls they make in _declare."""

    def __init__(self, display: str):
        lib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._lib = lib
        self._declare(lib)
        self._display = lib.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open X display {display}")
        self._root = lib.XDefaultRootWindow(self._display)

    def _declare(self, lib) -> None:
        pass

    def close(self) -> None:
        if self._display:
            self._lib.XCloseDisplay(self._display)
            self._display = None


class X11(XConnection):
    """The few Xlib calls that xdotool lacks: the viewable top-level windows
    with their names, and the close request a window manager or taskbar sends."""

    _IS_VIEWABLE = 2
    _CLIENT_MESSAGE = 33

    def __init__(self, display: str):
        self._atoms = {}
        super().__init__(display)

    def _declare(self, lib) -> None:
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(_XWindowAttributes)]
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_XEvent)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XSetErrorHandler.restype = ctypes.c_void_p
        lib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        # A window may vanish between listing and asking: ignore such errors.
        self._on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda display, event: 0)
        lib.XSetErrorHandler(ctypes.cast(self._on_error, ctypes.c_void_p))

    def cursor_image(self) -> tuple:
        """The pointer's cursor as the X server shows it: its hot spot and its
        ARGB pixels, row by row."""
        fixes = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
        fixes.XFixesGetCursorImage.restype = ctypes.POINTER(_XFixesCursorImage)
        fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        image = fixes.XFixesGetCursorImage(self._display)
        if not image:
            raise RuntimeError("no cursor image")
        try:
            c = image.contents
            pixels = tuple(c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height))
            return (c.xhot, c.yhot), (c.width, c.height), pixels
        finally:
            self._lib.XFree(image)


    def _atom(self, name: str) -> int:
        if name not in self._atoms:
            self._atoms[name] = self._lib.XInternAtom(self._display, name.encode(), 0)
        return self._atoms[name]

    def _name(self, window: int) -> str:
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        for atom, kind_wanted in (("_NET_WM_NAME", "UTF8_STRING"), ("WM_NAME", None)):
            status = self._lib.XGetWindowProperty(
                self._display, window, self._atom(atom), 0, 4096, 0,
                self._atom(kind_wanted) if kind_wanted else 0,   # 0: any type
                ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                ctypes.byref(data))
            if status == 0 and data.value:
                raw = ctypes.string_at(data.value, count.value)
                self._lib.XFree(data)
                if raw:
                    return raw.decode("utf-8", "replace")
        return ""

    def windows(self) -> list[XWindow]:
        """The viewable children of the root window, bottom to top. With no
        window manager each is a top-level window's client area."""
        self._lib.XSync(self._display, 0)
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not self._lib.XQueryTree(self._display, self._root, ctypes.byref(root),
                                    ctypes.byref(parent), ctypes.byref(children),
                                    ctypes.byref(count)):
            return []
        ids = [children[i] for i in range(count.value)]
        if children:
            self._lib.XFree(children)
        found = []
        for window in ids:
            attributes = _XWindowAttributes()
            if not self._lib.XGetWindowAttributes(self._display, window,
                                                  ctypes.byref(attributes)):
                continue
            if attributes.map_state != self._IS_VIEWABLE:
                continue
            found.append(XWindow(window, self._name(window), attributes.x, attributes.y,
                                 attributes.width, attributes.height))
        return found

    def named(self, name: str) -> list[XWindow]:
        return [w for w in self.windows() if w.name == name]

    def request_close(self, window: int) -> None:
        """WM_DELETE_WINDOW, as a window manager or taskbar sends it when the
        user closes a window."""
        event = _XEvent()
        event.client.type = self._CLIENT_MESSAGE
        event.client.send_event = 1
        event.client.window = window
        event.client.message_type = self._atom("WM_PROTOCOLS")
        event.client.format = 32
        event.client.data[0] = self._atom("WM_DELETE_WINDOW")
        event.client.data[1] = 0  # CurrentTime
        self._lib.XSendEvent(self._display, window, 0, 0, ctypes.byref(event))
        self._lib.XSync(self._display, 0)


class MapWatcher(X11):
    """Every top-level window mapped on the display from the watcher's start on.
    The server queues a notice of each map for this connection, so a window
    that shows and goes between two looks is still seen. A thread of the
    watcher's own reads each notice at once and looks at the window while it
    is there: its name, its place and size, and the process that made it."""

    _SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
    _MAP_NOTIFY = 19

    def __init__(self, display: str):
        super().__init__(display)
        self.seen: list[XWindow] = []
        self.makers: dict[int, str] = {}   # window -> the command line of its process
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._sync_asked, self._synced = threading.Event(), threading.Event()
        self._lib.XSelectInput(self._display, self._root, self._SUBSTRUCTURE_NOTIFY_MASK)
        self._lib.XSync(self._display, 0)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _declare(self, lib) -> None:
        super()._declare(lib)
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]

    def _read(self) -> None:
        # Only this thread uses the connection until it has ended.
        event = _XEvent()
        while not self._stop.is_set():
            asked = self._sync_asked.is_set()
            if asked:
                self._lib.XSync(self._display, 0)   # every notice sent so far is queued
            while self._lib.XPending(self._display):
                self._lib.XNextEvent(self._display, ctypes.byref(event))
                if event.type == self._MAP_NOTIFY and event.map.event == self._root:
                    self._look(event.map.window)
            if asked:
                self._sync_asked.clear()
                self._synced.set()
            time.sleep(0.002)

    def _look(self, window: int) -> None:
        attributes = _XWindowAttributes()
        if self._lib.XGetWindowAttributes(self._display, window, ctypes.byref(attributes)):
            found = XWindow(window, self._name(window), attributes.x, attributes.y,
                            attributes.width, attributes.height)
        else:
            found = XWindow(window, "", 0, 0, 0, 0)
        maker = self._maker(window)
        with self._lock:
            self.seen.append(found)
            self.makers[window] = maker

    def _maker(self, window: int) -> str:
        """The command line of the process that says it made the window
        (_NET_WM_PID), or "" when it says none."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = self._lib.XGetWindowProperty(
            self._display, window, self._atom("_NET_WM_PID"), 0, 1, 0, 0, ctypes.byref(kind),
            ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data.value:
            return ""
        pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else 0
        self._lib.XFree(data)
        try:
            return open(f"/proc/{pid}/cmdline", "rb").read().replace(b"\0", b" ").decode(
                "utf-8", "replace").strip() or f"pid {pid}"
        except OSError:
            return f"pid {pid}, ended"

    def close(self) -> None:
        self._stop.set()
        self._reader.join(timeout=5)
        super().close()

    def forget(self) -> None:
        """From now on: what was mapped so far, read or not, no longer counts."""
        self._settle()
        with self._lock:
            self.seen.clear()
            self.makers.clear()

    def _settle(self) -> None:
        """Waits until the reader has read every notice the server sent so far."""
        self._synced.clear()
        self._sync_asked.set()
        if not self._synced.wait(timeout=10):
            raise RuntimeError("the map watcher's reader does not answer")

    def mapped(self) -> list[XWindow]:
        """The windows mapped so far, in order, as they were when they were mapped."""
        self._settle()
        with self._lock:
            return list(self.seen)
