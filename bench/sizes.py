"""Sizes: an executable's bytes split by its PE sections, and what the linker
map says each input contributes to the loaded image. In a link with
link-time optimisation all of our code comes out of one object the compiler
wrote during the link; only a link without it tells our folders apart."""

import re
from collections import Counter, defaultdict
from dataclasses import dataclass
from pathlib import Path

import pefile


@dataclass
class PeSizes:
    file: int
    rsrc: int
    sections: dict  # name -> bytes in the file

    @property
    def code_and_data(self) -> int:
        """Everything but the resource section: headers, code, data, import and
        relocation tables, and anything appended after the sections."""
        return self.file - self.rsrc


def pe_sizes(path: Path) -> PeSizes:
    """Raises pefile.PEFormatError when the file is no PE file."""
    pe = pefile.PE(str(path), fast_load=True)
    sections = {}
    for section in pe.sections:
        name = section.Name.rstrip(b"\0").decode("ascii", "replace")
        sections[name] = sections.get(name, 0) + section.SizeOfRawData
    pe.close()
    return PeSizes(Path(path).stat().st_size, sections.get(".rsrc", 0), sections)


# -- the linker map ------------------------------------------------------------

# Output sections that hold the program's code and data in the file.
IMAGE_SECTIONS = (".text", ".data", ".rdata", ".eh_frame", ".idata", ".CRT", ".tls")

# What the link-time optimiser hands the linker: one object with no partitions
# (ccXXXXXX.lto.o), or one a partition (ccXXXXXX.ltrans0.ltrans.o).
_LTO_OUTPUT = re.compile(r"\.(lto|ltrans\d+\.ltrans)\.o$")
LTO_UNIT = "ours: all of src/, optimised at link time as one unit"

_ARCHIVE = re.compile(r"^(?P<archive>.*?/?(?P<lib>lib[^/()]+)\.a)\((?P<member>[^)]+)\)$")

# Members of the C++ run-time, by what they are for.
_LIBSTDCXX_GROUPS = [
    ("C++ run-time: exceptions, RTTI", re.compile(
        r"^(eh_|vterminate|cp-demangle|.*type_info|tinfo|dyncast|bad_|guard|pure|del_op|"
        r"cxx11-ios_failure|functexcept|snprintf_lite|system_error|stdexcept|cow-stdexcept)")),
    ("C++ run-time: locale, iostreams", re.compile(
        r"(locale|facets|codecvt|ctype|messages|monetary|numeric|time_members|ios|stream|"
        r"globals_io|stdio_|basic_file|wlocale|c\+\+locale|compatibility)")),
    ("C++ run-time: containers, strings, new", re.compile(r".")),
]


def is_lto_output(input_file: str) -> bool:
    return bool(_LTO_OUTPUT.search(input_file))


def group_of(input_file: str) -> str:
    """The group an input file of the link belongs to."""
    if is_lto_output(input_file):
        return LTO_UNIT
    match = _ARCHIVE.match(input_file)
    if not input_file.startswith("/"):
        # Inputs of our own build tree: objects and the libraries of src/.
        path = match.group("archive") if match else input_file
        parts = Path(path).parts
        if len(parts) >= 2 and parts[0] == "src":
            folder = parts[1]
            return "ours: src/" + folder
        return "ours: " + path
    if not match:
        name = Path(input_file).name
        return "C run-time start-up (" + name + ")" if name.startswith("crt") else name
    lib, member = match.group("lib"), match.group("member")
    if lib == "libstdc++":
        return next(name for name, pattern in _LIBSTDCXX_GROUPS if pattern.search(member))
    if lib == "libgcc_eh" or (lib == "libgcc" and member.startswith("unwind")):
        return "unwinder (libgcc_eh)"
    if lib in ("libpthread", "libwinpthread"):
        return "POSIX threads (libwinpthread)"
    if lib in ("libgcc", "libmingw32", "libmingwex", "libmsvcrt", "libmoldname", "libssp"):
        return "C run-time (" + lib + ")"
    return "import tables, thunks, GUIDs"


@dataclass
class MapSizes:
    by_file: dict       # input file -> {output section: bytes}
    included_by: dict   # archive member -> (file that needed it, symbol)

    def groups(self) -> list[tuple[str, Counter]]:
        """(group, bytes by output section), largest group first."""
        totals = defaultdict(Counter)
        for file, sections in self.by_file.items():
            totals[group_of(file)].update(sections)
        return sorted(totals.items(), key=lambda item: -sum(item[1].values()))

    def total(self, ours_only=False) -> int:
        """Bytes of every input, or of our own inputs alone."""
        return sum(sum(sections.values()) for group, sections in self.groups()
                   if not ours_only or group.startswith("ours"))

    def largest(self, group: str, count=3) -> list[tuple[str, int]]:
        files = [(f, sum(s.values())) for f, s in self.by_file.items() if group_of(f) == group]
        return sorted(files, key=lambda item: -item[1])[:count]

    def chain(self, file: str, limit=8) -> list[tuple[str, str]]:
        """Why an archive member is in the link: (file, symbol it needed) from
        the member up to the first input that is not a library member."""
        steps, seen = [], {file}
        while file in self.included_by and len(steps) < limit:
            file, symbol = self.included_by[file]
            steps.append((file, symbol))
            if file in seen:
                break
            seen.add(file)
        return steps


def read_map(path: Path) -> MapSizes:
    lines = Path(path).read_text(errors="replace").splitlines()
    included_by = {}
    start = next(i for i, line in enumerate(lines)
                 if line.startswith("Linker script and memory map"))

    # "Archive member included to satisfy reference by file (symbol)": a member
    # at the start of a line, the reference on the next, indented.
    member = None
    for line in lines[:start]:
        if line.startswith("Discarded input sections"):
            break
        if line and not line[0].isspace() and line.endswith(")") and "(" in line:
            member = line.strip()
        elif member and line.strip():
            # An object the optimiser read is marked "(symbol from plugin)".
            found = re.match(r"^\s+(.+?)(?: \(symbol from plugin\))? \((.*)\)$", line)
            if found:
                included_by[member] = (found.group(1), found.group(2))
            member = None

    by_file = defaultdict(Counter)
    output, pending = None, None
    for line in lines[start + 1:]:
        if line and not line[0].isspace():
            output, pending = line.split()[0], None
            continue
        if output not in IMAGE_SECTIONS:
            continue
        # An input section: " NAME 0xADDR 0xSIZE FILE", or its name alone on one
        # line when it is long, and the rest on the next.
        alone = re.match(r"^ (\S+)\s*$", line)
        if alone:
            pending = alone.group(1)
            continue
        found = re.match(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        name = found and (found.group(1) or pending)
        pending = None
        # Fill and the linker script's own words ("LONG 0x0") belong to no input.
        if not found or not name or name == "*fill*" or re.match(r"^[A-Z]+ ", found.group(3)):
            continue
        size = int(found.group(2), 16)
        if size:
            by_file[found.group(3).strip()][output] += size
    return MapSizes(dict(by_file), included_by)
