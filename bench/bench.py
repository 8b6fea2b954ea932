#!/usr/bin/env python3
"""The benchmarks: start-up, the flow's cost, memory and size of the
uninstaller, side by side with a bare-window baseline and an NSIS peer, and
the removal of a large game data tree against `rd /s /q`, in one run, each
figure that has a budget beside it. Prints the table and writes it to
BUILD/bench/results.md (removal.md for --removal-only) and, with the date and
the commit measured at its top, to docs/benchmarks/ (full.md, startup-only.md,
removal-only.md: the latest run of each kind). Fails only on a broken run,
never on a figure.

    bench.py [--build DIR] [--startup-runs N] [--runs N] [--long-runs N]
             [--tree-runs N] [--startup-only | --removal-only | --unattended-only]

bench/run.sh builds what this needs and calls it.
"""

import argparse
import datetime
import shutil
import statistics
import sys
import time
from pathlib import Path, PureWindowsPath

import rig as rigging
import sizes as sizing
import tree
from report import (LOG_BUDGET, NO_LTO_FOLDER, SCREEN_PICTURES, STARTUP_RUNS, Report,
                    measured_commit, publish)
from rig import BENCH_DIR, BrokenRun, Poller, Program, Rig, centre, union

from tsudrive import layout, staging  # noqa: E402  (rig puts tests/ on the path)
from tsudrive.session import answers  # noqa: E402

REPO = Path(__file__).resolve().parents[1]
TICKS = 1000
REPAINTS = 1000


def programs(build: Path, bench: Path) -> dict:
    return {
        "ours": Program("ours", "TSUninstaller", PureWindowsPath("C:/tsu/TSUninstaller.exe"),
                        "Удаление Tessarine", ("TSUninstaller.exe",),
                        build / "TSUninstaller.exe"),
        "baseline": Program("baseline", "bare window (baseline)", BENCH_DIR / "baseline.exe",
                            "TSU bench baseline", ("baseline.exe",), bench / "baseline.exe"),
        "floor": Program("floor", "bare window with a v6 progress bar (floor)",
                         BENCH_DIR / "floor.exe", "TSU bench floor", ("floor.exe",),
                         bench / "floor.exe"),
        "peer": Program("peer", "NSIS uninstaller (peer)", BENCH_DIR / "peer-uninstall.exe",
                        "Удаление Tessarine (NSIS)", ("peer-uninstall.exe", "\\~nsu")),
    }


def say(text: str) -> None:
    print(f"bench: {text}", file=sys.stderr, flush=True)


# -- the peer ------------------------------------------------------------------

def write_peer(rig: Rig, writer: Path, peer: Program, keep: Path) -> Path:
    """The NSIS writer writes the uninstaller beside itself, then quits."""
    path = rig.prefix.install(writer, BENCH_DIR / "peer-writer.exe")
    rig.run(path)
    written = rig.prefix.unix(peer.path)
    if not written.is_file():
        raise BrokenRun("the NSIS writer wrote no uninstaller")
    shutil.copyfile(written, keep)
    return keep


# -- start-up ------------------------------------------------------------------

class FirstScreen:
    """Where a program's window lies and how its first screen looks once
    drawn, from a run that waits until nothing changes any more."""

    def __init__(self, rig: Rig, program: Program, picture):
        process = rig.start(program)
        window = rig.wait_window(program, process)
        self.box = (window.x, window.y, window.x + window.width, window.y + window.height)
        self.image = rig.poller(self.box).settled()
        check_first_screen(program, self.image, picture)
        rig.probe("close", program)
        rig.wait_ended(program, process)


