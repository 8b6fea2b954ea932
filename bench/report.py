"""The bench's table, as Markdown: figures with their medians, ranges and
ratios, each budget beside its figure, and a line under each table on how it
was measured."""

import statistics
import subprocess
from dataclasses import dataclass
from pathlib import Path

from sizes import IMAGE_SECTIONS, is_lto_output

KIB = 1024
MIB = 1024 * 1024
# The budgets: code and data; the whole file above its resource files; the
# start-up as a multiple of the bare window's, the median of at least
# STARTUP_RUNS interleaved rounds; the peak working set at most the floor's
# (the bare window with one v6 progress bar, bench/baseline.cpp with
# TSU_BENCH_FLOOR) plus the screen's pictures decoded at 4 bytes a pixel plus MEMORY_HEADROOM.
CODE_AND_DATA_BUDGET = 120 * KIB
OVER_RESOURCES_BUDGET = 120 * KIB
STARTUP_BUDGET = 1.3
STARTUP_RUNS = 20
MEMORY_HEADROOM = 1 * MIB
# The pictures of resources/ each screen shows.
SCREEN_PICTURES = {
    "first": ("background.png", "logo.png", "close-plate.png", "illustration.png"),
    "completion": ("background.png", "logo.png", "illustration.png"),
}
# The removal of the large tree with every check: at most this share of rd's
# time, and at most this much more than the same removal without its checks.
REMOVAL_BUDGET = 0.3
CHECKS_BUDGET = 0.4
# Where bench/run.sh builds the same sources without link-time optimisation.
NO_LTO_FOLDER = "no-lto"
# Where each kind of run leaves its report in the repository, the latest run's
# alone: docs/BENCHMARKS.md links to these files.
PUBLISHED_FOLDER = "docs/benchmarks"
PUBLISHED = {"full": "full.md", "startup": "startup-only.md", "removal": "removal-only.md",
             "unattended": "unattended-only.md"}
COMMANDS = {"full": "bench/run.sh", "startup": "bench/run.sh --startup-only",
            "removal": "bench/run.sh --removal-only",
            "unattended": "bench/run.sh --unattended-only"}
# /S with /LOG on the large tree: at most this much longer than without it.
LOG_BUDGET = 0.05


def ms(seconds: float) -> str:
    return f"{seconds * 1000:.0f}"


def kib(size: int) -> str:
    return f"{size / KIB:.1f}"


def mib(size: int) -> str:
    return f"{size / MIB:.2f}"


def kib_words(size: int) -> str:
    return f"{kib(size)} KiB"


def mib_words(size: int) -> str:
    return f"{mib(size)} MiB"


def signed_kib(size: int) -> str:
    return f"{size / KIB:+.0f} KiB" if size else "0"


def ratio(value: float, base: float) -> str:
    return f"{value / base:.2f}×" if base else "–"


def quartiles(values) -> tuple[float, float, float]:
    """The first quartile, the median and the third quartile."""
    values = sorted(values)
    if len(values) < 2:
        return values[0], values[0], values[0]
    first, median, third = statistics.quantiles(values, n=4, method="inclusive")
    return first, median, third


def against(value: float, limit: float, unit) -> str:
    """A figure's verdict on its budget: how much it is over, if it is."""
    return "holds" if value <= limit else f"over by {unit(value - limit)}"


def plural(count: int, word: str) -> str:
    return f"{count} {word}" + ("" if count == 1 else "s")


def short(file: str) -> str:
    """An input of the link by its base name: libstdc++.a(eh_alloc.o)."""
    if is_lto_output(file):
        return "our code"
    if "(" in file:
        archive, member = file.split("(", 1)
        return Path(archive).name + "(" + member
    return Path(file).name


def measured_commit(repo: Path) -> str:
    """The commit a run measures, by its short hash, and "+ uncommitted
    changes" when a tracked file differs from it (the published reports left
    out: an earlier run's report changes nothing that is measured)."""
    def git(*arguments: str) -> str:
        return subprocess.run(["git", "-C", str(repo), *arguments], capture_output=True,
                              text=True, check=True).stdout.strip()

    try:
        commit = git("rev-parse", "--short", "HEAD")
        changed = git("status", "--porcelain", "--untracked-files=no", "--", ".",
                      f":(exclude){PUBLISHED_FOLDER}")
    except (OSError, subprocess.CalledProcessError):
        return "unknown (not a git checkout)"
    return commit + (" + uncommitted changes" if changed else "")


