"""The executable as a file: its headers, its resource table, the version
block, the manifest, the icon, and the variants that leave a resource out.
What matters of the version block and the manifest is asserted here; the
rest is compared with their sources in resources/.

Environment (set by ctest): TSU_EXE, TSU_EXE_NOFORM, TSU_EXE_NOFONT,
TSU_EXE_BADFONT, TSU_FORM_PACKAGE (the packed form the build embeds) and
TSU_VERSION (the project's version).
"""

import re
import struct
import sys
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

import pefile

sys.path.insert(0, str(Path(__file__).resolve().parent))
import sources  # noqa: E402
from winesession import TITLE, setting  # noqa: E402

RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 10, 14, 16, 24
NEUTRAL, US_ENGLISH = 0, 1033
# The manifest of the common controls' dependency, which the start-up
# activates: its number, as the resource script and the start-up share it.
COMMON_CONTROLS = int(re.search(r"#define TSU_COMMON_CONTROLS_MANIFEST (\d+)",
                                (sources.SOURCE / "resources" / "Resources.h").read_text())[1])

# The program's own resources: (type, name or number, language).
RESOURCES = {
    (RT_RCDATA, "TTESSARINE", NEUTRAL),
    (RT_RCDATA, "FONT", US_ENGLISH),
    (RT_GROUP_ICON, "MAINICON", US_ENGLISH),
    (RT_ICON, 1, US_ENGLISH),
    (RT_VERSION, 1, US_ENGLISH),
    (RT_MANIFEST, 1, US_ENGLISH),
    (RT_MANIFEST, COMMON_CONTROLS, US_ENGLISH),
}
FORM = (RT_RCDATA, "TTESSARINE", NEUTRAL)
FONT = (RT_RCDATA, "FONT", US_ENGLISH)


def load(path):
    pe = pefile.PE(path)
    pe.full_load()
    return pe


def resources(pe):
    """{(type, name or number, language): bytes} and every directory's time stamp."""
    found, stamps = {}, []
    root = pe.DIRECTORY_ENTRY_RESOURCE
    stamps.append(root.struct.TimeDateStamp)
    for kind in root.entries:
        stamps.append(kind.directory.struct.TimeDateStamp)
        for name in kind.directory.entries:
            stamps.append(name.directory.struct.TimeDateStamp)
            for language in name.directory.entries:
                key = str(name.name) if name.name is not None else name.id
                entry = language.data.struct
                found[(kind.id, key, language.id)] = pe.get_data(entry.OffsetToData, entry.Size)
    return found, stamps