def check_first_screen(program: Program, image, picture) -> None:
    if program.key == "ours":
        if layout.screen_of(image, picture) != "welcome":
            raise BrokenRun("the uninstaller's first screen is not the welcome screen")
        # Where nothing covers it, the background picture shows as drawn.
        background = layout.placed_background(picture, layout.SHIFT_WITH_BAR)
        for left, right in layout.BARE_COLUMNS:
            column = layout.Rect(left, 0, right - left, layout.BAR.top)
            if len(layout.drawn_pixels(image, background, column)) > column.width:
                raise BrokenRun(f"no background in columns {left}-{right} of the welcome screen")
    if program.key == "baseline" and image.getcolors(1) is None:
        raise BrokenRun("the baseline window is not one colour")
    if program.key == "floor" and image.getcolors(1) is not None:
        raise BrokenRun("the floor window shows no progress bar")


def measure_startup(rig: Rig, order: list, screens: dict, runs: int) -> dict:
    """Process start to first complete paint, runs times each, interleaved."""
    poller = rig.poller(union(s.box for s in screens.values()))
    results = {p.key: {"times": [], "stats": []} for p in order}
    for run in range(runs):
        for program in order[run % len(order):] + order[:run % len(order)]:
            screen = screens[program.key]
            if poller.shows(screen.box, screen.image):
                raise BrokenRun(f"{program.label}'s screen is still there before its start")
            started = time.monotonic()
            process = rig.start(program)
            elapsed = poller.first_match(screen.box, screen.image, started)
            results[program.key]["times"].append(elapsed)
            results[program.key]["stats"].append(rig.stats(program))
            if program.key == "ours":
                results[program.key].setdefault("resident", []).append(resident(rig, program))
            rig.probe("close", program)
            rig.wait_ended(program, process)
        say(f"start-up run {run + 1}/{runs}")
    results["period"] = statistics.median(poller.periods)
    results["box"] = poller.box
    return results


# -- the memory floor ----------------------------------------------------------

# Where a process's resident pages lie, from its /proc/PID/smaps: each mapping
# by its name, the first rule that matches.
RESIDENT_KINDS = (
    ("the X surface (shared memory)", lambda name: name.startswith("/SYSV") or
     name.startswith("/dev/shm") or name.startswith("/memfd")),
    ("Unix heap", lambda name: name == "[heap]"),
    ("stacks", lambda name: name.startswith("[stack")),
    ("Windows images (.exe, .dll, .drv)", lambda name: name.lower().endswith(
        (".exe", ".dll", ".drv", ".sys", ".acm", ".ocx", ".cpl", ".tlb"))),
    ("Unix libraries (.so)", lambda name: ".so" in Path(name).name),
    ("fonts", lambda name: name.lower().endswith((".ttf", ".otf", ".pfb", ".ttc", ".fon"))),
    ("anonymous: Windows memory and Unix allocations", lambda name: name == ""),
    ("other files", lambda name: True),
)


def resident(rig: Rig, program: Program) -> dict:
    """The program's resident pages by kind, in bytes (its largest process's),
    from the Unix side: what GetProcessMemoryInfo's working set is made of."""
    best = {}
    for pid in rig.processes(program):
        kinds = {kind: 0 for kind, _ in RESIDENT_KINDS}
        name = ""
        try:
            lines = Path(f"/proc/{pid}/smaps").read_text(errors="replace").splitlines()
        except OSError:
            continue
        for line in lines:
            fields = line.split(None, 5)
            if len(fields) >= 5 and "-" in fields[0] and ":" in fields[3]:
                name = fields[5].strip() if len(fields) > 5 else ""
            elif fields and fields[0] == "Rss:":
                kind = next(k for k, matches in RESIDENT_KINDS if matches(name))
                kinds[kind] += int(fields[1]) * 1024
        if sum(kinds.values()) > sum(best.values()):
            best = kinds
    return best


