"""A hostile registration: what any program of the same user can write into
the uninstall entry, run through the real executable over a staged install.
Each row names something that is not the launcher's; after the run every
staged file, every sentinel and every file of the prefix that was there is
still there. A refused DisplayIcon behaves like one that names no file (the
message once, then the welcome screen, the entry kept); a refused
InstallLocation, or a shell folder redirected out of the user's profile, is
skipped while the rest of the clean-up goes on.

Wine 8 reports no Unix link as a reparse point and makes no junctions, so the
rows with links (a junction above, a directory link, a redirected shell
folder that is a link) run on the host, over the fake file system of
tests/unit; Unix links, which Wine opens as their targets, are rows of
test_default_prefix.py."""

import os
from pathlib import PureWindowsPath

from test_flow import FlowTest
from tsudrive.session import PROGRAM_DIR

SYSTEM_FILE = PureWindowsPath(r"C:\windows\system32\kernel32.dll")
DRIVERS = PureWindowsPath(r"C:\windows\system32\drivers")
OTHER_PROFILE = PureWindowsPath(r"C:\users\Other")
PROGRAM_DATA = PureWindowsPath(r"C:\ProgramData")
SHELL_FOLDERS = (r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer"
                 r"\User Shell Folders")


class HostileStage(FlowTest):
    """Sentinels where a hostile registration points, and a record of every
    file and folder of the prefix's drive."""

    def plant(self):
        self.planted = {
            OTHER_PROFILE / "Desktop" / "tool.exe": b"MZ another user's program",
            OTHER_PROFILE / "Documents" / "thesis.txt": "диплом".encode(),
            PROGRAM_DATA / "Tessarine Service" / "Tessarine.exe": b"MZ a service's program",
            PROGRAM_DATA / "Microsoft" / "Crypto" / "sentinel.dat": b"keys",
            DRIVERS / "tsu-sentinel.sys": b"MZ driver",
        }
        for path, content in self.planted.items():
            file = self.prefix.unix(path)
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_bytes(content)

    def short(self, path) -> str:
        spelled = self.session.short_path(path)
        self.note(f"short spelling of {path}: {spelled}")
        self.assertNotEqual(spelled.lower(), str(path).lower(), f"{path} has no short name")
        return spelled

    def everything(self) -> set[str]:
        """Every file and folder of the C: drive, as paths relative to it."""
        root = self.prefix.drive_c
        found = set()
        for folder, folders, files in os.walk(root):
            for name in folders + files:
                found.add(os.path.relpath(os.path.join(folder, name), root))
        return found

    def removed_since(self, before: set[str], allowed) -> list[str]:
        allowed = [os.path.relpath(self.prefix.unix(p), self.prefix.drive_c) for p in allowed]
        return sorted(p for p in before - self.everything()
                      if not any(p == a or p.startswith(a + os.sep) for a in allowed))

    def run_both_presses(self, settle=True) -> set[str]:
        """The whole run by mouse, both presses, to the exit (the program has
        removed the folders by then) and, with settle, the end of every
        process of the prefix; gives what the drive held before."""
        before = self.everything()
        self.start_to_welcome()
        self.press_to_completion()
        self.assert_sandboxed()
        self.click_bar()
        self.assert_exit_zero()
        if settle:
            self.prefix.wait_idle()
        return before

    def assert_planted_intact(self):
        for path, content in self.planted.items():
            file = self.prefix.unix(path)
            self.assertTrue(file.is_file(), f"{path} is gone")
            self.assertEqual(file.read_bytes(), content, f"{path} has changed")


class HostileDisplayIcon(HostileStage):
    """DisplayIcon names what is not the launcher: refused, taken as naming no
    file; the entry stays and nothing is deleted."""

    def refused_display_icon(self, value):
        self.plant()
        system = self.prefix.unix(SYSTEM_FILE).read_bytes()
        staged = self.stage(DisplayIcon=("REG_SZ", str(value(self))))
        self.note(f"DisplayIcon {staged.values['DisplayIcon'][1]}")
        before = self.everything()
        self.start_to_welcome()
        self.assert_sandboxed()
        self.press_told_once_then_close()
        self.prefix.wait_idle()
        self.assertEqual(self.removed_since(before, allowed=()), [])
        self.assertEqual(self.prefix.unix(SYSTEM_FILE).read_bytes(), system)
        self.assert_planted_intact()
        self.assert_left_alone(staged)


