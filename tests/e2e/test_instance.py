"""One window per user: a second start while the window is open ends with 0
and leaves the one window; a name held by another program, or a window that
does not answer, is no reason for a start to stop."""

import os
import select
import signal
import subprocess
import time

from e2ecase import E2ETest, layout, poll
from tsudrive.session import MAIN_CAPTION, PROGRAM_DIR

NAME = "Local\\Tessarine.Uninstaller"
SECOND_START = 60   # seconds for a second start to end


class SecondStart(E2ETest):
    def program(self):
        return PROGRAM_DIR / "TSUninstaller.exe"

    def forms(self) -> list[dict]:
        return [w for w in self.session.windows() if w["class"] == "TSU.Form" and w["visible"]]

    def hold_name(self, caption="-") -> subprocess.Popen:
        holder = subprocess.Popen(["wine", str(self.session.probe_exe), "holdname", NAME, caption],
                                  env=self.prefix.env(), cwd=self.prefix.drive_c,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        ready, _, _ = select.select([holder.stdout], [], [], 90)
        line = holder.stdout.readline() if ready else b""
        self.assertIn(b'"ready":true', line, "the stand-in holds no name")
        self.assertIn(b'"existed":false', line, "the name was held before the stand-in")
        self.note(f"stand-in holds {NAME}" + (f" with a window {caption!r}" if caption != "-"
                                               else ""))
        return holder

    def release(self, holder) -> None:
        holder.stdin.close()
        holder.wait(timeout=30)
        holder.stdout.close()

    def test_second_start_leaves_one_window(self):
        self.start_to_welcome()
        second = self.prefix.start(self.program(), log=self.wine_log)
        self.assertEqual(second.wait(timeout=SECOND_START), 0, "the second start's exit code")
        self.note("second start ended with 0")
        time.sleep(1)   # a window it had opened would show by now
        self.assertEqual(len(self.xvfb.x.named(MAIN_CAPTION)), 1, "X windows of the program")
        self.assertEqual(len(self.forms()), 1, f"windows: {self.forms()}")
        # The first window still works.
        self.wait_screen("welcome", label="welcome-after-second-start")
        self.click(*layout.CLOSE_LABEL.centre)
        self.assert_exit_zero()

    def test_name_held_by_another_program(self):
        """A stand-in holds the name, once alone and once with a window of the
        program's class: each start shows its window as usual."""
        for caption in ("-", "stand-in"):
            with self.subTest(window=caption):
                holder = self.hold_name(caption)
                try:
                    self.start_to_welcome()
                    self.click(*layout.CLOSE_LABEL.centre)
                    self.assert_exit_zero()
                finally:
                    self.release(holder)

    def test_window_that_does_not_answer(self):
        """The first program stopped: its window answers nothing, and the
        second start opens its own after about a second."""
        self.start_to_welcome()
        first = self.session.process
        os.kill(first.pid, signal.SIGSTOP)
        self.note(f"first program (pid {first.pid}) stopped")
        try:
            second = self.prefix.start(self.program(), log=self.wine_log)
            self.processes.append(second)
            shown = poll(lambda: len(self.xvfb.x.named(MAIN_CAPTION)) == 2, 60,
                         what="the second start's window")
            self.assertTrue(shown)
            self.shot("two-windows")
        finally:
            os.kill(first.pid, signal.SIGCONT)
            self.note("first program continued")
        # The second window lies over the first: each close label ends one.
        self.click(*layout.CLOSE_LABEL.centre)
        self.assertEqual(second.wait(timeout=60), 0, "the second start's exit code")
        poll(lambda: len(self.xvfb.x.named(MAIN_CAPTION)) == 1, 30, what="one window left")
        self.click(*layout.CLOSE_LABEL.centre)
        self.assert_exit_zero()