def measure_floor(rig: Rig, floor: Program, screen, runs: int) -> dict:
    """The floor's peak working set and resident pages at its first complete
    paint, runs times."""
    results = {"stats": [], "resident": []}
    poller = rig.poller(screen.box)
    for run in range(runs):
        process = rig.start(floor)
        poller.first_match(screen.box, screen.image, time.monotonic())
        results["stats"].append(rig.stats(floor))
        results["resident"].append(resident(rig, floor))
        rig.probe("close", floor)
        rig.wait_ended(floor, process)
    say(f"floor: {runs} runs")
    return results


# -- the decoding ------------------------------------------------------------------

# The pictures decoded before the first paint, the largest first.
DECODED = ("background.png", "illustration.png")
DECODE_ROUNDS = 30


def measure_decode(rig: Rig, bench: Path) -> dict:
    """Each picture's decoding by bench-decode in the prefix, with the
    decoder's stamps, DECODE_ROUNDS times each."""
    decoder = rig.prefix.install(bench / "bench-decode.exe", BENCH_DIR / "bench-decode.exe")
    results = {}
    for name in DECODED:
        picture = rig.prefix.install(REPO / "resources" / name, BENCH_DIR / name)
        result = rig.prefix.run(decoder, picture, DECODE_ROUNDS, timeout=300)
        rounds = answers(result.stdout)
        if result.returncode != 0 or len(rounds) != DECODE_ROUNDS:
            raise BrokenRun(f"bench-decode {name}: exit {result.returncode}")
        results[name] = rounds
    say("decoding measured")
    return results


# -- the flow ------------------------------------------------------------------

class FlowStage:
    """What the press and the full progress bar look like for one program,
    from a first staged run."""

    def __init__(self, rig: Rig, program: Program, screen: FirstScreen, launcher: Path, picture):
        self.program, self.screen = program, screen
        installation = staging.stage(rig.prefix, launcher)
        process = rig.start(program)
        rig.poller(screen.box).first_match(screen.box, screen.image, time.monotonic())
        if program.key == "ours":
            x, y = screen.box[:2]
            self.button = (x + layout.BAR.centre[0], y + layout.BAR.centre[1])
            self.bar = (x + layout.PROGRESS.left, y + layout.PROGRESS.top,
                        x + layout.PROGRESS.right, y + layout.PROGRESS.bottom)
            rig.press(*self.button)
            rig.park_pointer()
            full = self._last_working(rig, picture)
            self.closer = None
        else:
            self.button = centre(rig.control(program, "Button", "Удалить"))
            rig.press(*self.button)
            rig.park_pointer()
            full = rig.poller(screen.box).settled()
            self.bar = rig.control(program, "msctls_progress32")
            self.closer = centre(rig.control(program, "Button", "Закрыть"))
        self.full_bar = rig.poller(screen.box).part(full, self.bar)
        check_removed(installation, rig, program)
        self.close(rig, process)

    def _last_working(self, rig: Rig, picture):
        """The last frame of the working screen before the completion screen:
        the bar is full by then."""
        poller = rig.poller(self.screen.box)
        working, deadline = None, time.monotonic() + 30
        while time.monotonic() < deadline:
            image = poller.grab()
            screen = layout.screen_of(image, picture)
            if screen == "working":
                working = image
            elif screen == "completion" and working is not None:
                return working
        raise BrokenRun("no working screen followed by the completion screen")

    def close(self, rig: Rig, process) -> None:
        if self.closer:
            rig.click(*self.closer)
        else:
            rig.probe("close", self.program)
        rig.wait_ended(self.program, process)


def check_removed(installation, rig: Rig, program: Program) -> None:
    if installation.exists(installation.exe):
        raise BrokenRun(f"{program.label} left the launcher's executable")
    if installation.key_values() is not None:
        raise BrokenRun(f"{program.label} left the registration entry")


