"""The unattended uninstall (/S) as an installer, an administrator or a
package manager runs it: the real executable, started with an exact command
line by the e2e probe, which reports the whole exit code (a Unix exit status
keeps only its low byte). After each run: what is removed and what is kept,
and no window or message box mapped on the display at any time. The watcher
that says so is first shown to see the window of an interactive start."""

import os
import subprocess
import time
from pathlib import Path, PureWindowsPath

from e2ecase import layout, poll
from test_flow import FlowTest
from test_interrupted import InterruptedStage
from tsudrive import staging
from tsudrive.session import MAIN_CAPTION, PROGRAM_DIR, answers
from tsudrive.xdisplay import MapWatcher

REMOVED, FAILED, NOT_REGISTERED, UNKNOWN_ARGUMENT = 0, 1603, 1605, 1639
# Well beyond the 30 s of retries while the launcher is in use; the bench, not
# this test, says how long a run takes.
RUN_LIMIT_S = 240
AFTER_EXIT_S = 30   # from the exit to the folder removed by the copy
IN_USE_S = 4        # how long the launcher runs into the retries
LOG = "C:\\Logs\\Тессарин uninstall.log"


class UnattendedTest(FlowTest):
    def setUp(self):
        super().setUp()
        self.watcher = MapWatcher(self.xvfb.display)
        self.addCleanup(self.watcher.close)

    def program(self, folder=PROGRAM_DIR, exe=None) -> PureWindowsPath:
        return self.prefix.install(exe or self.config.exe,
                                   PureWindowsPath(folder) / "TSUninstaller.exe")

    def quoted(self, *arguments: str, folder=PROGRAM_DIR, exe=None) -> tuple[PureWindowsPath, str]:
        """The program put in folder, and its command line: the quoted path, the arguments."""
        program = self.program(folder, exe)
        return program, " ".join([f'"{program}"', *arguments])

    def start_line(self, program: PureWindowsPath, line: str) -> subprocess.Popen:
        """Starts program with exactly that command line, through the probe."""
        self.assert_sandboxed()
        self.note(f"start {program} as {line}")
        run = subprocess.Popen(["wine", str(self.session.probe_exe), "exec", str(program), line],
                               env=self.prefix.env(), cwd=self.prefix.drive_c,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=self.wine_log)
        self.processes.append(run)
        return run

    def exit_code(self, run: subprocess.Popen, timeout=RUN_LIMIT_S) -> int:
        stdout, _ = run.communicate(timeout=timeout)
        found = answers(stdout)
        self.assertEqual(run.returncode, 0, f"the probe could not run it: {found}")
        code = found[0]["exit"]
        self.note(f"exit code {code}")
        return code

    def run_quietly(self, *arguments: str, folder=PROGRAM_DIR) -> int:
        return self.exit_code(self.start_line(*self.quoted(*arguments, folder=folder)))

    def make_log_folder(self) -> Path:
        folder = self.prefix.unix(PureWindowsPath(LOG).parent)
        folder.mkdir(parents=True, exist_ok=True)
        return folder

    def log_lines(self) -> list[str]:
        return self.prefix.unix(PureWindowsPath(LOG)).read_bytes().decode("utf-8").split("\r\n")[:-1]

    def assert_no_window(self):
        # A window gone again before the watcher could look, within milliseconds
        # of its map, is no box: a box waits for its answer. Wine maps one such
        # window now and then on a loaded machine, of no process that names itself.
        mapped = self.watcher.mapped()
        fleeting = [w for w in mapped if (w.width, w.height) == (0, 0)
                    and not self.watcher.makers.get(w.id)]
        if fleeting:
            self.note(f"windows mapped and gone before the watcher looked: {fleeting}")
        shown = [w for w in mapped if w not in fleeting]
        self.assertEqual(shown, [], "windows mapped by an unattended run, by: "
                         f"{[self.watcher.makers.get(w.id) for w in shown]}")

    def assert_removed(self, staged: staging.Installation):
        self.assertEqual(staged.still_there(), [], "left by the unattended run")
        self.assertIsNone(staged.key_values(), "the registration is still there")
        self.assertIsNone(staged.record_values(), "the record is still there")
        self.assertEqual(staged.damaged_sentinels(), [])