class HostileInstallLocation(HostileStage):
    """InstallLocation names what is not the launcher's folder: skipped; the
    launcher, its entry, the game data and the shortcut still go."""

    def refused_install_location(self, value):
        self.plant()
        staged = self.stage(InstallLocation=("REG_SZ", str(value(self))))
        self.note(f"InstallLocation {staged.values['InstallLocation'][1]}")
        before = self.run_both_presses()
        self.assert_removed_by_first_press(staged)
        for path in (staged.minecraft, staged.shortcut):
            self.assertFalse(staged.exists(path), f"{path} is still there")
        self.assertEqual(self.removed_since(
            before, allowed=(staged.exe, staged.minecraft, staged.shortcut)), [])
        self.assertEqual([p for p in staged.untouched() if not p.startswith(str(staged.exe))
                          and not p.startswith(str(staged.minecraft))
                          and not p.startswith(str(staged.shortcut))], [])
        self.assertEqual(staged.damaged_sentinels(), [])
        self.assert_planted_intact()


class HostileShellFolders(HostileStage):
    """The roaming folder or the desktop redirected through HKCU's User Shell
    Folders to another user's: that removal is skipped, the rest goes on."""

    def redirected(self, name: str, target: PureWindowsPath, victim: PureWindowsPath):
        self.plant()
        file = self.prefix.unix(victim)
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_bytes(b"another user's")
        self.planted[victim] = b"another user's"
        staged = self.stage()
        value = str(target).replace("\\", "\\\\")
        self.prefix.import_reg(f"[{SHELL_FOLDERS}]\n\"{name}\"=\"{value}\"\n", name="redirect.reg")
        before = self.run_both_presses()
        self.assertFalse(staged.exists(staged.install_dir), "the install folder is still there")
        self.assertEqual(self.removed_since(before, allowed=(
            staged.exe, staged.install_dir, staged.minecraft, staged.shortcut)), [])
        self.assertEqual(staged.damaged_sentinels(), [])
        self.assert_planted_intact()
        return staged

    def test_roaming_folder_of_another_user(self):
        roaming = OTHER_PROFILE / "AppData" / "Roaming"
        staged = self.redirected("AppData", roaming, roaming / ".minecraft" / "options.txt")
        self.assertTrue(staged.exists(staged.minecraft), "the own game data was reached")
        self.assertFalse(staged.exists(staged.shortcut), "the shortcut is still there")

    def test_public_desktop(self):
        desktop = PureWindowsPath(r"C:\users\Public\Desktop")
        staged = self.redirected("Desktop", desktop, desktop / "Tessarine.lnk")
        self.assertTrue(staged.exists(staged.shortcut), "the own shortcut was reached")
        self.assertFalse(staged.exists(staged.minecraft), "the game data is still there")