def measure_flow(rig: Rig, stages: list, launcher: Path, runs: int) -> dict:
    """Press to full progress bar, runs times each, interleaved. Each program's
    bar is polled on its own: two small regions, no bigger than they need."""
    screens = {s.program.key: rig.poller(s.screen.box) for s in stages}
    bars = {s.program.key: rig.poller(s.bar) for s in stages}
    results = {s.program.key: [] for s in stages}
    for run in range(runs):
        for stage in stages[run % len(stages):] + stages[:run % len(stages)]:
            key = stage.program.key
            installation = staging.stage(rig.prefix, launcher)
            process = rig.start(stage.program)
            screens[key].first_match(stage.screen.box, stage.screen.image, time.monotonic())
            pressed = rig.press(*stage.button)
            results[key].append(bars[key].first_match(stage.bar, stage.full_bar, pressed))
            rig.park_pointer()
            check_removed(installation, rig, stage.program)
            stage.close(rig, process)
        say(f"flow run {run + 1}/{runs}")
    results["period"] = {key: statistics.median(p.periods) for key, p in bars.items()}
    results["bars"] = {s.program.key: s.bar for s in stages}
    return results


# -- memory --------------------------------------------------------------------

def measure_memory(rig: Rig, ours: FlowStage, peer: FlowStage, baseline: Program,
                   screens: dict, launcher: Path, picture, runs: int) -> dict:
    """Peak working set and the process's windows at the first screen, after
    the first tick, after TICKS more ticks and after REPAINTS repaints; the
    peer's at its first screen and once its completion screen has settled."""
    results = {"ours": [], "baseline": [], "peer": []}
    for run in range(runs):
        staging.stage(rig.prefix, launcher)
        process = rig.start(ours.program)
        screen = screens["ours"]
        poller = rig.poller(screen.box)
        poller.first_match(screen.box, screen.image, time.monotonic())
        sample = {"welcome": rig.stats(ours.program)}
        pressed = rig.press(*ours.button)
        rig.park_pointer()
        rig.poller(ours.bar).first_match(ours.bar, ours.full_bar, pressed)
        # The first tick from the probe: when the completion screen shows before
        # the timer's own tick could, the probe's ticks run the tick handler.
        rig.probe("ticks", ours.program, 1)
        poll_screen(poller, picture, "completion")
        sample["completion_after"] = time.monotonic() - pressed
        sample["first tick"] = rig.stats(ours.program)
        sample["resident"] = resident(rig, ours.program)
        sample.update(ticks_and_repaints(rig, ours.program))
        results["ours"].append(sample)
        rig.probe("close", ours.program)
        rig.wait_ended(ours.program, process)

        process = rig.start(baseline)
        screen = screens["baseline"]
        rig.poller(screen.box).first_match(screen.box, screen.image, time.monotonic())
        sample = {"welcome": rig.stats(baseline)}
        sample.update(ticks_and_repaints(rig, baseline))
        results["baseline"].append(sample)
        rig.probe("close", baseline)
        rig.wait_ended(baseline, process)

        staging.stage(rig.prefix, launcher)
        process = rig.start(peer.program)
        screen = peer.screen
        rig.poller(screen.box).first_match(screen.box, screen.image, time.monotonic())
        sample = {"welcome": rig.stats(peer.program)}
        pressed = rig.press(*peer.button)
        rig.park_pointer()
        rig.poller(peer.bar).first_match(peer.bar, peer.full_bar, pressed)
        rig.poller(screen.box).settled()
        sample["completion"] = rig.stats(peer.program)
        results["peer"].append(sample)
        peer.close(rig, process)
        say(f"memory run {run + 1}/{runs}")
    return results


def ticks_and_repaints(rig: Rig, program: Program) -> dict:
    sent = rig.probe("ticks", program, TICKS)[0]
    if program.key == "ours" and not sent["to_timer"]:
        raise BrokenRun("no timer window of the uninstaller: its ticks cannot be sent")
    sample = {"ticks": rig.stats(program), "to_timer": sent["to_timer"]}
    painted = rig.probe("repaint", program, REPAINTS)[0]
    sample["repaints"] = rig.stats(program)
    sample["repaint_us"] = painted["us"]
    return sample


