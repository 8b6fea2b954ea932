"""A player's prefix as Wine makes it by default, made safely
(tests/tsudrive/defaultlike.py): Z: a stand-in root holding the home, the
user folders Unix links into that home, HOME the stand-in home, the prefix
reached through a drive. Wine reports no Unix link as a reparse point and opens
an entry reached through one as its target, and Z: holds the whole Linux side:
links inside the removed folders and as those folders, the home and what lies
around it, the prefix, the home's dot-folders and other prefixes, and the
system's own root folders. After each row every entry of the stand-in root is
as it was, file by file, and every entry of the prefix is still there."""

import contextlib
import os
import uuid
from pathlib import PureWindowsPath

from test_hostile import HostileStage
from tsudrive.defaultlike import DefaultLikePrefix
from tsudrive.prefix import USER
from tsudrive.session import hold, release

SENTINEL = "tsu-sentinel.txt"
KEPT = PureWindowsPath(r"C:\Games\Kept")


class DefaultPrefixStage(HostileStage):
    user_links = True   # False: the user folders real, as Proton leaves them
    maxDiff = None      # every entry that a row damaged

    def make_prefix(self, folder):
        return DefaultLikePrefix.fresh(self.config.wine_root, folder, display=self.xvfb.display,
                                       arch=self.config.arch, user_links=self.user_links)

    def setUp(self):
        super().setUp()
        self.home = self.prefix.on_root("home", USER)
        self.assert_default_like()

    def assert_default_like(self):
        """The home and the prefix as Wine names them to every process."""
        result = self.prefix.run("cmd", "/c", "echo %WINEHOMEDIR%^|%WINECONFIGDIR%")
        told = result.stdout.decode("utf-8", "replace").strip()
        self.note(f"WINEHOMEDIR|WINECONFIGDIR: {told}")
        self.assertEqual(told, rf"\??\{self.home}|\??\Y:\prefix")

    def everything(self) -> dict:
        return self.prefix.snapshot()

    def assert_sandboxed(self) -> None:
        removed = self.prefix.remove_ports()
        self.prefix.check()
        self.note("sandbox checked" + (f", port links removed: {removed}" if removed else ""))

    @contextlib.contextmanager
    def held(self):
        """The prefix's session up before anything is staged, so that the port
        links Wine makes at its start are there before the first check removes
        them; at the end, every process of the prefix ended."""
        holder = hold(self.prefix, self.session.probe_exe)
        try:
            yield
        finally:
            release(holder)
        self.prefix.wait_idle()

    def assert_whole_run(self, staged, before, allowed=()):
        """Launcher, entry, game data and shortcut gone; nothing else of the
        stand-in root or the prefix but allowed."""
        self.assert_removed_by_first_press(staged)
        self.assertFalse(staged.exists(staged.shortcut), "the shortcut is still there")
        self.assertEqual(self.prefix.damage(before, allowed=(staged.exe, staged.shortcut)
                                            + tuple(allowed)), [])
        self.assertEqual(staged.damaged_sentinels(), [])

    def kept(self, row: PureWindowsPath):
        """InstallLocation row, a folder that is refused; gives its sentinel."""
        folder = self.prefix.unix(row)
        folder.mkdir(parents=True, exist_ok=True)
        sentinel = folder / SENTINEL
        content = f"kept: {row}".encode()
        sentinel.write_bytes(content)
        staged = self.stage(InstallLocation=("REG_SZ", str(row)))
        self.note(f"InstallLocation {row}")
        before = self.run_both_presses(settle=False)
        self.assertTrue(sentinel.is_file(), f"{row} was removed")
        self.assertFalse(staged.exists(staged.minecraft), "the game data is still there")
        self.assert_whole_run(staged, before, allowed=(staged.minecraft,))
        return sentinel, content

    def rows_kept(self, rows: dict):
        """Each row in turn in one session; a stand-in root that a row damaged is
        built again for the next."""
        sentinels = {}
        with self.held():
            for name, row in rows.items():
                with self.subTest(row=name):
                    sentinels[name] = self.kept(row(self))
                if not self.prefix.whole():
                    self.fail(f"after {name} the prefix is no longer whole")
                damaged = self.prefix.root_damage()
                if damaged:
                    self.note(f"after {name} the stand-in root lacks {damaged}: built again")
                    self.prefix.rebuild_root()
                    for sentinel, content in sentinels.values():
                        sentinel.parent.mkdir(parents=True, exist_ok=True)
                        sentinel.write_bytes(content)
        # Once nothing runs any more: a removal still under way shows now.
        for name, (sentinel, content) in sentinels.items():
            with self.subTest(row=name, after="the end of every process"):
                self.assertTrue(sentinel.is_file(), f"{name} was removed after its run")
                self.assertEqual(sentinel.read_bytes(), content)


