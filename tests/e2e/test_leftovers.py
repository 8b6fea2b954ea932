"""The uninstaller inside the folder it removes, and a current folder inside it:
after the exit nothing of the folder is left but what is scheduled for deletion
at restart, whether the program ends at once or slowly. The copy that removes
the folder is made in the administrators' temporary folder, whatever the
user's environment names."""

import time
from pathlib import PureWindowsPath

from e2ecase import poll
from test_flow import FlowTest
from tsudrive.session import BOX_CAPTION, MAIN_CAPTION

SLOW_EXIT_S = 4          # TSUninstaller-slowexit's delay between the hand-over and the exit
REMOVAL_S = 30           # from the exit to both folders gone
OUTLIVES_S = 10          # from both folders gone to the last process of the prefix ended
PROGRAM_CAPTIONS = (MAIN_CAPTION, BOX_CAPTION)


SYSTEM_TEMP = PureWindowsPath("C:/windows/temp")


class AfterExit(FlowTest):
    def temp_entries(self, folder=SYSTEM_TEMP) -> set[str]:
        temp = self.prefix.unix(folder)
        return {str(p.relative_to(temp)) for p in temp.rglob("*")} if temp.exists() else set()

    def user_temp_entries(self) -> set[str]:
        return self.temp_entries(self.prefix.profile / "Temp")

    def whole_run(self, exe, inside: bool):
        """The whole flow by mouse: the program in the install folder and started
        there (inside), or in C:\\tsu and started in a folder of the install folder."""
        staged = self.stage()
        # The user's environment names a temporary folder of the user's own:
        # the elevated copy must not go there.
        own_temp = self.prefix.profile / "own temp"
        self.prefix.unix(own_temp).mkdir()
        for name in ("TEMP", "TMP"):
            self.prefix.run("reg", "add", "HKCU\\Environment", "/v", name, "/t", "REG_SZ",
                            "/d", str(own_temp), "/f")
        temp_before = self.temp_entries()
        user_temp_before = self.user_temp_entries()
        where = ({"folder": staged.install_dir} if inside else
                 {"cwd": staged.install_dir / "runtime" / "bin"})
        self.start(exe, **where)
        self.wait_window()
        self.wait_screen("welcome")
        self.press_to_completion()
        self.assert_removed_by_first_press(staged)

        self.assert_sandboxed()
        pressed = self.click_bar()
        self.assert_exit_zero()
        ended = time.monotonic()
        self.note(f"exit {ended - pressed:.2f} s after the second press")
        if exe == self.config.exe_slow_exit:
            self.assertGreaterEqual(ended - pressed, SLOW_EXIT_S, "the slow exit was not slow")
        shown = set()   # the copy's windows: it must show none

        def removed():
            shown.update(str(w) for w in self.xvfb.x.windows() if w.name in PROGRAM_CAPTIONS)
            return not staged.exists(staged.install_dir) and not staged.exists(staged.minecraft)
        poll(removed, REMOVAL_S, interval=0.1,
             what="removal of " + ", ".join(map(str, staged.still_there())))
        gone = time.monotonic()
        self.note(f"install folder and .minecraft gone {gone - ended:.2f} s after the exit")
        self.prefix.wait_idle(OUTLIVES_S)
        self.note(f"every process ended {time.monotonic() - gone:.2f} s after the removal")
        self.assertEqual(staged.still_there(), [])
        self.assertEqual(shown, set(), "the program's windows after its exit")
        self.assertEqual(self.user_temp_entries() - user_temp_before, set())
        self.assertEqual(self.temp_entries(own_temp), set(), "the copy went to the user's folder")
        return staged, self.temp_entries() - temp_before

    def assert_restart_clears(self, staged, left: set[str]):
        """What is left is the copy in its private folder, scheduled for deletion at
        restart, and a restart removes it."""
        (folder,) = {entry for entry in left if "\\" not in entry and "/" not in entry}
        self.assertTrue(folder.startswith("TSU-"), f"left in the temporary folder: {left}")
        self.assertEqual(left, {folder, folder + "/TSUninstaller.exe"})
        private = SYSTEM_TEMP / folder
        # Read before anything else starts Wine: a new session carries the list out.
        pending = self.prefix.pending_renames()
        self.note(f"pending at restart: {pending}")
        self.assertEqual(pending, [("\\??\\" + str(private / "TSUninstaller.exe"), ""),
                                   ("\\??\\" + str(private), "")])

        result = self.prefix.run("wineboot", "-r", timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.prefix.wait_idle()
        self.note("after wineboot -r")
        self.assertEqual(self.temp_entries() & left, set())
        self.assertFalse(staged.exists(staged.install_dir))
        self.assertEqual(self.prefix.pending_renames(), [])
        self.assertEqual(staged.damaged_sentinels(), [])
        self.assertIsNone(staged.key_values())

    def assert_nothing_left(self, staged, left: set[str]):
        self.assertEqual(left, set(), "left in the temporary folder")
        self.assertEqual(self.prefix.pending_renames(), [])
        self.assertEqual(staged.damaged_sentinels(), [])
        self.assertIsNone(staged.key_values())

    def test_inside_install_folder(self):
        self.assert_restart_clears(*self.whole_run(self.config.exe, inside=True))

    def test_inside_install_folder_slow_exit(self):
        self.assert_restart_clears(*self.whole_run(self.config.exe_slow_exit, inside=True))

    def test_current_folder_inside_install_folder(self):
        self.assert_nothing_left(*self.whole_run(self.config.exe, inside=False))

    def test_current_folder_inside_install_folder_slow_exit(self):
        self.assert_nothing_left(*self.whole_run(self.config.exe_slow_exit, inside=False))


class AfterExitCommandLine(FlowTest):
    """The copy's mode, started by hand: it removes only what the uninstaller
    itself would remove, only once the process it was given has ended, and
    schedules nothing outside a private folder of its own."""

    def start_copy_mode(self, folder, starter_in=None, numbers=()):
        """The starter, put in starter_in (its image must lie in the folder),
        hands folder to the program's copy mode, or only the numbers given."""
        program = self.prefix.install(self.config.exe, "C:/tsu/TSUninstaller.exe")
        where = PureWindowsPath(starter_in or "C:/e2e")
        starter = self.prefix.install(self.config.copy_starter, where / "e2e-copy-starter.exe")
        args = [program, folder] if not numbers else [program, "-", *numbers]
        result = self.prefix.run(starter, *args)
        self.assertEqual(result.returncode, 0, f"e2e-copy-starter {args}")
        self.note(f"copy mode for {folder}, the starter in {where}" +
                  (f", numbers {numbers}" if numbers else ""))
        self.prefix.wait_idle(OUTLIVES_S)
        self.assertTrue(self.prefix.unix(program).is_file(), "the program removed itself")
        self.assertEqual(self.prefix.pending_renames(), [])
        return starter

    def test_removes_what_the_uninstaller_would(self):
        staged = self.stage()
        self.start_copy_mode(staged.install_dir, starter_in=staged.install_dir)
        self.assertFalse(staged.exists(staged.install_dir))
        self.assertEqual(staged.damaged_sentinels(), [])

    def test_refuses_what_the_uninstaller_would(self):
        staged = self.stage()
        system = PureWindowsPath("C:/windows/system32")
        for folder in (system, "C:/windows", self.prefix.profile,
                       self.prefix.profile / "AppData" / "Roaming", "C:/"):
            starter = self.start_copy_mode(folder, starter_in=folder)
            self.assertTrue(self.prefix.unix(system / "cmd.exe").is_file())
            self.prefix.unix(starter).unlink()
        self.assertEqual(staged.untouched(), [])
        self.assertEqual(staged.damaged_sentinels(), [])

    def test_a_folder_that_does_not_hold_the_starter_removes_nothing(self):
        staged = self.stage()
        self.start_copy_mode(staged.install_dir, starter_in="C:/e2e")
        self.assertEqual(staged.untouched(), [])

    def test_numbers_without_handles_remove_nothing(self):
        staged = self.stage()
        for numbers in (("4000", "4004"), ("4", "8"), ("8", "12"), ("56", "60"), ("12", "4")):
            self.start_copy_mode(staged.install_dir, numbers=numbers)
        self.assertEqual(staged.untouched(), [])
