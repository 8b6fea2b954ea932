"""The executable as a file: its headers, its resource table, the version
block, the manifest, the icon, and the variants that leave a resource out.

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
from winesession import setting  # noqa: E402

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
        for wanted in [("shell32.dll", "SHGetKnownFolderPath"),
                       ("gdi32.dll", "AddFontMemResourceEx")]:
            self.assertIn(wanted, imported)


# The DLLs that Windows maps from its own \\KnownDlls section whatever lies
# beside the executable (the names common to Windows 7 to 11). The common
# controls are none of them: they are loaded once the program runs.
KNOWN_DLLS = {"advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "gdi32.dll",
              "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll",
              "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll",
              "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll",
              "user32.dll", "wldap32.dll", "ws2_32.dll"}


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


class VersionBlock(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        found, _ = resources(load(setting("TSU_EXE")))
        data = found[(RT_VERSION, 1, US_ENGLISH)]
        key, kind, cls.fixed, cls.children, end = version_node(data)
        assert (key, kind) == ("VS_VERSION_INFO", 0), (key, kind)
        assert end == len(data), "the block's length is not the resource's"
        cls.version = [int(n) for n in setting("TSU_VERSION").split(".")]

    def test_fixed_part(self):
        self.assertEqual(len(self.fixed), 52)
        fields = struct.unpack("<13I", self.fixed)
        major, minor, patch, tweak = self.version
        numbers = [major << 16 | minor, patch << 16 | tweak]
        self.assertEqual(fields, (0xFEEF04BD, 0x00010000, *numbers, *numbers,
                                  0x3F, 0, 4, 1, 0, 0, 0))

    def test_string_table(self):
        self.assertEqual([c[0] for c in self.children], ["StringFileInfo", "VarFileInfo"])
        tables = self.children[0][3]
        self.assertEqual([t[0] for t in tables], ["041904E3"])
        strings = tables[0][3]
        version = ".".join(map(str, self.version))
        keys = [s[0] for s in strings]
        self.assertEqual(keys, ["FileDescription", "FileVersion", "ProgramID", "ProductName",
                                "ProductVersion"])
        self.assertEqual([s[1] for s in strings], [1] * 5, "not text values")
        values = dict((s[0], text(s[2])) for s in strings)
        self.assertEqual(values["FileDescription"], "Tessarine Uninstaller")
        self.assertEqual(values["ProductName"], "Tessarine Uninstaller")
        self.assertEqual(values["FileVersion"], version)
        self.assertEqual(values["ProductVersion"], version)
        self.assertRegex(values["ProgramID"], r"^[a-z][a-z0-9-]*(\.[a-z][a-z0-9-]*)+\.Uninstaller$")

    def test_translation(self):
        variables = self.children[1][3]
        self.assertEqual([v[0] for v in variables], ["Translation"])
        self.assertEqual(struct.unpack("<HH", variables[0][2]), (0x0419, 1251))


# --- the manifest --------------------------------------------------------------

ASM1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SUPPORTED_OS = [
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10
]


def node(tag, attributes=None, text="", *children):
    return (tag, tuple(sorted((attributes or {}).items())), text, tuple(sorted(children)))


def tree(element):
    """An element as a comparable value; the order of siblings does not count."""
    content = (element.text or "").strip()
    return node(element.tag, element.attrib, content, *(tree(child) for child in element))


EXPECTED_MANIFEST = node(
    ASM1 + "assembly", {"manifestVersion": "1.0"}, "",
    node(ASM3 + "trustInfo", None, "",
         node(ASM3 + "security", None, "",
              node(ASM3 + "requestedPrivileges", None, "",
                   node(ASM3 + "requestedExecutionLevel",
                        {"level": "highestAvailable", "uiAccess": "false"})))),
    node(ASM3 + "application", None, "",
         node(ASM3 + "windowsSettings", None, "",
              node(SETTINGS_2005 + "dpiAware", None, "true/pm"),
              node(SETTINGS_2016 + "dpiAwareness", None, "PerMonitorV2"))),
    node(COMPATIBILITY + "compatibility", None, "",
         node(COMPATIBILITY + "application", None, "",
              *(node(COMPATIBILITY + "supportedOS", {"Id": guid}) for guid in SUPPORTED_OS))),
)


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
    """The process's manifest, which the loader reads before the program runs,
    and the common controls' one, which only the start-up reads."""

    @classmethod
    def setUpClass(cls):
        found, _ = resources(load(setting("TSU_EXE")))
        cls.data = found[(RT_MANIFEST, 1, US_ENGLISH)]
        cls.common_controls = found[(RT_MANIFEST, COMMON_CONTROLS, US_ENGLISH)]

    def test_utf8_standalone_declaration(self):
        for label, data in (("process", self.data), ("common controls", self.common_controls)):
            with self.subTest(label):
                text = data.decode("utf-8")  # raises on anything else
                declaration = re.match(r"<\?xml([^?]*)\?>", text)
                self.assertIsNotNone(declaration, "no XML declaration at the start")
                attributes = dict(re.findall(r'(\w+)\s*=\s*["\']([^"\']*)["\']',
                                             declaration.group(1)))
                self.assertEqual(attributes,
                                 {"version": "1.0", "encoding": "UTF-8", "standalone": "yes"})

    def test_exactly_the_settings(self):
        self.assertEqual(tree(ET.fromstring(self.data)), EXPECTED_MANIFEST)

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