class Unattended(UnattendedTest):
    def test_removes_everything_and_shows_nothing(self):
        staged = self.stage()
        # The watcher sees the window of a start without arguments...
        self.start_to_welcome()
        names = [w.name for w in self.watcher.mapped()]
        self.assertIn(MAIN_CAPTION, names, f"the watcher saw {names}")
        self.click(*layout.CLOSE_LABEL.centre)
        self.assert_exit_zero()
        self.prefix.wait_idle()
        self.assert_left_alone(staged)
        self.watcher.forget()

        # ...and none of /S, which has removed what both presses remove by its exit.
        self.assertEqual(self.run_quietly("/S"), REMOVED)
        self.assert_removed(staged)
        self.prefix.wait_idle()
        self.assert_removed(staged)
        self.assert_no_window()

    def test_switches(self):
        """Each of the switches, in any case, alone or with those accepted beside it."""
        for line in ("/s", "/SILENT", "/verysilent", "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART",
                     "/norestart /S", "/S /S", "\t/S\t"):
            with self.subTest(line=line):
                staged = self.stage()
                self.assertEqual(self.run_quietly(line), REMOVED)
                self.prefix.wait_idle()
                self.assert_removed(staged)
        self.assert_no_window()

    def test_log(self):
        """/LOG="<file>": a line for each step, then the exit code; nothing else
        changes."""
        staged = self.stage()
        self.make_log_folder()
        self.assertEqual(self.run_quietly("/S", f'/LOG="{LOG}"'), REMOVED)
        lines = self.log_lines()
        self.note("log: " + " | ".join(lines))
        self.assertEqual(lines[0], "unattended uninstall")
        for expected in (f"launcher removed: {staged.exe}", f"registration removed: {staging.KEY}",
                         f"shortcut removed: {staged.shortcut}",
                         f"record removed: {staging.RECORD}"):
            self.assertIn(expected, lines)
        for folder, what in ((staged.install_dir, "install folder"),
                             (staged.minecraft, "game data folder")):
            self.assertTrue(any(line.startswith(f"{what} removed (") and
                                line.endswith(f"): {folder}") for line in lines), what)
        self.assertEqual(lines[-1], "exit code 0")
        self.prefix.wait_idle()
        self.assert_removed(staged)
        self.assert_no_window()

    def test_a_log_that_cannot_be_had_safely(self):
        """A log through a link, of more than one name, a folder, or inside a
        folder the run removes: 1603 with nothing done, and nothing written
        anywhere else. Wine's links are Unix ones, which it does not report."""
        staged = self.stage()
        outside = self.prefix.unix(PureWindowsPath("C:/Private/secret.txt"))
        outside.parent.mkdir(parents=True)
        outside.write_bytes(b"the player's own")
        logs = self.make_log_folder()
        (logs / "link.log").symlink_to(outside)
        (logs / "dangling.log").symlink_to(outside.parent / "made-through-a-link.log")
        (logs / "Linked").symlink_to(outside.parent, target_is_directory=True)
        (logs / "folder.log").mkdir()
        (logs / "two names.log").write_bytes(b"log\r\n")
        os.link(logs / "two names.log", outside.parent / "other name.log")
        rows = {
            "a link": PureWindowsPath(LOG).parent / "link.log",
            "a dangling link": PureWindowsPath(LOG).parent / "dangling.log",
            "through a linked folder": PureWindowsPath(LOG).parent / "Linked" / "u.log",
            "a folder": PureWindowsPath(LOG).parent / "folder.log",
            "a file of two names": PureWindowsPath(LOG).parent / "two names.log",
            "inside the install folder": staged.install_dir / "uninstall.log",
            "a share": PureWindowsPath("//localhost/C$/Logs/u.log"),
        }
        for what, path in rows.items():
            with self.subTest(what):
                self.assertEqual(self.run_quietly("/S", f'/LOG="{path}"'), FAILED)
                self.assert_left_alone(staged)
        self.assertEqual(outside.read_bytes(), b"the player's own")
        self.assertEqual(sorted(p.name for p in outside.parent.iterdir()),
                         ["other name.log", "secret.txt"])
        self.assertEqual((logs / "two names.log").read_bytes(), b"log\r\n")
        self.assertFalse((staged.prefix.unix(staged.install_dir) / "uninstall.log").exists())
        for arguments in (("/S", "/LOG"), ("/S", "/LOG=uninstall.log"),
                          ("/S", f'/LOG="{LOG}"', f'/LOG="{LOG}"')):
            with self.subTest(arguments):
                self.assertEqual(self.run_quietly(*arguments), UNKNOWN_ARGUMENT)
        self.assertFalse(self.prefix.unix(PureWindowsPath(LOG)).exists())
        self.assert_left_alone(staged)
        self.assert_no_window()

    def test_quoted_registration(self):
        """DisplayIcon and InstallLocation each between double quotes, as
        several installers write them: the paths inside go."""
        install_dir = self.prefix.profile / "AppData" / "Local" / "Programs" / "Tessarine"
        staged = self.stage(DisplayIcon=("REG_SZ", f'"{install_dir / "Tessarine.exe"}"'),
                            InstallLocation=("REG_SZ", f'"{install_dir}"'))
        self.assertEqual((staged.install_dir, staged.exe),
                         (install_dir, install_dir / "Tessarine.exe"))
        self.assertEqual(self.run_quietly("/S"), REMOVED)
        self.prefix.wait_idle()
        self.assert_removed(staged)
        self.assert_no_window()

    def test_launcher_removed_by_hand(self):
        """Its file deleted by hand, the launcher counts as removed: 0, and the rest goes."""
        staged = self.stage()
        self.prefix.unix(staged.exe).unlink()
        self.assertEqual(self.run_quietly("/S"), REMOVED)
        self.prefix.wait_idle()
        self.assert_removed(staged)
        self.assert_no_window()

    def test_no_registration(self):
        """Nothing registered and nothing left to finish: 1605, and the registry
        as it was (no key made)."""
        current_version = staging.UNINSTALL.rsplit("\\", 1)[0]
        before = self.prefix.reg_query(current_version)
        self.assertIsNone(self.prefix.reg_query(staging.UNINSTALL))
        self.assertEqual(self.run_quietly("/S"), NOT_REGISTERED)
        self.prefix.wait_idle()
        self.assertIsNone(self.prefix.reg_query(staging.KEY), "the entry's key was created")
        self.assertIsNone(self.prefix.reg_query(staging.UNINSTALL))
        self.assertEqual(self.prefix.reg_query(current_version), before)
        self.assert_no_window()

    def test_registration_that_cannot_go(self):
        """1603 and nothing changed, with no box where the window would show one."""
        launcher = self.prefix.profile / "AppData/Local/Programs/Tessarine/Tessarine.exe"
        rows = {
            "DisplayIcon a number": {"DisplayIcon": ("REG_DWORD", 1)},
            "InstallLocation a number": {"InstallLocation": ("REG_DWORD", 7)},
            "DisplayIcon a folder": {"DisplayIcon": ("REG_SZ", r"C:\windows")},
            "DisplayIcon with an icon index": {"DisplayIcon": ("REG_SZ", f"{launcher},0")},
            "DisplayIcon the uninstaller": {
                "DisplayIcon": ("REG_SZ", str(PROGRAM_DIR / "TSUninstaller.exe"))},
        }
        for name, values in rows.items():
            with self.subTest(name):
                staged = self.stage(**values)
                self.assertEqual(self.run_quietly("/S"), FAILED)
                self.prefix.wait_idle()
                self.assert_left_alone(staged)
        self.assert_no_window()

    def test_crash(self):
        """A failure the program cannot report: 1603, and no crash dialog."""
        staged = self.stage()
        run = self.start_line(*self.quoted("/S", exe=self.config.exe_crash))
        self.assertEqual(self.exit_code(run), FAILED)
        self.prefix.wait_idle()
        self.assert_left_alone(staged)
        self.assert_no_window()

    def test_out_of_memory(self):
        """An allocation that fails ends the run at once, with no box: 1603 with
        /S, 0 without a switch, and nothing changed either way."""
        staged = self.stage()
        for arguments, code in ((("/S",), FAILED), ((), 0)):
            with self.subTest(arguments=arguments):
                run = self.start_line(*self.quoted(*arguments, exe=self.config.exe_nomemory))
                self.assertEqual(self.exit_code(run), code)
                self.prefix.wait_idle()
                self.assert_left_alone(staged)
        self.assert_no_window()

    def test_unknown_argument(self):
        """An argument it does not know beside /S: 1639, nothing done. The copy's
        switch with more after it is such an argument, and so is the program's own
        path unquoted with a space in it, of which only the first word is the name."""
        staged = self.stage()
        for arguments in ("/S /D=C:\\Games", "/S /bogus", "/S -S", '/S ""', "/S /S=1",
                          "/SUPPRESSMSGBOXES /S /LOG", "/remove-after-exit 1 2 /S"):
            with self.subTest(arguments=arguments):
                self.assertEqual(self.run_quietly(arguments), UNKNOWN_ARGUMENT)
        program = self.program(PureWindowsPath("C:/Program Files/Tessarine"))
        self.assertEqual(self.exit_code(self.start_line(program, f"{program} /S")),
                         UNKNOWN_ARGUMENT)
        self.prefix.wait_idle()
        self.assert_left_alone(staged)
        self.assert_no_window()

    def test_launcher_in_use_throughout(self):
        staged = self.stage()
        launcher = self.run_launcher(staged)
        started = time.monotonic()
        self.assertEqual(self.run_quietly("/S"), FAILED)
        self.note(f"gave up {time.monotonic() - started:.1f} s after its start")
        self.assert_left_alone(staged)
        self.stop_launcher(launcher)
        self.prefix.wait_idle()
        self.assert_left_alone(staged)
        self.assert_no_window()

    def test_launcher_ends_during_the_retries(self):
        staged = self.stage()
        launcher = self.run_launcher(staged)
        run = self.start_line(*self.quoted("/S"))
        time.sleep(IN_USE_S)
        self.assertIsNone(run.poll(), "the run ended while the launcher ran")
        self.assertEqual(staged.untouched(), [])
        self.stop_launcher(launcher)
        self.assertEqual(self.exit_code(run), REMOVED)
        self.prefix.wait_idle()
        self.assert_removed(staged)
        self.assert_no_window()

    def test_a_held_file_fails_until_a_later_run_removes_it(self):
        """A file in use at the end keeps the record and gives 1603; once it
        is free, the same command line finishes with 0, its log appended to."""
        staged = self.stage()
        held = staged.minecraft / "saves" / "Мир 1" / "level.dat"
        game = self.hold_file(held)
        self.make_log_folder()
        self.assertEqual(self.run_quietly("/S", f'/LOG="{LOG}"'), FAILED)
        first = self.log_lines()
        self.assertIn(f"entry kept: {held}: in use", first)
        self.assertIn(f"record kept for a later run: {staging.RECORD}", first)
        self.assertEqual(first[-1], "exit code 1603")
        self.assertTrue(staged.exists(held), "the held file went")
        self.assertFalse(staged.exists(staged.install_dir))
        self.assertIsNone(staged.key_values(), "the registration is still there")
        self.assertIsNotNone(staged.record_values(), "the record went with a file left")
        self.release_file(game)
        self.assertEqual(self.run_quietly("/S", f'/LOG="{LOG}"'), REMOVED)
        both = self.log_lines()
        self.assertEqual(both[:len(first)], first)
        self.assertEqual(both[len(first):][0], "unattended uninstall")
        self.assertIn(f"record removed: {staging.RECORD}", both[len(first):])
        self.assertEqual(both[-1], "exit code 0")
        self.prefix.wait_idle()
        self.assert_removed(staged)
        self.assert_no_window()

    def test_uninstaller_inside_its_folder(self):
        """The folder goes soon after the exit, through the copy, which the exit
        does not wait for."""
        staged = self.stage()
        self.assertEqual(self.run_quietly("/S", folder=staged.install_dir), REMOVED)
        self.assertIsNone(staged.key_values())
        poll(lambda: not staged.still_there(), AFTER_EXIT_S, interval=0.2,
             what="removal of " + ", ".join(map(str, staged.still_there())))
        self.prefix.wait_idle()
        self.assert_removed(staged)
        self.assert_no_window()


