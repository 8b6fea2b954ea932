"""The executable's own start-up (src/app/Startup.cpp) in place of MinGW's.
Nothing of the C run-time's start-up is linked in, so nothing applies a list
of pseudo-relocations, walks the run-time's tables of initialisers or calls
its exit functions: the image must need none of them. A pseudo-relocation
that nothing applies is a silent fault (the link succeeds; the patched call
or address is wrong when it runs).

Environment (set by ctest): TSU_EXE, TSU_EXE_NOFORM, TSU_EXE_NOFONT,
TSU_EXE_BADFONT and TSU_LINK_MAP (the linker's map of TSU_EXE).
"""

import re
import struct
import sys
import unittest
from pathlib import Path

import pefile

sys.path.insert(0, str(Path(__file__).resolve().parent))
from winesession import setting  # noqa: E402

EXECUTABLES = ("TSU_EXE", "TSU_EXE_NOFORM", "TSU_EXE_NOFONT", "TSU_EXE_BADFONT")

# A list of pseudo-relocations, as MinGW's linker writes it (version 2): this
# header, then (the import's address table slot, the place to patch, the
# width in bits) for each, all RVAs.
PSEUDO_RELOC_HEADER = struct.pack("<III", 0, 0, 1)
PSEUDO_RELOC_WIDTHS = (8, 16, 32)

# What msvcrt gives only to a C run-time's start-up and exit: none of it is
# imported.
RUN_TIME_IMPORTS = {
    "__getmainargs": "the arguments, parsed",
    "__wgetmainargs": "the arguments, parsed",
    "__set_app_type": "the kind of program",
    "__p__acmdln": "the command line",
    "__p__wcmdln": "the command line",
    "__p__fmode": "the files' default mode",
    "__p__commode": "the files' commit mode",
    "__setusermatherr": "the maths error handler",
    "_initterm": "the tables of initialisers",
    "_amsg_exit": "the run-time's error exit",
    "_onexit": "the exit functions",
    "__dllonexit": "the exit functions",
    "atexit": "the exit functions",
    "_cexit": "the exit functions",
    "exit": "the exit functions",
    "_exit": "the exit functions",
}

# The exit machinery of the C and C++ run-times: where the map has one of
# these defined, it is by the program's own code (atexit) or by nothing.
EXIT_SYMBOLS = {"atexit", "_onexit", "__dllonexit", "__cxa_atexit", "_cexit", "exit",
                "_initialize_onexit_table", "_register_onexit_function",
                "_execute_onexit_table", "__mingw_onexit"}


def load(path):
    pe = pefile.PE(path)
    pe.full_load()
    return pe


def pseudo_relocations(pe):
    """Every entry of every pseudo-relocation list in the image: (slot, place,
    width). An entry counts when its slot lies in the import address table."""
    iat = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IAT"]]
    slots = range(iat.VirtualAddress, iat.VirtualAddress + iat.Size)
    entries = []
    for section in pe.sections:
        data = section.get_data()
        at = data.find(PSEUDO_RELOC_HEADER)
        while at >= 0:
            entry = at + len(PSEUDO_RELOC_HEADER)
            while entry + 12 <= len(data):
                slot, place, flags = struct.unpack_from("<III", data, entry)
                if (slot not in slots or place >= pe.OPTIONAL_HEADER.SizeOfImage
                        or flags & 0xFF not in PSEUDO_RELOC_WIDTHS):
                    break
                entries.append((slot, place, flags & 0xFF))
                entry += 12
            at = data.find(PSEUDO_RELOC_HEADER, at + 4)
    return entries


def imports(pe):
    return {(d.dll.decode().lower(), i.name.decode())
            for d in pe.DIRECTORY_ENTRY_IMPORT for i in d.imports if i.name}


# --- the linker's map -------------------------------------------------------

_LTO_OUTPUT = re.compile(r"\.(lto|ltrans\d+\.ltrans)\.o$")
_ARCHIVE_MEMBER = re.compile(r"^(?P<archive>.*/(?P<lib>lib[^/()]+)\.a)\((?P<member>[^)]+)\)$")


def is_ours(input_file):
    """The program's own inputs: the build tree's objects and libraries (given
    by relative paths), or the object the link-time optimiser made of them."""
    return not input_file.startswith("/") or bool(_LTO_OUTPUT.search(input_file))


# The output sections that make up the image.
IMAGE_SECTIONS = {".text", ".data", ".rdata", ".eh_frame", ".bss", ".idata", ".CRT", ".tls",
                  ".rsrc", ".reloc"}


