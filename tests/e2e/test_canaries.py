"""DLLs planted beside the program, preferred to the system's own: none of them
is loaded by the program, through the whole uninstall, the link included, but
the two that Wine's own user32 brings before the program's first statement."""

from pathlib import Path

from e2ecase import BrowserLog, _setting, layout, poll
from test_flow import FlowTest
from tsudrive.session import PROGRAM_DIR, TOOLS_DIR

CANARIES = ("msimg32", "uxtheme", "version", "dwmapi", "windowscodecs", "profapi", "comctl32",
            "shell32", "shlwapi", "shcore", "imm32", "oleacc", "propsys", "actxprxy")
# The program's first statement makes this its current directory, so a canary
# that records it was loaded after the program began.
SYSTEM_DIRECTORY = "c:\\windows\\system32"
# What Wine's own user32 brings from the program's folder before the program's
# first statement: it imports version.dll and loads imm32.dll as it starts.
# Neither is kept out while the program imports user32 (gdi32, ole32 and
# oleaut32 import it too under Wine). On Windows imm32 is a KnownDLL, mapped
# from the system alone, and user32 imports no version.dll. The probe, beside
# the same DLLs, shows that they come for any program that imports user32.
WINE_USER32 = {"version", "imm32"}
# The folder of the common controls of version 6 in Wine's own store; Windows
# names its folders alike, with its own version and hash.
COMMON_CONTROLS_FOLDER = ("x86_microsoft.windows.common-controls_6595b64144ccf1df_"
                          "6.0.2600.2982_none_deadbeef")


class PlantedDlls(FlowTest):
    def plant(self, folder):
        for name in CANARIES:
            self.prefix.install(self.canaries / f"{name}.dll", folder / f"{name}.dll")

    def loaded(self, folder) -> dict:
        """{canary: the loading process's current directory then}. A marker is
        named after the module as it was asked for, in any case."""
        found = {}
        for marker in self.prefix.unix(folder).iterdir():
            name = marker.name.lower()
            if name.endswith(".dll.loaded") and name[:-len(".dll.loaded")] in CANARIES:
                found[name[:-len(".dll.loaded")]] = marker.read_text(encoding="utf-8")
        return found

    def test_no_dll_beside_the_program_is_loaded(self):
        self.canaries = Path(_setting("TSU_CANARIES"))
        staged = self.stage()
        self.prefix.dll_overrides = ",".join(CANARIES) + "=n,b"
        self.plant(PROGRAM_DIR)
        self.plant(TOOLS_DIR)
        browser = BrowserLog(self.prefix)
        self.start_to_welcome()
        # The imports are bound by now: an imported shell32, and shlwapi and
        # shcore behind it, would have left their markers.
        self.assertEqual(set(self.loaded(PROGRAM_DIR)) - WINE_USER32, set(),
                         "loaded from the program's folder at its start")
        self.press_to_completion()
        self.assert_removed_by_first_press(staged)
        self.click(*layout.LINK.centre)
        browser.wait_for(1)
        self.click_bar()
        self.assert_exit_zero()
        poll(lambda: not staged.still_there(), 90, interval=0.2, what="the clean-up")
        self.session.work_area()   # the probe: a program of its own folder, with a window
        self.prefix.wait_idle()

        by_program, by_probe = self.loaded(PROGRAM_DIR), self.loaded(TOOLS_DIR)
        self.note(f"loaded beside the program: {by_program}; beside the probe: {by_probe}")
        later = {name for name, directory in by_program.items()
                 if directory.lower() == SYSTEM_DIRECTORY}
        self.assertEqual(later, set(), "loaded from the program's folder after its first statement")
        earlier = set(by_program)
        if earlier & WINE_USER32:
            print(f"\nnote: {sorted(earlier & WINE_USER32)} mapped from the program's folder "
                  "before its first statement, by Wine's own user32 (not so on Windows)")
        self.assertEqual(earlier - WINE_USER32, set(), "loaded from the program's folder")
        self.assertLessEqual(earlier, set(by_probe), "loaded for the program, not for any program")
        self.assertEqual(staged.damaged_sentinels(), [])

    def test_a_local_folder_beside_the_program_loads_nothing(self):
        """A "TSUninstaller.exe.local" folder beside the program, with comctl32
        at its top and in the common controls' assembly folder, where the
        loader of Windows looks first for a dependency of the process's
        manifest, before the program's first statement. Nothing of it is
        loaded through the whole uninstall.

        Under Wine this proves little: Wine probes no ".local" folder at all,
        and binds the common controls through its own store whatever the
        manifest declares. What keeps Windows from probing it is that the
        process's manifest declares no dependency and comctl32 is no import
        (tests/exe/test_file.py), and that the context the program activates
        names its application in the system directory."""
        self.canaries = Path(_setting("TSU_CANARIES"))
        staged = self.stage()
        local = PROGRAM_DIR / "TSUninstaller.exe.local"
        planted = [local / "comctl32.dll", local / COMMON_CONTROLS_FOLDER / "comctl32.dll"]
        for path in planted:
            self.prefix.install(self.canaries / "comctl32.dll", path)
        self.start_to_welcome()
        self.press_to_completion()
        self.assert_removed_by_first_press(staged)
        self.click_bar()
        self.assert_exit_zero()
        poll(lambda: not staged.still_there(), 90, interval=0.2, what="the clean-up")
        self.prefix.wait_idle()
        markers = [str(path) for path in planted
                   if self.prefix.unix(str(path) + ".loaded").exists()]
        self.assertEqual(markers, [], "loaded from the .local folder")
        self.assertEqual(staged.damaged_sentinels(), [])

    def test_after_the_first_statement_a_dll_comes_from_the_system_directory(self):
        """The program's first statement, run by the probe beside the canaries: a
        DLL asked for by its bare name comes from the system directory, and the
        current directory is the system directory."""
        self.canaries = Path(_setting("TSU_CANARIES"))
        self.prefix.dll_overrides = ",".join(CANARIES) + "=n,b"
        self.plant(TOOLS_DIR)
        cases = [
            ("load", "dwmapi.dll", str(TOOLS_DIR / "dwmapi.dll"), str(TOOLS_DIR.parent)),
            ("load-safely", "dwmapi.dll", SYSTEM_DIRECTORY + "\\dwmapi.dll", SYSTEM_DIRECTORY),
            # The common controls' canary loads when asked for by name alone.
            ("load", "comctl32.dll", str(TOOLS_DIR / "comctl32.dll"), str(TOOLS_DIR.parent)),
            ("load-safely", "comctl32.dll", SYSTEM_DIRECTORY + "\\comctl32.dll",
             SYSTEM_DIRECTORY),
            # Wine has none: not found, rather than taken from beside the program.
            ("load-safely", "profapi.dll", None, SYSTEM_DIRECTORY),
        ]
        for command, dll, loaded, directory in cases:
            with self.subTest(f"{command} {dll}"):
                (answer,) = self.session.probe(command, dll)
                self.note(f"{command} {dll}: {answer}")
                self.assertEqual(answer["loaded"] and answer["loaded"].lower(),
                                 loaded and loaded.lower())
                self.assertEqual(answer["directory"].lower(), directory.lower())