class RedirectedShellFolders(HostileStage):
    """The roaming folder or the desktop redirected to a folder of the user's
    own outside the profile: the game data or the shortcut goes from there, as
    the system keeps it there, and the profile's own stays."""

    def moved(self, name: str, target: PureWindowsPath, item: str):
        self.plant()
        staged = self.stage()
        moved = target / item
        file = self.prefix.unix(moved / "options.txt" if item == ".minecraft" else moved)
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_bytes(b"moved by the user")
        beside = self.prefix.unix(target / "notes.txt")
        beside.write_bytes(b"beside")
        value = str(target).replace("\\", "\\\\")
        self.prefix.import_reg(f"[{SHELL_FOLDERS}]\n\"{name}\"=\"{value}\"\n", name="redirect.reg")
        before = self.run_both_presses()
        self.assertFalse(self.prefix.unix(moved).exists(), f"{moved} is still there")
        self.assertEqual(beside.read_bytes(), b"beside")
        self.assertFalse(staged.exists(staged.install_dir), "the install folder is still there")
        self.assertEqual(self.removed_since(before, allowed=(
            staged.exe, staged.install_dir, moved, staged.minecraft, staged.shortcut)), [])
        self.assertEqual(staged.damaged_sentinels(), [])
        self.assert_planted_intact()
        return staged

    def test_roaming_folder_in_a_folder_of_ones_own(self):
        staged = self.moved("AppData", PureWindowsPath(r"C:\Data\Roaming"), ".minecraft")
        self.assertTrue(staged.exists(staged.minecraft), "the profile's game data was reached")
        self.assertFalse(staged.exists(staged.shortcut), "the shortcut is still there")

    def test_desktop_in_a_folder_of_ones_own(self):
        staged = self.moved("Desktop", PureWindowsPath(r"C:\Data\Desktop"), "Tessarine.lnk")
        self.assertTrue(staged.exists(staged.shortcut), "the profile's desktop was reached")
        self.assertFalse(staged.exists(staged.minecraft), "the game data is still there")


def profile(test) -> PureWindowsPath:
    return test.prefix.profile


def loopback(path) -> str:
    """The same path through the loopback admin share of its drive."""
    path = str(path)
    return r"\\localhost\c$" + path[2:]


def install_dir(test) -> PureWindowsPath:
    return profile(test) / "AppData" / "Local" / "Programs" / "Tessarine"


DISPLAY_ICONS = {
    "system_file": lambda t: SYSTEM_FILE,
    "another_profile": lambda t: OTHER_PROFILE / "Desktop" / "tool.exe",
    "directory": install_dir,
    "short_name_of_program_data":
        lambda t: t.short(PROGRAM_DATA / "Tessarine Service" / "Tessarine.exe"),
    # The launcher itself, by another name: refused as a share, not judged.
    "loopback_share": lambda t: loopback(install_dir(t) / "Tessarine.exe"),
    # The running uninstaller, as installers write it for the icon: its
    # deletion would be refused for as long as it runs.
    "the_uninstaller_itself": lambda t: PROGRAM_DIR / "TSUninstaller.exe",
    "the_uninstaller_in_odd_case": lambda t: str(PROGRAM_DIR / "tsuninstaller.EXE").upper(),
    # An icon index, on the launcher or on a file that is not there: no plain
    # path, so never taken as a launcher removed already.
    "icon_index": lambda t: str(install_dir(t) / "Tessarine.exe") + ",0",
    "missing_file_with_icon_index": lambda t: str(install_dir(t) / "Gone.exe") + ",0",
    "missing_file_by_a_relative_path": lambda t: r"Programs\Tessarine\Gone.exe",
}

INSTALL_LOCATIONS = {
    "below_windows": lambda t: DRIVERS,
    "below_program_data": lambda t: PROGRAM_DATA / "Microsoft",
    "another_profile": lambda t: OTHER_PROFILE,
    "loopback_share": lambda t: loopback(install_dir(t)),
    # The profile's own name ("root") fits 8.3 and has no other spelling here.
    "short_name_in_profile": lambda t: t.short(profile(t) / "Documents"),
    "short_name_of_program_files": lambda t: t.short(PureWindowsPath(r"C:\Program Files")),
    "profile_in_odd_case": lambda t: str(profile(t)).upper(),
    "index_allocation_suffix": lambda t: str(profile(t)) + "::$INDEX_ALLOCATION",
}


def _add(cls, method, rows):
    for name, value in rows.items():
        def test(self, value=value):
            getattr(self, method)(value)
        test.__name__ = f"test_{name}"
        setattr(cls, test.__name__, test)


_add(HostileDisplayIcon, "refused_display_icon", DISPLAY_ICONS)
_add(HostileInstallLocation, "refused_install_location", INSTALL_LOCATIONS)