def publish(text: str, mode: str, date: str, commit: str, options: str, repo: Path) -> Path:
    """Writes a run's report to the repository's docs, with what it measured
    at the top, in place of the last one of that kind; gives its path."""
    path = repo / PUBLISHED_FOLDER / PUBLISHED[mode]
    path.parent.mkdir(parents=True, exist_ok=True)
    command = COMMANDS[mode] + (f" {options}" if options else "")
    path.write_text(f"# The latest `{COMMANDS[mode]}`\n\n"
                    f"Written by the bench at the end of its run (bench/bench.py), never by "
                    f"hand; [docs/BENCHMARKS.md](../BENCHMARKS.md) gives the method.\n\n"
                    f"- date: {date}\n- commit: {commit}\n- command: `{command}`\n\n" + text)
    return path


@dataclass
class Report:
    date: str
    cores: int
    programs: dict
    startup: dict
    startup_runs: int
    runs: int
    long_runs: int
    tree_runs: int
    pictures: dict
    ticks: int
    repaints: int
    seconds: float
    floor_runs: dict | None = None
    decode: dict | None = None
    # None when only the start-up was measured (bench/run.sh --startup-only).
    flow: dict | None = None
    memory: dict | None = None
    size: dict | None = None
    close: dict | None = None
    removal: dict | None = None

    def markdown(self) -> str:
        parts = [self.header(), self.budget_table(), self.startup_table(), self.decode_table(),
                 self.peak_table(), self.floor_table(), self.resident_table()]
        if self.memory is not None:
            parts[3:3] = [self.flow_table(), self.close_table(), self.removal_table()]
            parts += [self.memory_table(), self.size_table(), self.weight_table()]
        return "\n\n".join(parts) + "\n"

    def header(self) -> str:
        rounds = f"{self.startup_runs} interleaved rounds of the start-up"
        if self.memory is None:
            return (f"## Benchmarks: the start-up alone\n\n{self.date}, {self.cores} cores, "
                    f"Wine under a private Xvfb; {rounds}; {self.seconds:.0f} s in all. "
                    f"Produced by `bench/run.sh --startup-only`.")
        return (f"## Benchmarks\n\n{self.date}, {self.cores} cores, Wine under a private Xvfb; "
                f"{rounds}; {self.runs} runs of the flow, interleaved; "
                f"{plural(self.tree_runs, 'run')} of each with the large tree; "
                f"{plural(self.long_runs, 'run')} of the memory figures; "
                f"{self.seconds:.0f} s in all. Produced by `bench/run.sh`.")

    # -- budgets ----------------------------------------------------------------

    def budget_table(self) -> str:
        rows = ["### Budgets", "", "| figure | measured | budget | verdict |",
                "|---|---:|---:|---|"]
        if self.size is not None:
            ours, floor = self.size["ours"], self.floor()
            rows += [f"| code and data (all but .rsrc), KiB | {kib(ours.code_and_data)} | "
                     f"{kib(CODE_AND_DATA_BUDGET)} | "
                     f"{against(ours.code_and_data, CODE_AND_DATA_BUDGET, kib_words)} |",
                     f"| the whole file, KiB | {kib(ours.file)} | {kib(floor)} resource files "
                     f"+ {kib(OVER_RESOURCES_BUDGET)} = {kib(floor + OVER_RESOURCES_BUDGET)} | "
                     f"{against(ours.file, floor + OVER_RESOURCES_BUDGET, kib_words)} |"]
        low, median, high = quartiles(self.round_ratios("ours"))
        base = statistics.median(self.startup["baseline"]["times"])
        if self.startup_runs < STARTUP_RUNS:
            judged = f"not judged: the budget wants at least {STARTUP_RUNS} rounds"
        else:
            judged = against(median, STARTUP_BUDGET, lambda over: (
                f"{over:.2f}× ({ms(over * base)} ms at the bare window's median)"))
        rows.append(f"| start-up to the first complete paint, × the bare window (median of "
                    f"{self.startup_runs} rounds; quartiles) | {median:.2f}× "
                    f"({low:.2f}–{high:.2f}) | {STARTUP_BUDGET:.2f}× | {judged} |")
        for label, floor, pictures, ours in self.floors():
            if ours is not None:
                budget = floor + pictures + MEMORY_HEADROOM
                rows.append(f"| peak working set {label}, MiB | {mib(ours)} | floor "
                            f"{mib(floor)} + pictures {mib(pictures)} + "
                            f"{mib(MEMORY_HEADROOM)} = {mib(budget)} | "
                            f"{against(ours, budget, mib_words)} |")
        if self.removal is not None:
            rows += self.removal_budget_rows()[4:]
        return "\n".join(rows)

    def removal_budget_rows(self) -> list[str]:
        """The budget table's head and the removal's two rows."""
        own, rd, bare = (statistics.median(self.removal[k]) for k in ("own", "rd", "unchecked"))
        return ["### Budgets", "", "| figure | measured | budget | verdict |", "|---|---:|---:|---|",
                f"| the large tree's removal with every check, × rd | {own / rd:.2f}× | "
                f"{REMOVAL_BUDGET:.2f}× | "
                f"{against(own / rd, REMOVAL_BUDGET, lambda over: f'{over:.2f}×')} |",
                f"| its checks, over the removal without them | {(own - bare) / bare:+.0%} | "
                f"{CHECKS_BUDGET:+.0%} | "
                f"{against((own - bare) / bare, CHECKS_BUDGET, lambda over: f'{over:.0%}')} |"]

    def round_ratios(self, key: str) -> list[float]:
        """Each round's start-up time of the program over the bare window's in
        the same round."""
        return [value / base for value, base in
                zip(self.startup[key]["times"], self.startup["baseline"]["times"])]

    def peaks(self) -> list[tuple[str, float | None, float | None]]:
        """(where, the uninstaller's peak working set, the peer's): medians at
        the first screen over the start-up rounds, and through to the
        completion screen over the memory runs (None without them)."""
        first = {k: statistics.median(s["peak_working_set"] for s in self.startup[k]["stats"])
                 for k in ("ours", "peer")}
        through = {"ours": None, "peer": None}
        if self.memory is not None:
            through = {"ours": self.median_of("ours", "first tick", "peak_working_set"),
                       "peer": self.median_of("peer", "completion", "peak_working_set")}
        return [("at the first screen", first["ours"], first["peer"]),
                ("through to the completion screen", through["ours"], through["peer"])]

    def floors(self) -> list[tuple[str, float, int, float | None]]:
        """(where, the floor program's peak working set, the screen's pictures
        at 4 bytes a pixel, the uninstaller's peak working set or None)."""
        floor = statistics.median(s["peak_working_set"] for s in self.floor_runs["stats"])
        pictures = {screen: sum(w * h * 4 for _, w, h in shown)
                    for screen, shown in self.pictures.items()}
        (_, first, _), (_, through, _) = self.peaks()
        return [("at the first screen", floor, pictures["first"], first),
                ("through to the completion screen", floor, pictures["completion"], through)]

    def floor_table(self) -> str:
        rows = ["### The memory budget: the floor, the budget and the figure", "",
                "| screen | floor program, MiB | its pictures, MiB | floor, MiB | budget, MiB | "
                "the uninstaller, MiB | over the floor, MiB | verdict |",
                "|---|---:|---:|---:|---:|---:|---:|---|"]
        for label, floor, pictures, ours in self.floors():
            if ours is None:
                continue
            budget = floor + pictures + MEMORY_HEADROOM
            rows.append(f"| {label} | {mib(floor)} | {mib(pictures)} | {mib(floor + pictures)} | "
                        f"{mib(budget)} | {mib(ours)} | {mib(ours - floor - pictures)} | "
                        f"{against(ours, budget, mib_words)} |")
        shown = "; ".join(
            f"{screen} screen: " + ", ".join(f"{name} {w}×{h}" for name, w, h in names)
            for screen, names in self.pictures.items())
        runs = len(self.floor_runs["stats"])
        rows += ["", f"Peak working sets. The floor program (bench/baseline.cpp with "
                 f"TSU_BENCH_FLOOR) is the bare window, of the same size and kind, that also "
                 f"creates one progress bar of the common controls of version 6 (asked for by "
                 f"its manifest), shown full; its "
                 f"peak working set is the median of {plural(runs, 'run')}, read right after its "
                 f"first complete paint, in the same prefix and session as the uninstaller's. The "
                 f"pictures are those of resources/ that the screen shows, at width × height × "
                 f"4 bytes each ({shown}). The budget is the floor plus "
                 f"{mib_words(MEMORY_HEADROOM)}; the uninstaller's figures as in the table above."]
        return "\n".join(rows)

    def resident_table(self) -> str:
        """What the working sets are made of, by kind of mapping."""
        samples = {"floor": self.floor_runs["resident"],
                   "ours": self.startup["ours"].get("resident", [])}
        if self.memory is not None:
            samples["ours, completion"] = [s["resident"] for s in self.memory["ours"]
                                           if "resident" in s]
        samples = {k: v for k, v in samples.items() if v}
        if not samples:
            return ""
        labels = {"floor": "floor, first paint", "ours": "uninstaller, first screen",
                  "ours, completion": "uninstaller, completion screen"}
        kinds = list(next(iter(samples.values()))[0])
        medians = {k: {kind: statistics.median(s[kind] for s in v) for kind in kinds}
                   for k, v in samples.items()}
        head = list(medians)
        rows = ["### Resident pages by kind of mapping, MiB", "",
                "| mapping | " + " | ".join(labels[k] for k in head) +
                (" | first screen over the floor |" if "ours" in medians else " |"),
                "|---|" + "---:|" * (len(head) + ("ours" in medians))]
        for kind in kinds + ["all"]:
            values = {k: (sum(m.values()) if kind == "all" else m[kind])
                      for k, m in medians.items()}
            row = f"| {kind} | " + " | ".join(mib(values[k]) for k in head) + " |"
            if "ours" in medians:
                row += f" {(values['ours'] - values['floor']) / MIB:+.2f} |"
            rows.append(row)
        rows += ["", "Rss of each mapping in /proc/PID/smaps of the program's process, read "
                 "from the Unix side right after the working set was (medians, each kind on its "
                 "own): the working set as it is then, not its peak. Anonymous pages are both "
                 "the Windows side's allocations (the heaps, the pictures' bitmaps) and the "
                 "Unix side's (Wine's and the X libraries' larger allocations)."]
        return "\n".join(rows)

    # -- times ------------------------------------------------------------------

    def timing_rows(self, times: dict, base_key: str) -> list[str]:
        base = statistics.median(times[base_key])
        rows = ["| program | median ms | min | max | ratio |", "|---|---:|---:|---:|---:|"]
        for key, values in times.items():
            median = statistics.median(values)
            rows.append(f"| {self.programs[key].label} | {ms(median)} | {ms(min(values))} | "
                        f"{ms(max(values))} | {ratio(median, base)} |")
        return rows

    def startup_table(self) -> str:
        times = {k: self.startup[k]["times"] for k in ("baseline", "ours", "peer")}
        box = self.startup["box"]
        rows = self.timing_rows(times, "baseline")
        rows[0] += " ratio in a round: median | quartiles |"
        rows[1] += "---:|---:|"
        for row, key in zip(range(2, len(rows)), times):
            low, median, high = quartiles(self.round_ratios(key))
            rows[row] += (" – | – |" if key == "baseline" else
                          f" {median:.2f}× | {low:.2f}–{high:.2f}× |")
        return "\n".join(
            ["### Start-up: process start to the first complete paint", ""] + rows +
            ["", f"{self.startup_runs} rounds, each starting the three programs one after "
             f"the other, the first of them a different one in turn. \"ratio\": of the medians; "
             f"\"ratio in a round\": each round's time over the baseline's in the same round, "
             f"its median and its quartiles (the middle half of the rounds lies between them). "
             f"From just before `wine` is started to the middle of "
             f"the first screenshot in which the window's area equals that program's settled "
             f"first screen (taken once beforehand: for the uninstaller, the welcome screen "
             f"with its red bar and background checked by pixel). One screenshot region "
             f"({box[2] - box[0]}×{box[3] - box[1]}) holds all three windows, polled every "
             f"{self.startup['period'] * 1000:.1f} ms (median), the same for all three. A "
             f"resident process keeps the session's wineserver and services warm. The NSIS "
             f"uninstaller copies itself to %TEMP% and starts again from there, as it does for "
             f"every user; that second start is in its time."])

    def decode_table(self) -> str:
        steps = (("adler_us", "the checksum (Adler-32)"), ("filters_us", "the rows' filters"),
                 ("pixels_us", "the rows written out as pixels"),
                 ("window_us", "the window's bytes moved down"))
        rows = ["### The pictures' decoding before the first paint, by the decoder's stamps", "",
                "| picture | whole, ms | inflation (the rest), ms | " +
                " | ".join(f"{label}, ms" for _, label in steps) + " |",
                "|---|---:|---:|" + "---:|" * len(steps)]
        for name, rounds in self.decode.items():
            whole = statistics.median(r["us"] for r in rounds)
            parts = [statistics.median(r[key] for r in rounds) for key, _ in steps]
            rest = statistics.median(r["us"] - sum(r[key] for key, _ in steps) for r in rounds)
            rows.append(f"| {name} | {whole / 1000:.2f} | {rest / 1000:.2f} | " +
                        " | ".join(f"{part / 1000:.2f}" for part in parts) + " |")
        rounds = len(next(iter(self.decode.values())))
        rows += ["", f"Medians of {rounds} decodings of each picture by bench/decode.cpp in the "
                 f"prefix: src/vcl/Png.cpp built as the executable's is, with TSU_PNG_STAMPS, "
                 f"which adds the time-stamp counter's readings around each step; the whole by "
                 f"QueryPerformanceCounter, the steps by the counter at that round's rate, the "
                 f"inflation (Huffman codes and copies) what is left. The stamps cost a little "
                 f"time of their own, so the whole is a little more than the executable takes."]
        return "\n".join(rows)

    def flow_table(self) -> str:
        times = {k: self.flow[k] for k in ("ours", "peer")}
        polled = ", ".join(
            f"{self.programs[k].label} {self.flow['period'][k] * 1000:.1f} ms "
            f"({box[2] - box[0]}×{box[3] - box[1]})" for k, box in self.flow["bars"].items())
        return "\n".join(
            ["### The flow: press of \"Удалить\" to the full progress bar", ""] +
            self.timing_rows(times, "peer") +
            ["", f"Ratios to the peer. A staged launcher installation for every run. From the "
             f"release of the left button (xdotool, the pointer already on the button) to the "
             f"middle of the first screenshot whose progress-bar area equals the full bar "
             f"(taken once beforehand), each bar's area polled on its own, every: {polled} "
             f"(median). Both have deleted the launcher's executable and the registration key "
             f"by then (checked after every run); the peer has also removed the two folders "
             f"and the shortcut, which the uninstaller leaves to its second press."])

    def tree_words(self, shape) -> str:
        return (f"{shape.files:,} files ({shape.read_only:,} read-only) in {shape.folders:,} "
                f"folders, {shape.depth} levels deep, {shape.cyrillic:,} Cyrillic names, "
                f"{mib(shape.bytes)} MiB")

    def close_table(self) -> str:
        cases = (("small", "the staged .minecraft: 3 files in 5 folders"),
                 ("tree", "the large tree in .minecraft\\assets"))
        cases_of = [key for key, _ in cases]
        rows = ["### The second press: «Закрыть» to the window's close and to the process's end",
                "", "| game data folder | to the close, median ms | min | max | "
                "to the end, median ms | min | max |", "|---|---:|---:|---:|---:|---:|---:|"]
        for key, label in cases:
            to_close = [r["closed"] for r in self.close[key]]
            to_end = [r["ended"] for r in self.close[key]]
            rows.append(f"| {label} | {ms(statistics.median(to_close))} | {ms(min(to_close))} | "
                        f"{ms(max(to_close))} | {ms(statistics.median(to_end))} | "
                        f"{ms(min(to_end))} | {ms(max(to_end))} |")
        closed = {k: statistics.median(r["closed"] for r in self.close[k]) for k in cases_of}
        ended = {k: statistics.median(r["ended"] for r in self.close[k]) for k in cases_of}
        growth, removal = closed["tree"] - closed["small"], ended["tree"] - ended["small"]
        verdict = (f"the window stayed on the screen until the process ended: the close GROWS "
                   f"WITH THE TREE, by {ms(growth)} ms of the end's {ms(removal)} ms"
                   if growth > removal / 2 else
                   f"the close does not grow with the tree ({growth * 1000:+.0f} ms), while the "
                   f"end, after the removal, comes {ms(removal)} ms later")
        rows += ["", f"{plural(self.tree_runs, 'run')} of each, interleaved, a staged "
                 f"installation for every run; the large tree: "
                 f"{self.tree_words(self.close['shape'])}. The release executable from C:\\tsu, "
                 f"outside the folders it removes (so no copy of it is made), driven as a person "
                 f"does: the first press, the completion screen, the second press. From the "
                 f"release of the left button on the bar (xdotool) to the middle of the first "
                 f"look at the X server's viewable top-level windows (XQueryTree) that no longer "
                 f"finds the main window, every "
                 f"{statistics.median(self.close['periods']) * 1000:.1f} ms (median), and to the "
                 f"end of the `wine` process, polled in the same loop. With the large tree "
                 f"{verdict}. Checked after every run: exit code 0; the install folder, "
                 f".minecraft and the shortcut gone; the sentinels beside them intact."]
        return "\n".join(rows)

    def removal_table(self) -> str:
        own, rd = self.removal["own"], self.removal["rd"]
        unchecked = self.removal["unchecked"]
        shape = self.removal["shape"]
        entries = shape.files + shape.folders + 1
        rows = ["### The removal of a large tree: the uninstaller's own against `rd /s /q`", "",
                "| removal | median s | min | max | µs an entry | ratio |",
                "|---|---:|---:|---:|---:|---:|"]
        for label, values in (("the uninstaller's own, through handles, every check", own),
                              ("the same without any check", unchecked),
                              ("`cmd /d /c rd /s /q`", rd)):
            median = statistics.median(values)
            rows.append(f"| {label} | {median:.2f} | {min(values):.2f} | {max(values):.2f} | "
                        f"{median / entries * 1e6:.0f} | {ratio(median, statistics.median(rd))} |")
        resolve = statistics.median(i["resolve_us"] for i in self.removal["inner"])
        remove = statistics.median(i["remove_us"] for i in self.removal["inner"])
        checked = statistics.median(i["remove_us"] for i in self.removal["inner"])
        bare = statistics.median(i["remove_us"] for i in self.removal["inner_unchecked"])
        rows += ["", f"The checks (each entry's final path against its folder's plus its "
                 f"name; under Wine each folder's identity and file system against what the "
                 f"Unix side keeps, each listing for a prefix, and at every eighth deletion the "
                 f"folder's identity by its path, against a swap) cost "
                 f"{(checked - bare) / entries:.1f} µs an "
                 f"entry, {(checked - bare) / bare * 100:+.0f}% of the removal without them: "
                 f"{checked / 1e6:.2f} s against {bare / 1e6:.2f} s inside the process (medians; "
                 f"`bench-remove bare PATH` takes each entry's path unasked and asks nothing of "
                 f"the Unix side).",
                 "", f"Ratios to rd; the aim is no slower than rd (at most 1.00×). "
                 f"{plural(self.tree_runs, 'run')} of each, interleaved, in the same prefix and "
                 f"session. The tree, made anew from the Unix side before every removal: "
                 f"{self.tree_words(shape)}; {entries:,} entries with its root. Both figures are "
                 f"taken alike by bench/remove.cpp in the prefix: QueryPerformanceCounter from "
                 f"just before CreateProcessW to the end of the process (WaitForSingleObject). "
                 f"The uninstaller's removal is a child `bench-remove tree PATH`, which resolves "
                 f"the path as the uninstaller does (uninstall::Resolve, a folder, for removal) "
                 f"and removes it with uninstall::RemoveTree over adapters::Win32FileSystem: inside "
                 f"it, the resolution took {resolve / 1000:.1f} ms and the removal "
                 f"{remove / 1e6:.2f} s (medians). rd is `cmd.exe /d /c rd /s /q \"PATH\"` from "
                 f"the system folder, Wine's own cmd. Checked after every run: nothing of the "
                 f"tree left."]
        return "\n".join(rows)

    # -- memory -------------------------------------------------------------------

    def median_of(self, key: str, point: str, field: str):
        values = [s[point][field] for s in self.memory[key] if point in s and field in s[point]]
        return statistics.median(values) if values else None

    def memory_table(self) -> str:
        points = ["welcome", "first tick", "ticks", "repaints"]
        rows = ["### Memory and handles", "",
                f"| program | first screen | after the first tick | after {self.ticks} ticks | "
                f"after {self.repaints} repaints | over the ticks | over the repaints |",
                "|---|---:|---:|---:|---:|---:|---:|"]
        for key in ("ours", "baseline"):
            for field, name in (("peak_working_set", "peak working set, MiB"),
                                ("working_set", "working set, MiB"),
                                ("windows", "windows it owns")):
                values = [self.median_of(key, p, field) for p in points]
                shown = [("–" if v is None else (str(int(v)) if field == "windows" else mib(v)))
                         for v in values]
                before_ticks = values[1] if values[1] is not None else values[0]
                delta_ticks = values[2] - before_ticks
                delta_paint = values[3] - values[2]
                deltas = ([f"{delta_ticks:+.0f}", f"{delta_paint:+.0f}"] if field == "windows"
                          else [signed_kib(delta_ticks), signed_kib(delta_paint)])
                rows.append(f"| {self.programs[key].label}: {name} | " +
                            " | ".join(shown + deltas) + " |")
        paint = {k: statistics.median(s["repaint_us"] for s in self.memory[k])
                 for k in ("ours", "baseline")}
        completion = statistics.median(s["completion_after"] for s in self.memory["ours"])
        rows += ["", f"Medians of {plural(self.long_runs, 'run')}, read as the peak working "
                 f"set is (below)."]
        proof = (f"it showed the completion screen {completion:.2f} s after the press, before "
                 f"the timer's own first tick at 1.5 s, so the probe's messages run the "
                 f"program's tick handler" if completion < 1.5 else
                 f"the completion screen came {completion:.2f} s after the press, no earlier "
                 f"than the timer's own tick: NOT SHOWN that the probe's messages reach the "
                 f"tick handler")
        rows.append(
            f"Ticks: the probe sends WM_TIMER messages of the timer's id to the uninstaller's "
            f"timer window, each handled before the next (SendMessage), so that the program "
            f"runs its tick handler {self.ticks} times without {self.ticks} × 1.5 s of "
            f"waiting; the shipped 1500 ms interval stays. The first is sent right after the "
            f"full bar shows: {proof}. The baseline gets the same messages at its window and "
            f"ignores them. Repaints: RedrawWindow(INVALIDATE | ERASE | "
            f"ALLCHILDREN | UPDATENOW) from the probe, each painted before the next: "
            f"{self.repaints} took {paint['ours'] / 1000:.0f} ms for the uninstaller "
            f"({paint['ours'] / self.repaints / 1000:.2f} ms each) and "
            f"{paint['baseline'] / 1000:.0f} ms for the baseline "
            f"({ratio(paint['ours'], paint['baseline'])}).")
        rows.append(self.handles_note())
        return "\n".join(rows)

    def peak_table(self) -> str:
        first = {k: statistics.median(s["peak_working_set"] for s in self.startup[k]["stats"])
                 for k in ("ours", "baseline", "peer")}
        _, ours, peer = self.peaks()[1]
        through = {"ours": ours, "baseline": None, "peer": peer}
        flow = self.memory is not None
        rows = ["### Peak working set against the bare window and the peer", "",
                "| program | at the first screen, MiB | × the bare window | × the peer |" +
                (" through to the completion screen, MiB | × the peer |" if flow else ""),
                "|---|---:|---:|---:|" + ("---:|---:|" if flow else "")]
        for key in ("ours", "baseline", "peer"):
            row = (f"| {self.programs[key].label} | {mib(first[key])} | "
                   f"{ratio(first[key], first['baseline'])} | {ratio(first[key], first['peer'])} |")
            if flow:
                done = through[key]
                row += (" – | – |" if done is None else
                        f" {mib(done)} | {ratio(done, through['peer'])} |")
            rows.append(row)
        note = (f"At the first screen: medians over the {self.startup_runs} start-up rounds, "
                f"read right after the first complete paint was seen.")
        if flow:
            note += (f" Through to the completion screen: medians of "
                     f"{plural(self.long_runs, 'run')}, read once the uninstaller's completion "
                     f"screen showed (after the first tick), and once the peer's window had "
                     f"settled after its full bar; the bare window has no flow.")
        note += (" PeakWorkingSetSize, the largest working set since the process began, read "
                 "by bench/probe.cpp in the same prefix: the window by its title, "
                 "GetWindowThreadProcessId, OpenProcess, GetProcessMemoryInfo; for the peer, "
                 "the copy it starts from %TEMP%, whose window it is.")
        return "\n".join(rows + ["", note])

    def handles_note(self) -> str:
        samples = [s for k in ("ours", "baseline") for run in self.memory[k] for s in run.values()
                   if isinstance(s, dict)]
        gui = any(s.get("gdi") or s.get("user") for s in samples)
        handles = any(s.get("handles") for s in samples)
        notes = []
        if gui:
            gdi = {k: [self.median_of(k, p, "gdi") for p in ("welcome", "ticks", "repaints")]
                   for k in ("ours", "baseline")}
            notes.append(f"GDI objects (first screen, after the ticks, after the repaints): "
                         f"uninstaller {gdi['ours']}, baseline {gdi['baseline']}.")
        else:
            notes.append("GDI and USER object counts: GetGuiResources gives 0 for every "
                         "process under this Wine, so there are no such figures here; the "
                         "windows a process owns (top-level, children, message-only) stand in "
                         "for its USER objects.")
        if not handles:
            notes.append("Kernel handles: GetProcessHandleCount gives 0 under this Wine; not "
                         "a figure either.")
        return " ".join(notes)

    # -- size ---------------------------------------------------------------------

    def floor(self) -> int:
        """The resource files' bytes: what the file holds besides code and data."""
        return sum(size for _, size in self.size["floor"])

    def size_table(self) -> str:
        ours, peer, baseline = self.size["ours"], self.size["peer"], self.size["baseline"]
        split = self.size["split_exe"]
        floor = self.floor()
        floor_parts = ", ".join(f"{name} {kib(size)}" for name, size in self.size["floor"])
        rows = ["### Size", "", "| | bytes | KiB |", "|---|---:|---:|",
                f"| TSUninstaller.exe, as shipped (link-time optimised) | {ours.file} | "
                f"{kib(ours.file)} |",
                f"| — code and data (all but .rsrc) | {ours.code_and_data} | "
                f"{kib(ours.code_and_data)} |",
                f"| — resources (.rsrc) | {ours.rsrc} | {kib(ours.rsrc)} |",
                f"| floor: our resource files | {floor} | {kib(floor)} |",
                f"| the same sources linked without LTO: code and data | "
                f"{split.code_and_data} | {kib(split.code_and_data)} |",
                f"| NSIS uninstaller (peer), whole file | {peer.file} | {kib(peer.file)} |",
                f"| bare window (baseline) | {baseline.file} | {kib(baseline.file)} |"]
        sections = ", ".join(f"{name} {kib(size)}" for name, size in ours.sections.items()
                             if size and name != ".rsrc")
        rows += ["", f"Floor: {floor_parts} KiB; the file is {kib(ours.file - floor)} KiB "
                 f"above it. TSUninstaller.exe is {ratio(ours.file, peer.file)} the peer's "
                 f"size; its code and data are {ratio(ours.code_and_data, peer.code_and_data)} "
                 f"the peer's whole stub ({kib(peer.code_and_data)} KiB outside the peer's "
                 f".rsrc, its packed script included). Link-time optimisation takes "
                 f"{kib(split.code_and_data - ours.code_and_data)} KiB off the code and data. "
                 f"Sections in the file, KiB: {sections}. The budgets are judged at the top."]
        return "\n".join(rows)

    def weight_table(self) -> str:
        shipped, split = self.size["map"], self.size["split"]
        rows = ["### What the code and data are made of", ""]
        rows += group_rows(shipped, shipped.groups())
        rows += ["", "From the linker map of the shipped, link-time optimised link (`-Wl,-Map`, "
                 "CMake option TSU_LINK_MAP): bytes each input puts into .text (code), "
                 ".data/.rdata/.CRT/.tls (data), .eh_frame (unwind tables) and .idata "
                 f"(imports); {kib(shipped.total())} KiB in all, the rest of the code and data "
                 "is headers, relocations and section alignment. All of our code comes out of "
                 "the one object that the optimiser writes during the link. \"←\" reads "
                 "\"needed by\": the chain of references the linker followed to include it.",
                 "", "#### Our code by folder, from a link without LTO built beside it", ""]
        rows += group_rows(split, [g for g in split.groups() if g[0].startswith("ours")])
        rows += ["", f"NOT the shipped figures: the same sources built and linked without "
                 f"link-time optimisation (TSU_LTO off, in build/mingw/bench/{NO_LTO_FOLDER}), "
                 f"whose map still tells the folders apart. There our code is "
                 f"{kib(split.total(ours_only=True))} KiB, against "
                 f"{kib(shipped.total(ours_only=True))} KiB as one unit in the shipped link; "
                 f"the folders' shares carry over roughly, their sizes do not."]
        return "\n".join(rows)


def group_rows(loaded, groups) -> list[str]:
    """A table of the groups of a link's inputs, each with its largest input
    and, for the run-time's, why the linker took it."""
    rows = ["| inputs of the link | code | data | unwind tables | imports | total KiB | "
            "the largest, and what pulls it in |",
            "|---|---:|---:|---:|---:|---:|---|"]
    for group, sections in groups:
        code = sections[".text"]
        data = sum(sections[s] for s in (".data", ".rdata", ".CRT", ".tls"))
        unwind, imports = sections[".eh_frame"], sections[".idata"]
        size = sum(sections[s] for s in IMAGE_SECTIONS)
        largest = loaded.largest(group, 1)
        why = ""
        if largest:
            file, bytes_ = largest[0]
            why = f"{short(file)} {kib(bytes_)}"
            if not group.startswith("ours"):
                chain = loaded.chain(file)
                if chain:
                    why += " ← " + " ← ".join(f"{short(f)} ({symbol})" for f, symbol in chain)
        rows.append(f"| {group} | {kib(code)} | {kib(data)} | {kib(unwind)} | {kib(imports)} "
                    f"| {kib(size)} | {why} |")
    return rows