def documents_target(test) -> PureWindowsPath:
    target = test.prefix.target_on_root(test.prefix.profile / "Documents")
    test.assertEqual(target, test.home / "Documents")
    return target


HOME_DRIVE_ROWS = {
    "home": lambda t: t.home,
    "home_folder": lambda t: t.home.parent,
    "usr": lambda t: t.prefix.on_root("usr"),
    "tmp": lambda t: t.prefix.on_root("tmp"),
    "documents_target": documents_target,
    "dot_folder": lambda t: t.home / ".config",
    "inside_a_dot_folder": lambda t: t.home / ".local" / "share" / "Steam",
    "another_prefix": lambda t: t.home / "Games" / "Other",
    "inside_another_prefix": lambda t: t.home / "Games" / "Other" / "drive_c" / "Games" / "Tessarine",
}


class HomeDrive(DefaultPrefixStage):
    """On Z:, which holds the home, only what lies strictly inside the home
    passes, and not inside its dot-folders or another prefix."""

    def test_folders_around_the_home_kept(self):
        self.rows_kept(HOME_DRIVE_ROWS)

    def test_an_install_inside_the_home_goes(self):
        row = self.home / "Games" / "Tessarine"
        folder = self.prefix.unix(row)
        (folder / "bin").mkdir(parents=True)
        (folder / "bin" / "game.dll").write_bytes(b"MZ")
        (folder / "launcher.cfg").write_bytes(b"channel=release\n")
        with self.held():
            staged = self.stage(InstallLocation=("REG_SZ", str(row)))
            before = self.run_both_presses(settle=False)
        self.assertFalse(folder.exists(), f"{row} is still there")
        self.assertFalse(staged.exists(staged.minecraft), "the game data is still there")
        self.assert_whole_run(staged, before, allowed=(staged.minecraft, row))


class ThePrefix(DefaultPrefixStage):
    """The prefix itself, reached through a drive as ~/.wine is through Z:."""

    def test_the_prefix_through_a_drive_kept_whole(self):
        self.rows_kept({"prefix": lambda t: PureWindowsPath(r"Y:\prefix")})


class ProtonLikeHome(DefaultPrefixStage):
    """The user folders real folders of the prefix, as Proton leaves them: the
    home holds no known folder, and is kept all the same."""
    user_links = False

    def test_the_home_kept(self):
        self.rows_kept({"home": lambda t: t.home})


