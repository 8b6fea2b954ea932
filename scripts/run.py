"""The run command's second half (scripts/run.sh builds first): stages a
launcher installation in a sealed prefix and lets the uninstaller remove it.

With a display (DISPLAY set) the program shows there for you to use; without
one it runs under a private Xvfb and is driven here: Удалить, the completion
screen, Закрыть, with a screenshot of each screen. Either way it ends with
what was removed."""

import argparse
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))

from tsudrive import layout, staging  # noqa: E402
from tsudrive.prefix import Prefix, poll  # noqa: E402
from tsudrive.session import Session  # noqa: E402
from tsudrive.xdisplay import Xvfb  # noqa: E402

# The private Xvfb's display numbers: far above the ones a desktop takes.
FIRST_DISPLAY = 140
DISPLAYS = 60

# The program removes the folders itself before it ends; after its exit this
# bounds the wait for a copy of it that still removes its own folder, and for
# Wine's shutdown.
REMOVAL_TIMEOUT = 90


def say(text: str) -> None:
    print(f"run: {text}", flush=True)


def finish(staged: staging.Installation, prefix: Prefix, exit_code: int) -> int:
    say(f"the program ended with exit code {exit_code}; waiting for its clean-up")
    try:
        poll(lambda: not staged.still_there(), REMOVAL_TIMEOUT, interval=0.2, what="clean-up")
    except TimeoutError:
        pass  # the report says what is left
    prefix.wait_idle(REMOVAL_TIMEOUT)
    say("what the uninstall did:")
    for line in staged.report():
        print("    " + line, flush=True)
    left = staged.still_there()
    key = staged.key_values()
    intact = not staged.damaged_sentinels()
    if exit_code == 0 and intact and not left and key is None:
        say("done: the launcher is uninstalled")
        return 0
    if exit_code == 0 and intact and len(left) == len(staged.removed_by_a_whole_run) and key:
        say("closed without uninstalling: nothing was removed")
        return 0
    say("the uninstall left something behind or went too far (see above)")
    return 1


def on_display(prefix: Prefix, staged: staging.Installation, exe: Path) -> int:
    session = Session(prefix)
    session.start(exe)
    say(f"the uninstaller is open on {prefix.display}: press «Удалить», then «Закрыть» "
        "(or «Закрыть» at the top right to leave without removing anything)")
    try:
        return finish(staged, prefix, session.process.wait())
    finally:
        prefix.kill()


def driven(prefix: Prefix, staged: staging.Installation, exe: Path, screens: Path,
           number) -> int:
    xvfb = (Xvfb(1280, 800, first=FIRST_DISPLAY, tries=DISPLAYS) if number is None
            else Xvfb(1280, 800, first=number))
    try:
        prefix.display = xvfb.display
        say(f"no display: running under a private Xvfb ({xvfb.display})")
        session = Session(prefix, screen=xvfb)
        session.start(exe)
        window = session.wait_window()
        origin = (window.x, window.y)
        picture = layout.background()
        screens.mkdir(parents=True, exist_ok=True)

        def keep(shot, name: str) -> None:
            path = screens / f"{name}.png"
            layout.client(shot, origin).save(path)
            say(f"{name} screen: {path}")

        keep(session.wait_screen("welcome", picture, origin), "welcome")
        prefix.check()
        xvfb.click(origin[0] + layout.BAR.centre[0], origin[1] + layout.BAR.centre[1])
        say("pressed «Удалить»")
        expected = layout.composed(picture, layout.SHIFT_WITHOUT_BAR, ("Logo", "Image2"))
        removed = (lambda image: not layout.drawn_pixels(image, expected,
                                                         layout.CONTROLS["Label2"], 8))
        keep(session.wait_screen("working", picture, origin, extra=removed), "working")
        started = time.monotonic()
        keep(session.wait_screen("completion", picture, origin), "completion")
        say(f"the completion screen came {time.monotonic() - started:.1f} s later")
        prefix.check()
        xvfb.click(origin[0] + layout.BAR.centre[0], origin[1] + layout.BAR.centre[1])
        say("pressed «Закрыть»")
        return finish(staged, prefix, session.wait_exit(60))
    finally:
        prefix.kill()
        xvfb.stop()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, required=True, help="the MinGW build tree")
    parser.add_argument("--launcher", type=Path, required=True,
                        help="a small Windows program to stage as the launcher")
    parser.add_argument("--display", type=int, metavar="N",
                        help="run under a private Xvfb on display :N (it must be free), "
                             "even when DISPLAY is set")
    args = parser.parse_args()
    build = args.build.resolve()
    exe = build / "TSUninstaller.exe"
    display = None if args.display is not None else os.environ.get("DISPLAY") or None

    prefix_path = build / "wine" / "run"
    say(f"making the sandbox prefix {prefix_path}")
    prefix = Prefix.fresh(build / "wine", prefix_path, display=display)
    staged = staging.stage(prefix, args.launcher)
    say(f"staged a launcher installation: {staged.exe}, {staged.minecraft}, "
        f"{staged.shortcut}, the key {staging.KEY}")
    if display:
        return on_display(prefix, staged, exe)
    return driven(prefix, staged, exe, build / "run-screens", args.display)


if __name__ == "__main__":
    sys.exit(main())