def poll_screen(poller: Poller, picture, name: str, timeout=30.0) -> None:
    deadline = time.monotonic() + timeout
    while layout.screen_of(poller.grab(), picture) != name:
        if time.monotonic() > deadline:
            raise BrokenRun(f"no {name} screen within {timeout:g} s")
        time.sleep(0.02)


# -- the removal of a large tree ---------------------------------------------

TREE = BENCH_DIR / "tree"
# The large tree as a game data folder's bulk.
GAME_DATA_TREE = "assets"


def measure_removal(rig: Rig, timer: PureWindowsPath, runs: int) -> dict:
    """The uninstaller's own removal with every check, the same without any
    check (each entry's final path taken as its folder's plus its name,
    nothing of the Unix side asked), and
    `cmd /d /c rd /s /q` of the same freshly made tree, runs times each,
    interleaved: each timed by
    bench-remove from just before it starts the process to its end."""
    root = rig.prefix.unix(TREE)
    ways = ("own", "unchecked", "rd")
    inner = {"own": "inner", "unchecked": "inner_unchecked"}
    results = {way: [] for way in ways} | {name: [] for name in inner.values()}
    for run in range(runs):
        for way in ways[run % len(ways):] + ways[:run % len(ways)]:
            shape = tree.make(root)
            result = rig.prefix.run(timer, way, TREE, timeout=1800)
            lines = answers(result.stdout)
            timed = lines[-1] if lines else {}
            if result.returncode != 0 or not timed.get("started") or timed["exit"] != 0:
                raise BrokenRun(f"bench-remove {way}: exit {result.returncode}, {lines}")
            left = tree.left_in(root)
            if left:
                raise BrokenRun(f"{way} left {left} of the tree's "
                                f"{shape.files + shape.folders + 1} entries")
            results[way].append(timed["process_us"] / 1e6)
            if way != "rd" and not lines[0].get("resolved"):
                raise BrokenRun(f"bench-remove {way}: {lines[0]}")
            if way != "rd":
                results[inner[way]].append(lines[0])
        say(f"removal run {run + 1}/{runs}")
    results["shape"] = shape
    return results


# Where the unattended runs write their log.
LOG = BENCH_DIR / "logs" / "uninstall.log"


def measure_unattended(rig: Rig, timer: PureWindowsPath, program: Program, launcher: Path,
                       runs: int) -> dict:
    """The whole unattended uninstall (/S) with the large tree in .minecraft,
    with and without /LOG, runs times each, interleaved: each timed by
    bench-remove from just before it starts the process to its end."""
    ways = {"plain": "/S", "log": f'/S /LOG="{LOG}"'}
    results = {way: [] for way in ways}
    log = rig.prefix.unix(LOG)
    log.parent.mkdir(parents=True, exist_ok=True)
    for run in range(runs):
        order = list(ways) if run % 2 == 0 else list(reversed(ways))
        for way in order:
            installation = staging.stage(rig.prefix, launcher)
            root = rig.prefix.unix(installation.minecraft / GAME_DATA_TREE)
            shape = tree.make(root)
            log.unlink(missing_ok=True)
            line = f'"{program.path}" {ways[way]}'
            result = rig.prefix.run(timer, "run", program.path, line, timeout=1800)
            lines = answers(result.stdout)
            timed = lines[-1] if lines else {}
            if result.returncode != 0 or not timed.get("started") or timed["exit"] != 0:
                raise BrokenRun(f"{line}: exit {result.returncode}, {lines}")
            check_cleaned(installation, root, rig, program)
            if way == "log" and b"exit code 0" not in log.read_bytes():
                raise BrokenRun(f"{line} wrote no exit code to its log")
            results[way].append(timed["process_us"] / 1e6)
        say(f"unattended run {run + 1}/{runs}")
    results["shape"] = shape
    return results


