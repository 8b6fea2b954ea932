"""Interrupted, then run again: an uninstall ended partway, as End task, a
shutdown or a crash ends it (SIGKILL), is finished by running the uninstaller
again. Each row interrupts one run of the real executable, checks that nothing
but the install was touched and that the record of the clean-up still to do
is there, then runs it once more: it opens on the completion screen, and after
«Закрыть» nothing of the install is left, the record included.

The program is killed by the Unix PID of its own wine process, found among
this test's own descendants (the test is their subreaper, so that the copy,
which Wine starts detached, stays among them); never by name."""

import ctypes
import os
import signal
import time

from e2ecase import BrowserLog, poll
from test_hostile import HostileStage
from test_leftovers import SYSTEM_TEMP
from tsudrive import layout, staging

PR_SET_CHILD_SUBREAPER = 36
TREE_FOLDERS = 300        # the large tree that a kill meets partway
TREE_FILES_EACH = 20
KILL_AT = 0.7             # the share of the large tree still there at the kill
REMOVAL_S = 120
COMMUNITY_PAGE = "https://vk.com/tessarine"
TIMER_S = 1.5             # from the first press's end to the completion screen


def own_descendants() -> list[int]:
    """The PIDs of this test's descendants, read from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            pass
    found, frontier = [], [os.getpid()]
    while frontier:
        parent = frontier.pop()
        children = [pid for pid, ppid in parents.items() if ppid == parent]
        found += children
        frontier += children
    return found


def command_line(pid: int) -> str:
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode("utf-8", "replace")
    except OSError:
        return ""


def alive(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            return stat.read().rsplit(b")", 1)[1].split()[0] != b"Z"
    except OSError:
        return False


class InterruptedStage(HostileStage):
    """The stage of an interrupted run and what checks it."""

    def setUp(self):
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            self.skipTest("this system keeps no subreaper: the copy could not be found")
        super().setUp()

    # -- the stage ------------------------------------------------------------

    def stage_large_tree(self, folder) -> int:
        """A tree of small files in folder; gives how many files it holds."""
        root = self.prefix.unix(folder)
        for n in range(TREE_FOLDERS):
            sub = root / "tree" / f"{n // 30:02d}" / f"folder {n:03d}"
            sub.mkdir(parents=True, exist_ok=True)
            for m in range(TREE_FILES_EACH):
                (sub / f"chunk {m:02d}.dat").write_bytes(b"x" * 64)
        self.note(f"staged {TREE_FOLDERS * TREE_FILES_EACH} files in {folder}")
        return TREE_FOLDERS * TREE_FILES_EACH

    def files_in(self, folder) -> int:
        count = 0
        for _, _, names in os.walk(self.prefix.unix(folder)):
            count += len(names)
        return count

    # -- the program's processes ----------------------------------------------

    def program_pid(self, marker: str, timeout=30) -> int:
        """The one descendant of this test whose command line names marker."""
        def found():
            pids = [pid for pid in own_descendants()
                    if marker.lower() in command_line(pid).lower() and alive(pid)]
            return pids if len(pids) == 1 else None
        (pid,) = poll(found, timeout, interval=0.02, what=f"one process of {marker}")
        self.note(f"process {pid}: {command_line(pid)}")
        return pid

    def kill(self, pid: int) -> None:
        os.kill(pid, signal.SIGKILL)
        self.note(f"killed {pid}")
        if self.session.process is not None and self.session.process.pid == pid:
            self.session.process.wait(timeout=30)
        else:
            poll(lambda: not alive(pid), 30, what=f"process {pid} to end")
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass

    def kill_when(self, pid: int, condition, what: str) -> None:
        poll(lambda: condition() or not alive(pid), REMOVAL_S, interval=0.02, what=what)
        self.assertTrue(alive(pid), f"the process ended before {what}")
        self.kill(pid)

    # -- the checks -----------------------------------------------------------

    def assert_only_the_install_touched(self, staged, before, also=()):
        allowed = [staged.exe, staged.install_dir, staged.minecraft, staged.shortcut,
                   SYSTEM_TEMP, *also]
        self.assertEqual(self.removed_since(before, allowed), [], "removed besides the install")
        self.assertEqual(staged.damaged_sentinels(), [])

    def assert_record_kept(self, staged):
        self.assertIsNone(staged.key_values(), "the registration is still there")
        self.assertEqual(staged.record_values(),
                         {"InstallLocation": ("REG_SZ", str(staged.install_dir))},
                         "the record of the clean-up still to do")

    def assert_nothing_of_the_install_left(self, staged, before):
        gone = poll(lambda: not staged.still_there(), REMOVAL_S, interval=0.2,
                    what="removal of " + ", ".join(map(str, staged.still_there())))
        self.assertTrue(gone)
        self.prefix.wait_idle(REMOVAL_S)
        self.assertEqual(staged.still_there(), [])
        self.assertIsNone(staged.key_values(), "the registration")
        self.assertIsNone(staged.record_values(), "the record")
        self.assert_only_the_install_touched(staged, before)

    def run_again(self, staged, before, link=False, **where):
        """The re-run: straight to the completion screen, whose bar finishes;
        with link, its link is clicked first."""
        browser = BrowserLog(self.prefix) if link else None
        self.start(**where)
        self.wait_window()
        self.wait_screen("completion", label="completion-at-start")
        self.assertEqual(self.session.boxes(), [], "a box at the start")
        self.assert_sandboxed()
        if browser:
            self.click(*layout.LINK.centre)
            browser.wait_for(1)
        self.click_bar()
        self.assert_exit_zero()
        self.assert_nothing_of_the_install_left(staged, before)
        if browser:
            (address,) = browser.settled()
            self.assertIn(COMMUNITY_PAGE, address)

    def first_press(self, staged, **where):
        self.start(**where)
        self.wait_window()
        self.wait_screen("welcome")
        self.press_to_completion()
        self.assert_removed_by_first_press(staged)
        self.assert_sandboxed()

    def interrupt_after_the_first_press(self, staged):
        """The first press, and the program killed in the wait after it: the
        launcher and the registration gone, the record written."""
        self.start_to_welcome()
        self.assert_sandboxed()
        pid = self.program_pid("TSUninstaller.exe")
        self.click_bar()
        poll(lambda: not staged.exists(staged.exe), 30, interval=0.01, what="the launcher gone")
        # The working screen is painted once the press has been handled, the
        # record and the registration with it; a busy machine may take a while.
        self.wait_screen("working", timeout=TIMER_S, label="before-the-kill")
        late = time.monotonic() - self.seen
        self.kill(pid)
        self.assertLess(late, TIMER_S, "the kill came after the wait")
        self.prefix.wait_idle()
        self.assert_record_kept(staged)
        for path in (staged.install_dir, staged.minecraft, staged.shortcut):
            self.assertTrue(staged.exists(path), f"{path} went before the second press")


class Interrupted(InterruptedStage):
    # -- the rows -------------------------------------------------------------

    def test_killed_during_the_windowless_removal(self):
        staged = self.stage()
        total = self.stage_large_tree(staged.minecraft)
        before = self.everything()
        self.first_press(staged)
        pid = self.program_pid("TSUninstaller.exe")
        self.click_bar()
        self.kill_when(pid, lambda: self.files_in(staged.minecraft) < KILL_AT * total,
                       "a part of .minecraft gone")
        left = self.files_in(staged.minecraft)
        self.note(f"{left} of {total} files of .minecraft left at the kill")
        self.assertGreater(left, 0, "the kill came after the removal")
        self.prefix.wait_idle()
        self.assert_record_kept(staged)
        self.assert_only_the_install_touched(staged, before)
        self.run_again(staged, before)

    def test_killed_in_the_wait_after_the_first_press(self):
        staged = self.stage()
        before = self.everything()
        self.interrupt_after_the_first_press(staged)
        self.assert_only_the_install_touched(staged, before)
        self.run_again(staged, before, link=True)

    def test_a_held_file_released_after_the_removal(self):
        staged = self.stage()
        held = staged.minecraft / "saves" / "Мир 1" / "level.dat"
        game = self.hold_file(held)
        before = self.everything()
        self.first_press(staged)
        self.click_bar()
        self.assert_exit_zero()
        poll(lambda: not staged.exists(staged.install_dir) and not staged.exists(staged.shortcut),
             REMOVAL_S, interval=0.2, what="the removal of what is free")
        self.assertTrue(staged.exists(held), "the held file went")
        self.assertEqual(self.files_in(staged.minecraft), 1, "more than the held file stayed")
        self.assert_record_kept(staged)
        self.assert_only_the_install_touched(staged, before)

        self.release_file(game)
        self.run_again(staged, before)

    def test_copy_killed_then_restart(self):
        staged = self.stage()
        total = self.stage_large_tree(staged.install_dir)
        temp_before = self.temp_entries()
        before = self.everything()
        self.first_press(staged, folder=staged.install_dir)
        self.click_bar()
        self.assert_exit_zero()
        copy = self.program_pid("TSU-")
        self.kill_when(copy, lambda: self.files_in(staged.install_dir) < KILL_AT * total,
                       "a part of the install folder gone")
        left = self.files_in(staged.install_dir)
        self.note(f"{left} of {total} files of the install folder left at the kill")
        self.prefix.wait_idle()
        # The copy scheduled its own removal before it waited. Read before
        # anything else starts Wine: a new session carries the list out.
        (private,) = self.temp_entries(depth=1) - temp_before
        pending = self.prefix.pending_renames()
        self.note(f"pending at restart: {pending}")
        self.assertEqual(pending, [("\\??\\" + str(SYSTEM_TEMP / private / "TSUninstaller.exe"), ""),
                                   ("\\??\\" + str(SYSTEM_TEMP / private), "")])
        result = self.prefix.run("wineboot", "-r", timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.prefix.wait_idle()
        self.assertFalse(self.prefix.unix(SYSTEM_TEMP / private).exists(),
                         "the private folder outlived the restart")
        uninstaller = staged.install_dir / "TSUninstaller.exe"
        self.assertTrue(staged.exists(uninstaller), "the uninstaller went before the rest")
        self.assertGreater(left, 1, "the kill came after the removal")
        self.assertFalse(staged.exists(staged.minecraft))
        self.assert_record_kept(staged)
        self.assert_only_the_install_touched(staged, before)

        self.run_again(staged, before, folder=staged.install_dir)

    def test_original_killed_while_the_copy_waits(self):
        staged = self.stage()
        total = self.stage_large_tree(staged.minecraft)
        before = self.everything()
        self.first_press(staged, folder=staged.install_dir)
        pid = self.program_pid("TSUninstaller.exe")
        self.click_bar()
        self.kill_when(pid, lambda: self.files_in(staged.minecraft) < KILL_AT * total,
                       "a part of .minecraft gone")
        self.note(f"{self.files_in(staged.minecraft)} of {total} files of .minecraft "
                  "left at the kill")
        # The copy, waiting for the original however it ended, finishes it all.
        self.assert_nothing_of_the_install_left(staged, before)

    def temp_entries(self, depth=None) -> set[str]:
        temp = self.prefix.unix(SYSTEM_TEMP)
        if not temp.exists():
            return set()
        found = temp.iterdir() if depth == 1 else temp.rglob("*")
        return {str(p.relative_to(temp)) for p in found}
