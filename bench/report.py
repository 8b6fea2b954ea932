"""The bench's table, as Markdown: figures with their medians, ranges and
ratios, and a line under each table on how it was measured."""

import statistics
from dataclasses import dataclass
from pathlib import Path

from sizes import IMAGE_SECTIONS

KIB = 1024
MIB = 1024 * 1024
CODE_AND_DATA_BUDGET = 160 * KIB
OVER_RESOURCES_BUDGET = 200 * KIB


def ms(seconds: float) -> str:
    return f"{seconds * 1000:.0f}"


def kib(size: int) -> str:
    return f"{size / KIB:.1f}"


def mib(size: int) -> str:
    return f"{size / MIB:.2f}"


def signed_kib(size: int) -> str:
    return f"{size / KIB:+.0f} KiB" if size else "0"


def ratio(value: float, base: float) -> str:
    return f"{value / base:.2f}×" if base else "–"


def plural(count: int, word: str) -> str:
    return f"{count} {word}" + ("" if count == 1 else "s")


def short(file: str) -> str:
    """An input of the link by its base name: libstdc++.a(eh_alloc.o)."""
    if "(" in file:
        archive, member = file.split("(", 1)
        return Path(archive).name + "(" + member
    return Path(file).name


@dataclass
class Report:
    date: str
    cores: int
    programs: dict
    startup: dict
    flow: dict
    memory: dict
    size: dict
    close: dict
    removal: dict
    runs: int
    long_runs: int
    tree_runs: int
    ticks: int
    repaints: int
    seconds: float

    def markdown(self) -> str:
        parts = [self.header(), self.startup_table(), self.flow_table(), self.close_table(),
                 self.removal_table(), self.memory_table(), self.size_table(),
                 self.weight_table()]
        return "\n\n".join(parts) + "\n"

    def header(self) -> str:
        return (f"## Benchmarks\n\n{self.date}, {self.cores} cores, Wine under a private Xvfb; "
                f"{self.runs} runs of each timing, interleaved; {plural(self.tree_runs, 'run')} of "
                f"each with the large tree; {plural(self.long_runs, 'run')} of the memory "
                f"figures; {self.seconds:.0f} s in all. Produced by `bench/run.sh`.")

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
        return "\n".join(
            ["### Start-up: process start to the first complete paint", ""] +
            self.timing_rows(times, "baseline") +
            ["", f"Ratios to the baseline. From just before `wine` is started to the middle of "
             f"the first screenshot in which the window's area equals that program's settled "
             f"first screen (taken once beforehand: for the uninstaller, the welcome screen "
             f"with its red bar and background checked by pixel). One screenshot region "
             f"({box[2] - box[0]}×{box[3] - box[1]}) holds all three windows, polled every "
             f"{self.startup['period'] * 1000:.1f} ms (median), the same for all three. A "
             f"resident process keeps the session's wineserver and services warm. The NSIS "
             f"uninstaller copies itself to %TEMP% and starts again from there, as it does for "
             f"every user; that second start is in its time."])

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
        for label, values in (("the uninstaller's own, through handles", own),
                              ("the same without the link check", unchecked),
                              ("`cmd /d /c rd /s /q`", rd)):
            median = statistics.median(values)
            rows.append(f"| {label} | {median:.2f} | {min(values):.2f} | {max(values):.2f} | "
                        f"{median / entries * 1e6:.0f} | {ratio(median, statistics.median(rd))} |")
        resolve = statistics.median(i["resolve_us"] for i in self.removal["inner"])
        remove = statistics.median(i["remove_us"] for i in self.removal["inner"])
        checked = statistics.median(i["remove_us"] for i in self.removal["inner"])
        bare = statistics.median(i["remove_us"] for i in self.removal["inner_unchecked"])
        rows += ["", f"The link check (each entry's final path against its folder's plus its "
                 f"name) costs {(checked - bare) / entries:.1f} µs an entry, "
                 f"{(checked - bare) / bare * 100:+.0f}% of the removal without it: "
                 f"{checked / 1e6:.2f} s against {bare / 1e6:.2f} s inside the process (medians; "
                 f"`bench-remove bare PATH` takes each entry's path unasked).",
                 "", f"Ratios to rd; the aim is no slower than rd (at most 1.00×). "
                 f"{plural(self.tree_runs, 'run')} of each, interleaved, in the same prefix and "
                 f"session. The tree, made anew from the Unix side before every removal: "
                 f"{self.tree_words(shape)}; {entries:,} entries with its root. Both figures are "
                 f"taken alike by bench/remove.cpp in the prefix: QueryPerformanceCounter from "
                 f"just before CreateProcessW to the end of the process (WaitForSingleObject). "
                 f"The uninstaller's removal is a child `bench-remove tree PATH`, which resolves "
                 f"the path as the uninstaller does (uninstall::Resolve, a folder, for removal) "
                 f"and removes it with uninstall::RemoveTree over win32::Win32FileSystem: inside "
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
        peer = [s["peak_working_set"] for s in self.startup["peer"]["stats"]]
        ours_first = [s["peak_working_set"] for s in self.startup["ours"]["stats"]]
        base_first = [s["peak_working_set"] for s in self.startup["baseline"]["stats"]]
        rows.append(f"| {self.programs['peer'].label}: peak working set, MiB | "
                    f"{mib(statistics.median(peer))} | – | – | – | – | – |")
        paint = {k: statistics.median(s["repaint_us"] for s in self.memory[k])
                 for k in ("ours", "baseline")}
        completion = statistics.median(s["completion_after"] for s in self.memory["ours"])
        rows += ["", f"Medians of {plural(self.long_runs, 'run')}; the first-screen peak "
                 f"working set over the {self.runs} start-up runs: uninstaller "
                 f"{mib(statistics.median(ours_first))} MiB, baseline "
                 f"{mib(statistics.median(base_first))} MiB "
                 f"({ratio(statistics.median(ours_first), statistics.median(base_first))}), "
                 f"peer {mib(statistics.median(peer))} MiB. Read by bench/probe.cpp in the same "
                 f"prefix: the window by its title, GetWindowThreadProcessId, OpenProcess, "
                 f"GetProcessMemoryInfo."]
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

    def size_table(self) -> str:
        ours, peer, baseline = self.size["ours"], self.size["peer"], self.size["baseline"]
        floor = sum(size for _, size in self.size["floor"])
        floor_parts = ", ".join(f"{name} {kib(size)}" for name, size in self.size["floor"])
        rows = ["### Size", "", "| | bytes | KiB |", "|---|---:|---:|",
                f"| TSUninstaller.exe | {ours.file} | {kib(ours.file)} |",
                f"| — code and data (all but .rsrc) | {ours.code_and_data} | "
                f"{kib(ours.code_and_data)} |",
                f"| — resources (.rsrc) | {ours.rsrc} | {kib(ours.rsrc)} |",
                f"| floor: our resource files | {floor} | {kib(floor)} |",
                f"| NSIS uninstaller (peer), whole file | {peer.file} | {kib(peer.file)} |",
                f"| bare window (baseline) | {baseline.file} | {kib(baseline.file)} |"]
        code_ok = ours.code_and_data <= CODE_AND_DATA_BUDGET
        whole_limit = floor + OVER_RESOURCES_BUDGET
        whole_ok = ours.file <= whole_limit
        sections = ", ".join(f"{name} {kib(size)}" for name, size in ours.sections.items()
                             if size and name != ".rsrc")
        rows += ["", f"Floor: {floor_parts} KiB. TSUninstaller.exe is "
                 f"{ratio(ours.file, peer.file)} the peer's size; its code and data are "
                 f"{ratio(ours.code_and_data, peer.code_and_data)} the peer's whole stub "
                 f"({kib(peer.code_and_data)} KiB outside the peer's .rsrc, its packed script "
                 f"included). Sections in the file, KiB: {sections}.", "",
                 f"- Budget, code and data at most {kib(CODE_AND_DATA_BUDGET)} KiB: "
                 f"{kib(ours.code_and_data)} KiB — "
                 + ("holds" if code_ok else
                    f"over by {kib(ours.code_and_data - CODE_AND_DATA_BUDGET)} KiB") + ".",
                 f"- Budget, the whole executable at most the resource files + "
                 f"{kib(OVER_RESOURCES_BUDGET)} KiB = {kib(whole_limit)} KiB: "
                 f"{kib(ours.file)} KiB — " +
                 ("holds" if whole_ok else f"over by {kib(ours.file - whole_limit)} KiB") +
                 f" ({kib(ours.file - floor)} KiB above the floor)."]
        return "\n".join(rows)

    def weight_table(self) -> str:
        loaded = self.size["map"]
        rows = ["### What the code and data are made of", "",
                "| inputs of the link | code | data | unwind tables | imports | total KiB | "
                "the largest, and what pulls it in |",
                "|---|---:|---:|---:|---:|---:|---|"]
        total = 0
        for group, sections in loaded.groups():
            code = sections[".text"]
            data = sum(sections[s] for s in (".data", ".rdata", ".CRT", ".tls"))
            unwind, imports = sections[".eh_frame"], sections[".idata"]
            size = sum(sections[s] for s in IMAGE_SECTIONS)
            total += size
            largest = loaded.largest(group, 1)
            why = ""
            if largest:
                file, bytes_ = largest[0]
                why = f"{short(file)} {kib(bytes_)}"
                if not group.startswith("ours"):
                    chain = loaded.chain(file)
                    if chain:
                        why += " ← " + " ← ".join(f"{short(f)} ({symbol})"
                                                  for f, symbol in chain)
            rows.append(f"| {group} | {kib(code)} | {kib(data)} | {kib(unwind)} | {kib(imports)} "
                        f"| {kib(size)} | {why} |")
        rows += ["", "From the linker map of the release link (`-Wl,-Map`, CMake option "
                 "TSU_LINK_MAP): bytes each input puts into "
                 f".text (code), .data/.rdata/.CRT/.tls (data), .eh_frame (unwind tables) and "
                 f".idata (imports); {kib(total)} KiB in all, the rest of the code and data is "
                 f"headers, relocations and section alignment. \"←\" reads \"needed by\": the "
                 f"chain of references the linker followed to include it."]
        return "\n".join(rows)