class LinkMap:
    """What a GNU ld map says of the image: the input files that put bytes in
    it, the symbols each defines, and the linker script's own symbols. The
    map names a symbol without the leading underscore of i386 names."""

    def __init__(self, text):
        self.sizes = {}      # input file -> bytes in the image
        self.defined = {}    # symbol -> (input file, address)
        self.assigned = {}   # the linker script's symbols -> address
        lines = text.splitlines()
        start = next(i for i, line in enumerate(lines)
                     if line.startswith("Linker script and memory map"))
        output = current = pending = None
        for line in lines[start + 1:]:
            if line and not line[0].isspace():
                output, current, pending = line.split()[0], None, None
                continue
            if output not in IMAGE_SECTIONS:
                continue
            # An input section: " NAME 0xADDRESS 0xSIZE FILE", or its name alone
            # when it is long and the rest on the next line.
            section = re.match(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if re.match(r"^ \S+\s*$", line):
                pending = line.strip()
            elif section and (section.group(1) or pending):
                file = section.group(3).strip()
                # The script's own words ("LONG 0x0") belong to no input.
                current = None if re.match(r"^[A-Z]+ ", file) else file
                if current:
                    self.sizes[current] = self.sizes.get(current, 0) + int(section.group(2), 16)
                pending = None
            elif symbol := re.match(r"^\s+0x([0-9a-f]+)\s+(\S.*?)\s*$", line):
                name, address = symbol.group(2), int(symbol.group(1), 16)
                if " = " in name:
                    self.assigned[name.split(" = ")[0].strip()] = address
                elif current and not name.startswith(("0x", "[")):
                    self.defined.setdefault(name, (current, address))

    def in_image(self):
        return [file for file, size in self.sizes.items() if size]


class Image(unittest.TestCase):
    """The executables themselves, the test variants too."""

    @classmethod
    def setUpClass(cls):
        cls.images = {variable: load(setting(variable)) for variable in EXECUTABLES}

    def test_no_pseudo_relocations(self):
        for variable, pe in self.images.items():
            with self.subTest(variable):
                self.assertEqual(pseudo_relocations(pe), [],
                                 "pseudo-relocations that nothing applies")

    def test_none_of_the_run_times_start_up_imported(self):
        for variable, pe in self.images.items():
            with self.subTest(variable):
                found = {name: RUN_TIME_IMPORTS[name] for dll, name in imports(pe)
                         if dll == "msvcrt.dll" and name in RUN_TIME_IMPORTS}
                self.assertEqual(found, {})

    def test_nothing_runs_before_the_entry_point(self):
        """No TLS callbacks, and none of the run-time's tables that only its
        start-up read (.CRT: the initialisers and the TLS callbacks)."""
        for variable, pe in self.images.items():
            with self.subTest(variable):
                self.assertFalse(hasattr(pe, "DIRECTORY_ENTRY_TLS"), "a TLS directory")
                names = [s.Name.rstrip(b"\0").decode() for s in pe.sections]
                self.assertEqual([n for n in names if n in (".CRT", ".tls")], [], names)

    def test_keeps_aslr_and_dep(self):
        for variable, pe in self.images.items():
            with self.subTest(variable):
                flags = pe.OPTIONAL_HEADER.DllCharacteristics
                for name in ("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE",
                             "IMAGE_DLLCHARACTERISTICS_NX_COMPAT"):
                    self.assertTrue(flags & pefile.DLL_CHARACTERISTICS[name], name)
                relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
                    pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
                self.assertGreater(relocations.Size, 0, "no base relocations: ASLR cannot move it")


class Map(unittest.TestCase):
    """The map of the release executable's link."""

    @classmethod
    def setUpClass(cls):
        path = Path(setting("TSU_LINK_MAP"))
        cls.map = LinkMap(path.read_text(errors="replace"))
        cls.pe = load(setting("TSU_EXE"))

    def test_no_start_up_of_the_run_time(self):
        """Neither the toolchain's start-up objects (crt2u.o, crtbegin.o, ...) nor
        anything of libmingw32, MinGW's start-up library."""
        found = []
        for file in self.map.in_image():
            if is_ours(file):
                continue
            member = _ARCHIVE_MEMBER.match(file)
            if member and member.group("lib") == "libmingw32":
                found.append(file)
            elif not member and Path(file).name.startswith("crt"):
                found.append(file)
        self.assertEqual(found, [])

    def test_exit_functions_only_of_our_own(self):
        """No exit function of a run-time is linked, nor the slot of one
        imported (the "_imp_" prefix): atexit is the start-up's own."""
        found = {}
        for name, (file, _) in self.map.defined.items():
            function = name.removeprefix("_imp__")
            if function in EXIT_SYMBOLS and (function != name or not is_ours(file)):
                found[name] = file
        self.assertEqual(found, {})

    def test_pseudo_relocation_list_is_empty(self):
        start = self.map.assigned["__RUNTIME_PSEUDO_RELOC_LIST__"]
        end = self.map.assigned["__RUNTIME_PSEUDO_RELOC_LIST_END__"]
        self.assertEqual(end - start, 0, "bytes of pseudo-relocations")

    def test_entry_point_is_the_programs_own(self):
        self.assertTrue("TsuStart" in self.map.defined, "no TsuStart in the map")
        file, address = self.map.defined["TsuStart"]
        self.assertTrue(is_ours(file), file)
        header = self.pe.OPTIONAL_HEADER
        self.assertEqual(header.ImageBase + header.AddressOfEntryPoint, address)


if __name__ == "__main__":
    unittest.main()