def unattended_report(measured: dict, runs: int, seconds: float, date: str) -> str:
    plain, logged = (statistics.median(measured[way]) for way in ("plain", "log"))
    ratio = logged / plain
    shape = measured["shape"]
    rows = [f"| `/S` | {plain:.2f} | {' / '.join(f'{s:.2f}' for s in measured['plain'])} |",
            f"| `/S /LOG=…` | {logged:.2f} | {' / '.join(f'{s:.2f}' for s in measured['log'])} |"]
    verdict = "holds" if ratio <= 1 + LOG_BUDGET else "missed"
    return (f"## Benchmarks: the unattended uninstall with and without its log\n\n"
            f"{date}, {rigging.env_cores()} cores; {seconds:.0f} s in all. Produced by "
            f"`bench/run.sh --unattended-only`. The whole `/S` run, from just before its start "
            f"to its end, with {shape.files} files in {shape.folders} folders in `.minecraft`, "
            f"{runs} runs each way, interleaved.\n\n"
            f"Budget: `/S` with `/LOG` at most {LOG_BUDGET:.0%} longer than without it, as "
            f"medians: {ratio:.3f}× ({(ratio - 1):+.1%}), {verdict}.\n\n"
            f"| run | median (s) | each run (s) |\n|---|---|---|\n" + "\n".join(rows) + "\n")


def measure_close(rig: Rig, ours: FlowStage, launcher: Path, picture, runs: int) -> dict:
    """The second press of the bar to the window's close and to the process's
    end, with the staged small .minecraft and with the large tree in it, runs
    times each, interleaved."""
    program, screen = ours.program, ours.screen
    poller = rig.poller(screen.box)
    results = {"small": [], "tree": [], "periods": []}
    for run in range(runs):
        for case in ("small", "tree") if run % 2 == 0 else ("tree", "small"):
            installation = staging.stage(rig.prefix, launcher)
            root = rig.prefix.unix(installation.minecraft / GAME_DATA_TREE)
            if case == "tree":
                shape = tree.make(root)
            process = rig.start(program)
            poller.first_match(screen.box, screen.image, time.monotonic())
            rig.press(*ours.button)
            rig.park_pointer()
            poll_screen(poller, picture, "completion")
            pressed = rig.press(*ours.button)
            closed, ended = watch_close(rig, program, process, pressed, results["periods"])
            rig.park_pointer()
            if process.returncode != 0:
                raise BrokenRun(f"the uninstaller ended with exit code {process.returncode}")
            rig.wait_ended(program, process)
            check_cleaned(installation, root, rig, program)
            results[case].append({"closed": closed, "ended": ended})
        say(f"close run {run + 1}/{runs}")
    results["shape"] = shape
    return results


def watch_close(rig: Rig, program: Program, process, since: float, periods: list,
                timeout=1800.0) -> tuple:
    """Seconds from since to the first look at the X server's top-level
    windows that no longer finds the main window (the middle of that look),
    and to the process's end."""
    closed = ended = previous = None
    while closed is None:
        before = time.monotonic()
        gone = rig.window(program) is None
        after = time.monotonic()
        if previous is not None:
            periods.append(before - previous)
        previous = before
        if gone:
            closed = (before + after) / 2 - since
        if ended is None and process.poll() is not None:
            ended = after - since
        if after - since > timeout:
            raise BrokenRun(f"the window did not close within {timeout:g} s")
        time.sleep(rigging.POLL_PAUSE)
    if ended is None:
        process.wait(timeout=timeout)
        ended = time.monotonic() - since
    return closed, ended


def check_cleaned(installation, root: Path, rig: Rig, program: Program) -> None:
    left = installation.still_there()
    if left or root.exists():
        raise BrokenRun(f"{program.label} left {', '.join(map(str, left)) or root}")
    damaged = installation.damaged_sentinels()
    if damaged:
        raise BrokenRun(f"{program.label}: {'; '.join(damaged)}")