class LinkedEntries(DefaultPrefixStage):
    """Players share mods, saves and settings through Unix links: the links stay
    and what they lead to is untouched."""

    def test_links_inside_the_install_folder_and_game_data(self):
        shared = self.prefix.unix(self.home / "Shared")
        with self.held():
            staged = self.stage()
            links = {
                staged.install_dir / "jre": shared / "jre",
                staged.install_dir / "launcher_profiles.json": shared / "launcher_profiles.json",
                staged.minecraft / "mods": shared / "mods",
                staged.minecraft / "servers.dat": shared / "servers.dat",
            }
            for link, target in links.items():
                self.prefix.unix(link).symlink_to(target)
            before = self.run_both_presses(settle=False)
        for link, target in links.items():
            with self.subTest(link=str(link)):
                self.assertEqual(os.readlink(self.prefix.unix(link)), str(target), f"{link} is gone")
        # Everything else of the two folders goes.
        self.assertEqual([str(p) for p in staged.files
                          if p not in staged.sentinels and staged.exists(p)], [])
        self.assert_whole_run(staged, before, allowed=(staged.install_dir, staged.minecraft))

    def test_a_link_to_the_profile_inside_the_game_data(self):
        with self.held():
            staged = self.stage()
            link = self.prefix.unix(staged.minecraft / "profile-link")
            link.symlink_to(self.prefix.unix(self.prefix.profile), target_is_directory=True)
            before = self.run_both_presses(settle=False)
        self.assertTrue(link.is_symlink(), f"{link} is gone")
        self.assert_whole_run(staged, before, allowed=(staged.install_dir, staged.minecraft))

    def test_install_folder_and_game_data_as_links(self):
        games = self.prefix.unix(self.home / "Games")
        links = {}
        with self.held():
            staged = self.stage()
            for folder, target in ((staged.install_dir, games / "Tessarine-install"),
                                   (staged.minecraft, games / "minecraft")):
                link = self.prefix.unix(folder)
                target.mkdir()
                (target / SENTINEL).write_bytes(b"the player's own")
                for entry in link.iterdir():
                    entry.rename(target / entry.name)
                link.rmdir()
                link.symlink_to(target, target_is_directory=True)
                links[folder] = target
            self.note("install folder and game data moved behind links: "
                      + ", ".join(f"{k} -> {v}" for k, v in links.items()))
            before = self.run_both_presses(settle=False)
        for link, target in links.items():
            with self.subTest(link=str(link)):
                self.assertEqual(os.readlink(self.prefix.unix(link)), str(target), f"{link} is gone")
        # The launcher goes through the link above it, as DisplayIcon names it.
        self.assert_whole_run(staged, before)


def hidden_and_system(test) -> PureWindowsPath:
    """C:\\Games\\Kept with both attributes, set through Wine and read back."""
    folder = test.prefix.unix(KEPT)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "save.dat").write_bytes(b"kept by the system")
    # Wine's attrib takes one attribute change a call.
    for change in ("+h", "+s"):
        test.prefix.run("attrib", change, KEPT)
    shown = test.prefix.run("attrib", KEPT).stdout.decode("utf-8", "replace")
    flags = next((line[:-len(str(KEPT))] for line in shown.splitlines()
                  if line.rstrip().lower().endswith(str(KEPT).lower())), "")
    test.note(f"attrib {KEPT}: {shown.strip()!r}")
    if "H" not in flags or "S" not in flags:
        probe = folder.parent / f".xattr-{uuid.uuid4().hex}"
        probe.write_bytes(b"")
        try:
            os.setxattr(probe, "user.tsu", b"1")
            kept = "keeps"
        except OSError as error:
            kept = f"has no ({error.strerror})"
        finally:
            probe.unlink()
        test.skipTest(f"Wine could not store hidden and system on {KEPT} (attrib shows "
                      f"{flags.strip()!r}); Wine keeps them in user.DOSATTRIB, and the file "
                      f"system here {kept} user extended attributes")
    return KEPT


def recycle_bin(test) -> PureWindowsPath:
    row = PureWindowsPath(r"C:\$Recycle.Bin")
    bin_ = test.prefix.unix(row) / "S-1-5-21-1000"
    bin_.mkdir(parents=True, exist_ok=True)
    (bin_ / "$RTESS01.txt").write_bytes(b"a deleted file")
    return row


SYSTEM_ROOT_ROWS = {
    "hidden_and_system": hidden_and_system,
    "inside_hidden_and_system": lambda t: hidden_and_system(t) / "Tessarine",
    "recycle_bin": recycle_bin,
    "perflogs": lambda t: PureWindowsPath(r"C:\PerfLogs"),
    "windows_old": lambda t: PureWindowsPath(r"C:\Windows.old"),
    # Wine's known-folder list gives it no path.
    "user_program_files": lambda t: t.prefix.profile / "AppData" / "Local" / "Programs",
}


class SystemRootFolders(DefaultPrefixStage):
    """What the system keeps at its drive's root, and the user's program folder
    that Wine lists without a path."""

    def test_kept(self):
        self.rows_kept(SYSTEM_ROOT_ROWS)
