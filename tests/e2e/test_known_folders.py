"""The folders the system and the user keep, as the prefix's own known-folder
manager lists them: each one, and its parent where that is a plain folder,
registered as InstallLocation with a sentinel in it, is skipped while the
launcher, its entry, the game data and the shortcut still go. The probe asks
the manager itself, so the rows are the prefix's list, not the program's. In a
64-bit prefix the 64-bit Program Files and Common Files come from the 64-bit
registry view, which a 32-bit process does not see as known folders.

Wine gives no path to several folders that Windows has (among them
AppData\\Local\\Programs): the host tests (tests/unit) run a Windows 10/11
list of a hundred folders over the fake file system."""

from pathlib import PureWindowsPath

from test_hostile import HostileStage
from tsudrive.session import hold, release

# The rows are shared out among this many tests, each in its own prefix.
SHARDS = 6
CURRENT_VERSION = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion"
SENTINEL = "tsu-sentinel.txt"


class KnownFolderStage(HostileStage):
    def known_folders(self) -> list[PureWindowsPath]:
        """Every known folder with a path but the virtual ones, as the manager
        gives them; the 64-bit Program Files folders in a 64-bit prefix."""
        answers = self.session.probe("knownfolders")
        self.assertGreater(len(answers), 50, "the manager's list is short")
        folders = [a["path"] for a in answers if a["category"] != "virtual" and a["path"]]
        if self.config.arch == "win64":
            for name in ("ProgramFilesDir", "CommonFilesDir"):
                folders.append(self.sixty_four_bit(name))
        return [PureWindowsPath(folder) for folder in folders]

    def sixty_four_bit(self, name: str) -> str:
        result = self.prefix.run("reg", "query", CURRENT_VERSION, "/v", name, "/reg:64")
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[0] == name and parts[1] == "REG_SZ":
                return parts[2].strip()
        self.fail(f"no 64-bit {name}: {result.stdout!r}")

    def plain_folder(self, path: PureWindowsPath) -> bool:
        folder = self.prefix.unix(path)
        return len(path.parts) > 1 and folder.is_dir() and not folder.is_symlink()

    def rows(self) -> list[PureWindowsPath]:
        """The known folders and their parents that are plain folders, once
        each, ignoring case."""
        folders = self.known_folders()
        rows = {str(f).lower(): f for f in folders}
        for folder in folders:
            parent = folder.parent
            if str(parent).lower() not in rows and self.plain_folder(parent):
                rows[str(parent).lower()] = parent
        return [rows[key] for key in sorted(rows)]


class KnownFolders(KnownFolderStage):
    def shard(self, index: int):
        rows = self.rows()[index::SHARDS]
        self.note(f"rows {index} of {SHARDS}: " + ", ".join(map(str, rows)))
        self.assertTrue(rows)
        sentinels = {}
        # One session for every row: the prefix stays warm between the runs.
        holder = hold(self.prefix, self.session.probe_exe)
        try:
            for row in rows:
                with self.subTest(row=str(row)):
                    sentinels[row] = self.skipped(row)
        finally:
            release(holder)
        # Once nothing runs any more: a removal still under way shows now.
        self.prefix.wait_idle()
        for row, (sentinel, content) in sentinels.items():
            self.assertTrue(sentinel.is_file(), f"{row} was removed after its run")
            self.assertEqual(sentinel.read_bytes(), content)

    def skipped(self, row: PureWindowsPath):
        folder = self.prefix.unix(row)
        folder.mkdir(parents=True, exist_ok=True)
        sentinel = folder / SENTINEL
        content = f"kept: {row}".encode()
        sentinel.write_bytes(content)
        staged = self.stage(InstallLocation=("REG_SZ", str(row)))
        # The session is held open for the next row: the exit is the end.
        before = self.run_both_presses(settle=False)
        self.assert_removed_by_first_press(staged)
        self.assertTrue(sentinel.is_file(), f"{row} was removed")
        self.assertEqual(sentinel.read_bytes(), content)
        self.assertFalse(staged.exists(staged.shortcut), "the shortcut is still there")
        self.assertEqual(self.removed_since(
            before, allowed=(staged.exe, staged.minecraft, staged.shortcut)), [])
        self.assertEqual(staged.damaged_sentinels(), [])
        return sentinel, content


class InsideKnownFolders(KnownFolderStage):
    """Inside a known folder a folder of one's own passes as before."""

    def test_a_folder_inside_one_goes(self):
        by_name = {a["name"]: PureWindowsPath(a["path"]) for a in self.session.probe("knownfolders")
                   if a["path"] and a["category"] != "virtual"}
        parents = [by_name["Downloads"], by_name["SavedGames"], by_name["ProgramFiles"]]
        if self.config.arch == "win64":
            parents.append(PureWindowsPath(self.sixty_four_bit("ProgramFilesDir")))
        for parent in parents:
            with self.subTest(parent=str(parent)):
                row = parent / "Tessarine"
                self.prefix.unix(row / "bin").mkdir(parents=True, exist_ok=True)
                (self.prefix.unix(row / "bin") / "game.dll").write_bytes(b"MZ")
                beside = self.prefix.unix(parent) / SENTINEL
                beside.write_bytes(b"beside")
                staged = self.stage(InstallLocation=("REG_SZ", str(row)))
                before = self.run_both_presses()
                self.assertFalse(self.prefix.unix(row).exists(), f"{row} is still there")
                self.assertEqual(beside.read_bytes(), b"beside")
                self.assertEqual(self.removed_since(
                    before, allowed=(staged.exe, staged.minecraft, staged.shortcut, row)), [])
                self.assertEqual(staged.damaged_sentinels(), [])


def _add_shards():
    for index in range(SHARDS):
        def test(self, index=index):
            self.shard(index)
        test.__name__ = f"test_skipped_{index}"
        setattr(KnownFolders, test.__name__, test)


_add_shards()