# -- size ----------------------------------------------------------------------

def measure_size(build: Path, bench: Path, peer_file: Path) -> dict:
    """The shipped executable and its link's map, and the map of the same
    sources linked without link-time optimisation (bench/run.sh builds it in
    BUILD/bench/no-lto), which alone splits our code by folder."""
    exe = build / "TSUninstaller.exe"
    floor_files = [build / "generated" / "TSUninstaller.form.bin",
                   REPO / "resources" / "e-Ukraine-Regular.ttf", REPO / "resources" / "icon.ico",
                   REPO / "resources" / "TSUninstaller.manifest",
                   REPO / "resources" / "CommonControls.manifest"]
    map_file = build / "TSUninstaller.map"  # written by the link with TSU_LINK_MAP on
    split = bench / NO_LTO_FOLDER
    for needed in (map_file, split / map_file.name):
        if not needed.is_file():
            raise BrokenRun(f"no {needed}: bench/run.sh builds it")
    return {
        "ours": sizing.pe_sizes(exe),
        "peer": sizing.pe_sizes(peer_file),
        "baseline": sizing.pe_sizes(bench / "baseline.exe"),
        "floor": [(f.name, f.stat().st_size) for f in floor_files],
        "map": sizing.read_map(map_file),
        "split": sizing.read_map(split / map_file.name),
        "split_exe": sizing.pe_sizes(split / exe.name),
    }


def screen_pictures() -> dict:
    """{screen: [(picture, width, height)]}: the pictures of resources/ each
    screen shows, their sizes read from their headers."""
    def size(name: str) -> tuple:
        header = (REPO / "resources" / name).read_bytes()[16:24]
        return (name, int.from_bytes(header[:4], "big"), int.from_bytes(header[4:], "big"))
    return {screen: [size(name) for name in names] for screen, names in SCREEN_PICTURES.items()}


def now() -> str:
    return datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")


def removal_only_report(removal: dict, runs: int, seconds: float, date: str) -> str:
    """The removal's table and its two budgets, for `--removal-only`."""
    report = Report(date=date, cores=rigging.env_cores(), programs={}, startup={}, startup_runs=0, runs=0,
                    long_runs=0, tree_runs=runs, pictures={}, ticks=TICKS, repaints=REPAINTS,
                    seconds=seconds, removal=removal)
    return (f"## Benchmarks: the removal alone\n\n{report.date}, {report.cores} cores; "
            f"{seconds:.0f} s in all. Produced by `bench/run.sh --removal-only`.\n\n"
            + "\n".join(report.removal_budget_rows()) + "\n\n" + report.removal_table() + "\n")


# -- main ----------------------------------------------------------------------