class Header(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = load(setting("TSU_EXE"))

    def test_32_bit_x86_graphical_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine,
                         pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
        self.assertTrue(self.pe.is_exe())

    def test_no_time_stamps_symbols_or_debug_sections(self):
        self.assertEqual(self.pe.FILE_HEADER.TimeDateStamp, 0)
        _, stamps = resources(self.pe)
        self.assertEqual(set(stamps), {0}, "resource directories carry a time stamp")
        self.assertEqual(self.pe.FILE_HEADER.PointerToSymbolTable, 0, "not stripped")
        self.assertEqual(self.pe.FILE_HEADER.NumberOfSymbols, 0, "not stripped")
        names = [s.Name.rstrip(b"\0").decode() for s in self.pe.sections]
        # Long section names ("/4") are debug sections named through the symbol table.
        self.assertEqual([n for n in names if n.startswith(("/", ".debug"))], [], names)
        self.assertFalse(hasattr(self.pe, "DIRECTORY_ENTRY_DEBUG"))

    def test_imports_bound_at_load(self):
        imported = {(d.dll.decode().lower(), i.name.decode())
                    for d in self.pe.DIRECTORY_ENTRY_IMPORT for i in d.imports if i.name}
        self.assertIn(("gdi32.dll", "AddFontMemResourceEx"), imported)


# The DLLs that Windows maps from its own \\KnownDlls section whatever lies
# beside the executable (the names common to Windows 7 to 11). The common
# controls are none of them: they are loaded once the program runs.
KNOWN_DLLS = {"advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "gdi32.dll",
              "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll",
              "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll",
              "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll",
              "user32.dll", "wldap32.dll", "ws2_32.dll"}
# Known DLLs on Windows, but under Wine a copy beside the executable stands in
# for an import while the imports are bound, and so for what it imports in
# turn (shell32 -> shlwapi -> shcore). The program loads shell32 from the
# system directory once it runs.
NOT_IMPORTED = {"shell32.dll", "shlwapi.dll", "shcore.dll"}


class ImportTable(unittest.TestCase):
    """No DLL that a file beside the executable could stand in for is loaded
    before the program's first statement, or later by a delayed import."""

    def test_only_known_dlls(self):
        for variable in ("TSU_EXE", "TSU_EXE_NOFORM", "TSU_EXE_NOFONT", "TSU_EXE_BADFONT"):
            with self.subTest(variable):
                pe = load(setting(variable))
                dlls = {d.dll.decode().lower() for d in pe.DIRECTORY_ENTRY_IMPORT}
                # Imported, comctl32 would be bound through the process's
                # manifest before the first statement.
                self.assertNotIn("comctl32.dll", dlls, "the common controls are imported")
                self.assertEqual(dlls & NOT_IMPORTED, set(), "the shell is imported")
                self.assertEqual(dlls - KNOWN_DLLS, set(),
                                 f"imports beyond the known DLLs: {sorted(dlls)}")
                self.assertFalse(hasattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT"), "delayed imports")

    def test_drawing_and_themes_come_from_known_dlls(self):
        pe = load(setting("TSU_EXE"))
        imported = {(d.dll.decode().lower(), i.name.decode())
                    for d in pe.DIRECTORY_ENTRY_IMPORT for i in d.imports if i.name}
        self.assertTrue(("gdi32.dll", "GdiAlphaBlend") in imported, "no GdiAlphaBlend of gdi32")
        self.assertEqual([dll for dll, name in imported if name == "AlphaBlend"], [])


class ResourceTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources, _ = resources(load(setting("TSU_EXE")))

    def test_exactly_the_programs_resources(self):
        self.assertEqual(set(self.resources), RESOURCES)

    def test_form_description_is_the_packed_form(self):
        packed = Path(setting("TSU_FORM_PACKAGE")).read_bytes()
        self.assertEqual(self.resources[FORM], packed)
        self.assertTrue(packed.startswith(b"object Tessarine: TTessarine"))

    def test_font_is_the_typeface_file_as_it_is(self):
        data = self.resources[FONT]
        self.assertEqual(data, sources.FONT.read_bytes())
        self.assertEqual(data[:4], b"\0\1\0\0", "not a TrueType file without a header")

    def test_icon_group_and_image(self):
        group = self.resources[(RT_GROUP_ICON, "MAINICON", US_ENGLISH)]
        image = self.resources[(RT_ICON, 1, US_ENGLISH)]
        self.assertEqual(len(group), 20)
        self.assertEqual(struct.unpack_from("<HHH", group), (0, 1, 1))  # reserved, icon, 1 entry
        width, height, colours, reserved, planes, bits, size, number = \
            struct.unpack_from("<BBBBHHIH", group, 6)
        self.assertEqual((width, height, colours, reserved, planes, bits, number),
                         (128, 128, 0, 0, 1, 32, 1))
        self.assertEqual(size, len(image))

        header = struct.unpack_from("<IiiHHIIiiII", image)
        self.assertEqual(header[0], 40)  # BITMAPINFOHEADER
        self.assertEqual(header[1:6], (128, 256, 1, 32, 0))  # colour and mask, BI_RGB
        self.assertEqual(header[10], 0)  # no palette
        self.assertEqual(len(image), 40 + 65536 + 2048)
        alpha = set(image[40 + 3:40 + 65536:4])
        self.assertGreater(len(alpha), 2, "the colour image has no real alpha channel")


# --- the version block -------------------------------------------------------

def version_node(data, offset=0):
    """One node of a version block: (key, type, value, children)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_end = offset + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le")
    at = (key_end + 2 + 3) & ~3
    # Text values count characters, binary ones bytes.
    size = value_length * 2 if kind == 1 else value_length
    value = data[at:at + size]
    at = (at + size + 3) & ~3
    children = []
    while at < end:
        child = version_node(data, at)
        children.append(child[:4])
        at = (child[4] + 3) & ~3
    return key, kind, value, children, end


def text(value):
    decoded = value.decode("utf-16-le")
    if not decoded.endswith("\0"):
        raise AssertionError(f"{decoded!r} is not NUL-terminated")
    return decoded[:-1]


# The version block as resources/TSUninstaller.rc writes it, the macros of
# the .rc and of resources/version.h.in (for the project's version) expanded.
RC = sources.SOURCE / "resources" / "TSUninstaller.rc"
VERSION_H = sources.SOURCE / "resources" / "version.h.in"
# The fixed part's statements in the order of its fields.
FIXED_STATEMENTS = ("FILEVERSION", "PRODUCTVERSION", "FILEFLAGSMASK", "FILEFLAGS", "FILEOS",
                    "FILETYPE", "FILESUBTYPE", "FILEDATE")
RC_TOKEN = re.compile(r'"((?:[^"]|"")*)"|([^\s,"]+)')


def rc_macros(version):
    numbers = dict(zip(("MAJOR", "MINOR", "PATCH", "TWEAK"), version.split(".")))
    configured = re.sub(r"@PROJECT_VERSION(?:_(\w+))?@",
                        lambda m: numbers[m.group(1)] if m.group(1) else version,
                        VERSION_H.read_text(encoding="utf-8"))
    macros = {}
    for source in (configured, RC.read_text(encoding="utf-8")):
        for name, value in re.findall(r"^#define (\w+) (.*)$", source, re.M):
            macros[name] = value.strip()
    return macros


def rc_tokens(text, macros):
    """Strings and words, the macros expanded."""
    for quoted, word in RC_TOKEN.findall(text):
        if word in macros:
            yield from rc_tokens(macros[word], macros)
        elif word:
            yield word
        else:
            yield ("text", quoted.replace('""', '"'))


def rc_version_block(version):
    """(the fixed part's 13 fields, [(block, [(block, [(key, value)])])])."""
    macros = rc_macros(version)
    text = RC.read_text(encoding="utf-8")
    header, body = re.split(r"^BEGIN$", text.split("\n1 VERSIONINFO\n", 1)[1], 1, re.M)
    statements = {}
    for line in header.strip().splitlines():
        name, *values = rc_tokens(line, macros)
        statements[name] = [int(v, 0) for v in values]
    assert set(statements) <= set(FIXED_STATEMENTS), statements
    fields = [0xFEEF04BD, 0x00010000]  # the format's signature and version
    for name in FIXED_STATEMENTS:
        if name.endswith("VERSION"):
            a, b, c, d = statements.get(name, [0] * 4)
            fields += [a << 16 | b, c << 16 | d]
        else:
            fields += statements.get(name, [0, 0] if name == "FILEDATE" else [0])

    tokens = list(rc_tokens(body, macros))

    def nodes(at):
        children = []
        while tokens[at] != "END":
            kind = tokens[at]
            if kind == "BLOCK":
                key = tokens[at + 1][1]
                assert tokens[at + 2] == "BEGIN", tokens[at:at + 3]
                inner, at = nodes(at + 3)
                children.append((key, inner))
            elif kind == "VALUE":
                key, at = tokens[at + 1][1], at + 2
                values = []
                while at < len(tokens) and tokens[at] not in ("VALUE", "BLOCK", "END"):
                    values.append(tokens[at])
                    at += 1
                children.append((key, values[0][1] if len(values) == 1 and
                                 isinstance(values[0], tuple) else [int(v, 0) for v in values]))
            else:
                raise AssertionError(f"{RC.name}: {kind!r} in the version block")
        return children, at + 1
    tree, _ = nodes(0)
    return fields, tree


def built_tree(children):
    """The built block's nodes as rc_version_block gives them: texts decoded,
    binary values as their 16-bit numbers."""
    tree = []
    for key, kind, value, inner in children:
        if inner:
            tree.append((key, built_tree(inner)))
        elif kind == 1:
            tree.append((key, text(value)))
        else:
            tree.append((key, list(struct.unpack(f"<{len(value) // 2}H", value))))
    return tree


class VersionBlock(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        found, _ = resources(load(setting("TSU_EXE")))
        data = found[(RT_VERSION, 1, US_ENGLISH)]
        key, kind, fixed, children, end = version_node(data)
        assert (key, kind) == ("VS_VERSION_INFO", 0), (key, kind)
        assert end == len(data), "the block's length is not the resource's"
        assert len(fixed) == 52, len(fixed)
        cls.fixed = list(struct.unpack("<13I", fixed))
        cls.tree = built_tree(children)
        cls.version = setting("TSU_VERSION")
        tables = dict(cls.tree).get("StringFileInfo", [])
        cls.strings = dict(tables[0][1]) if tables else {}

    def test_is_the_block_of_the_resource_script(self):
        fields, tree = rc_version_block(str(self.version))
        self.assertEqual(self.fixed, fields)
        self.assertEqual(self.tree, tree)

    def test_version_is_the_projects(self):
        major, minor, patch, tweak = (int(n) for n in str(self.version).split("."))
        numbers = [major << 16 | minor, patch << 16 | tweak]
        self.assertEqual(self.fixed[2:6], numbers * 2, "file and product version")
        self.assertEqual((self.strings.get("FileVersion"), self.strings.get("ProductVersion")),
                         (str(self.version),) * 2)

    def test_a_release_named_as_the_application(self):
        flags_mask, flags = self.fixed[6:8]
        self.assertEqual(flags & flags_mask, 0, "marked as a debug, pre-release or private build")
        self.assertEqual((self.strings.get("FileDescription"), self.strings.get("ProductName")),
                         (TITLE, TITLE))
        self.assertRegex(self.strings.get("ProgramID", ""),
                         r"^[a-z][a-z0-9-]*(\.[a-z][a-z0-9-]*)+\.Uninstaller$")

    def test_strings_in_the_declared_translation(self):
        self.assertEqual([key for key, _ in self.tree], ["StringFileInfo", "VarFileInfo"])
        (translation, values), = self.tree[1][1]
        self.assertEqual(translation, "Translation")
        self.assertEqual(values, [0x0419, 1251], "not Russian in code page 1251")
        self.assertEqual([key for key, _ in self.tree[0][1]], [f"{values[0]:04X}{values[1]:04X}"])


# --- the manifest --------------------------------------------------------------

ASM1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10
}
MANIFEST = sources.SOURCE / "resources" / "TSUninstaller.manifest"
COMMON_CONTROLS_MANIFEST = sources.SOURCE / "resources" / "CommonControls.manifest"


def node(tag, attributes=None, text="", *children):
    return (tag, tuple(sorted((attributes or {}).items())), text, tuple(sorted(children)))


def tree(element):
    """An element as a comparable value; the order of siblings does not count."""
    content = (element.text or "").strip()
    return node(element.tag, element.attrib, content, *(tree(child) for child in element))


EXPECTED_COMMON_CONTROLS = node(
    ASM1 + "assembly", {"manifestVersion": "1.0"}, "",
    node(ASM1 + "dependency", None, "",
         node(ASM1 + "dependentAssembly", None, "",
              node(ASM1 + "assemblyIdentity",
                   {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                    "version": "6.0.0.0", "publicKeyToken": "6595b64144ccf1df",
                    "language": "*", "processorArchitecture": "*"}))),
)


class Manifest(unittest.TestCase):
    """The process's manifest, which the loader reads before the program runs:
    the settings that decide how Windows runs the program as fixed values, the
    rest whatever resources/TSUninstaller.manifest says; and the common
    controls' one, which only the start-up reads."""

    @classmethod
    def setUpClass(cls):
        found, _ = resources(load(setting("TSU_EXE")))
        cls.data = found[(RT_MANIFEST, 1, US_ENGLISH)]
        cls.root = ET.fromstring(cls.data)
        cls.common_controls = found[(RT_MANIFEST, COMMON_CONTROLS, US_ENGLISH)]

    def only(self, path):
        found = self.root.findall(path)
        self.assertEqual(len(found), 1, f"{path}: {len(found)} elements")
        return found[0]

    def test_are_the_committed_manifests(self):
        self.assertEqual(self.data, MANIFEST.read_bytes())
        self.assertEqual(self.common_controls, COMMON_CONTROLS_MANIFEST.read_bytes())

    def test_highest_rights_of_the_user(self):
        level = self.only(f"{ASM3}trustInfo/{ASM3}security/{ASM3}requestedPrivileges/"
                          f"{ASM3}requestedExecutionLevel")
        self.assertEqual(level.attrib, {"level": "highestAvailable", "uiAccess": "false"})

    def test_aware_of_each_monitors_dpi(self):
        settings = f"{ASM3}application/{ASM3}windowsSettings/"
        self.assertEqual(self.only(settings + SETTINGS_2005 + "dpiAware").text.strip(), "true/pm")
        self.assertEqual(self.only(settings + SETTINGS_2016 + "dpiAwareness").text.strip(),
                         "PerMonitorV2")

    def test_written_for_vista_to_10(self):
        systems = self.root.findall(f"{COMPATIBILITY}compatibility/{COMPATIBILITY}application/"
                                    f"{COMPATIBILITY}supportedOS")
        self.assertEqual(sorted(s.get("Id") for s in systems), sorted(SUPPORTED_OS))

    def test_nothing_resolved_at_load_time(self):
        """A dependency in the process's manifest is resolved before the first
        statement, and a "<program>.local" folder beside the executable is
        probed for it."""
        root = ET.fromstring(self.data)
        self.assertEqual(root.findall(".//" + ASM1 + "dependency"), [],
                         "the process's manifest declares a dependency")
        self.assertEqual([e.tag for e in root.iter() if e.tag.endswith("}file")], [],
                         "the process's manifest names a file")

    def test_common_controls_manifest_is_the_dependency_alone(self):
        self.assertEqual(tree(ET.fromstring(self.common_controls)), EXPECTED_COMMON_CONTROLS)
        # Numbers 1 to 16 are the system's: 1 the process's own, 2 and 3 what
        # the loader applies to a DLL.
        self.assertGreater(COMMON_CONTROLS, 16)


# --- the variants ---------------------------------------------------------------

class Variants(unittest.TestCase):
    """The builds that the error tests run: each differs from the release
    executable in one resource only."""

    def test_each_leaves_out_or_spoils_one_resource(self):
        cases = [
            ("TSU_EXE_NOFORM", RESOURCES - {FORM}, True),
            ("TSU_EXE_NOFONT", RESOURCES - {FONT}, True),
            ("TSU_EXE_BADFONT", RESOURCES, False),
        ]
        release, _ = resources(load(setting("TSU_EXE")))
        for variable, expected, font_intact in cases:
            with self.subTest(variable):
                found, _ = resources(load(setting(variable)))
                self.assertEqual(set(found), expected)
                for key in expected - {FONT}:
                    self.assertEqual(found[key], release[key], key)
                if font_intact:
                    self.assertEqual(found.get(FONT, release[FONT]), release[FONT])
                else:
                    self.assertNotIn(found[FONT][:4], [b"\0\1\0\0", b"true", b"OTTO"],
                                     "the spoiled typeface is a font file")


if __name__ == "__main__":
    unittest.main()