class AfterAnInterruptedRun(UnattendedTest, InterruptedStage):
    def test_finishes_the_clean_up_left(self):
        """A run killed after its first press left the record and no
        registration: /S finishes the clean-up, with 0, and no window."""
        staged = self.stage()
        before = self.everything()
        self.interrupt_after_the_first_press(staged)
        self.watcher.forget()
        self.assertEqual(self.run_quietly("/S"), REMOVED)
        self.assert_nothing_of_the_install_left(staged, before)
        self.assert_no_window()


class WithoutUnattendedSwitch(UnattendedTest):
    def test_window_as_without_arguments(self):
        """Without an unattended switch any argument is ignored: the window, and
        0 after its close label. So for a program's path that holds " /S" on
        the command line, quoted or not (a path no folder can have: the line is
        what the program reads)."""
        staged = self.stage()
        program = self.program()
        named = r"C:\Games /S\TSUninstaller.exe"
        rows = [self.quoted("/bogus"), self.quoted("/SUPPRESSMSGBOXES", "/NORESTART"),
                self.quoted("/S=1", "/remove-after-exit"), (program, f'"{named}"'),
                (program, named)]
        for program, line in rows:
            with self.subTest(line=line):
                self.watcher.forget()
                run = self.start_line(program, line)
                self.session.process = run
                self.wait_window()
                self.wait_screen("welcome")
                self.assertIn(MAIN_CAPTION, [w.name for w in self.watcher.mapped()])
                self.click(*layout.CLOSE_LABEL.centre)
                self.assertEqual(self.exit_code(run, timeout=60), 0)
                self.prefix.wait_idle()
                self.assert_left_alone(staged)