def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=REPO / "build" / "mingw")
    parser.add_argument("--startup-runs", type=int, default=STARTUP_RUNS,
                        help="interleaved rounds of the start-up (the budget wants at least "
                             f"{STARTUP_RUNS})")
    parser.add_argument("--startup-only", action="store_true",
                        help="the start-up and the first screen's memory alone")
    parser.add_argument("--removal-only", action="store_true",
                        help="the removal of the large tree alone")
    parser.add_argument("--unattended-only", action="store_true",
                        help="/S on the large tree with and without /LOG alone")
    parser.add_argument("--runs", type=int, default=10, help="runs of the flow")
    parser.add_argument("--long-runs", type=int, default=3)
    parser.add_argument("--floor-runs", type=int, default=5,
                        help="runs of the memory floor (the bare window with a progress bar)")
    parser.add_argument("--tree-runs", type=int, default=3,
                        help="runs with the large tree, each way (rd alone takes a minute or more)")
    args = parser.parse_args()
    mode = ("removal" if args.removal_only else "unattended" if args.unattended_only
            else "startup" if args.startup_only else "full")
    # What was built, before anything may change it during the run.
    commit = measured_commit(REPO)
    build = args.build.resolve()
    bench = build / "bench"
    bench.mkdir(parents=True, exist_ok=True)
    progs = programs(build, bench)
    picture = layout.background()
    launcher = bench / "baseline.exe"  # any file stands for the launcher's executable
    began = time.monotonic()
    measured = {}

    def write(name: str, text: str, date: str) -> int:
        """The report into the build tree and, as the latest of its kind, the repository."""
        written = bench / name
        written.write_text(text)
        print(text)
        published = publish(text, mode, date, commit, options(parser, args), REPO)
        say(f"written to {shown(written)} and {shown(published)}")
        return 0

    def install_timer():
        return rig.prefix.install(bench / "bench-remove.exe", BENCH_DIR / "bench-remove.exe")

    with open(bench / "bench.log", "wb") as log:
        rig = Rig(build, bench / "bench-probe.exe", log)
        try:
            say(f"prefix {rig.prefix.path.relative_to(build)}, display {rig.xvfb.display}")
            peer_file = write_peer(rig, bench / "peer-writer.exe", progs["peer"],
                                   bench / "peer-uninstall.exe")
            if args.unattended_only:
                timer = install_timer()
                rig.install(progs["ours"])
                measured = measure_unattended(rig, timer, progs["ours"], launcher,
                                              args.tree_runs)
                date = now()
                return write("unattended.md", unattended_report(
                    measured, args.tree_runs, time.monotonic() - began, date), date)
            if args.removal_only:
                removal = measure_removal(rig, install_timer(), args.tree_runs)
                date = now()
                return write("removal.md", removal_only_report(
                    removal, args.tree_runs, time.monotonic() - began, date), date)
            for program in progs.values():
                rig.install(program)
            order = [progs["baseline"], progs["ours"], progs["peer"]]
            screens = {p.key: FirstScreen(rig, p, picture) for p in order + [progs["floor"]]}
            say("first screens taken")
            measured["startup"] = measure_startup(rig, order, screens, args.startup_runs)
            measured["floor"] = measure_floor(rig, progs["floor"], screens["floor"],
                                              args.floor_runs)
            measured["decode"] = measure_decode(rig, bench)
            if not args.startup_only:
                ours, peer = (FlowStage(rig, progs[k], screens[k], launcher, picture)
                              for k in ("ours", "peer"))
                measured["flow"] = measure_flow(rig, [ours, peer], launcher, args.runs)
                measured["memory"] = measure_memory(rig, ours, peer, progs["baseline"], screens,
                                                    launcher, picture, args.long_runs)
                measured["close"] = measure_close(rig, ours, launcher, picture, args.tree_runs)
                measured["removal"] = measure_removal(rig, install_timer(), args.tree_runs)
        finally:
            rig.close()
    if not args.startup_only:
        measured["size"] = measure_size(build, bench, peer_file)

    date = now()
    report = Report(
        date=date, cores=rigging.env_cores(), programs=progs, startup_runs=args.startup_runs,
        runs=args.runs, long_runs=args.long_runs, tree_runs=args.tree_runs,
        pictures=screen_pictures(), ticks=TICKS, repaints=REPAINTS,
        seconds=time.monotonic() - began, floor_runs=measured.pop("floor"), **measured)
    return write("results.md", report.markdown(), date)


def options(parser: argparse.ArgumentParser, args) -> str:
    """The run's counts that differ from their defaults, as options."""
    given = []
    for name in ("startup_runs", "runs", "long_runs", "tree_runs", "floor_runs"):
        value = getattr(args, name)
        if value != parser.get_default(name):
            given.append(f"--{name.replace('_', '-')} {value}")
    return " ".join(given)


def shown(path: Path) -> Path:
    return path.relative_to(REPO) if path.is_relative_to(REPO) else path


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (BrokenRun, TimeoutError) as error:
        print(f"bench: broken run: {error}", file=sys.stderr)
        sys.exit(1)
