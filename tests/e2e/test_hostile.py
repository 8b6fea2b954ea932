"""A hostile registration: what any program of the same user can write into
the uninstall entry, run through the real executable over a staged install.
Each row names something that is not the launcher's; after the run every
staged file, every sentinel and every file of the prefix that was there is
still there. A refused DisplayIcon behaves like one that names no file (the
message once, then the welcome screen, the entry kept); a refused
InstallLocation, or a shell folder redirected out of the user's profile, is
skipped while the rest of the clean-up goes on.

The folders themselves, those that must stay and some beside them that go,
are the rows of tests/support/dangerous-locations.txt (DangerousLocations);
the rows here are the ways of naming one.

Wine 8 reports no Unix link as a reparse point and makes no junctions, so the
rows with links (a junction above, a directory link, a redirected shell
folder that is a link) run on the host, over the fake file system of
tests/unit; Unix links, which Wine opens as their targets, are rows of
test_default_prefix.py."""

import os
import re
from pathlib import PureWindowsPath

from e2ecase import REPO
from test_flow import FlowTest
from tsudrive.session import PROGRAM_DIR, hold, release

SYSTEM_FILE = PureWindowsPath(r"C:\windows\system32\kernel32.dll")
DRIVERS = PureWindowsPath(r"C:\windows\system32\drivers")
OTHER_PROFILE = PureWindowsPath(r"C:\users\Other")
PROGRAM_DATA = PureWindowsPath(r"C:\ProgramData")
SHELL_FOLDERS = (r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer"
                 r"\User Shell Folders")
DANGEROUS_LOCATIONS = REPO / "tests" / "support" / "dangerous-locations.txt"
OUTCOMES = ("protected", "kept", "removed")
# The rows of the file are shared out among this many tests, each in its own prefix.
LOCATION_SHARDS = 4


def read_locations(values: dict) -> list[tuple[str, str, PureWindowsPath]]:
    """The file's rows as (outcome, as written, path), the placeholders filled
    from values; a row whose placeholder is None there is left out."""
    rows = []
    for line in DANGEROUS_LOCATIONS.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        outcome, _, written = (part.strip() for part in line.partition("|"))
        names = re.findall(r"\{(\w+)\}", written)
        if outcome not in OUTCOMES or not written or any(n not in values for n in names):
            raise ValueError(f"{DANGEROUS_LOCATIONS.name}: cannot read {line!r}")
        if any(values[n] is None for n in names):
            continue
        path = re.sub(r"\{(\w+)\}", lambda m: values[m.group(1)], written)
        rows.append((outcome, written, PureWindowsPath(path)))
    return rows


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


class DangerousLocations(HostileStage):
    """Each row of tests/support/dangerous-locations.txt as InstallLocation,
    with a sentinel in its folder: a protected or a kept one is skipped while
    the launcher, its entry, the game data and the shortcut still go; a
    removed one goes, and nothing beside it. One session for a test's rows."""

    def machine(self) -> dict:
        """The placeholders' values, as the 32-bit program sees them: the
        environment of the 32-bit command processor."""
        wide = self.config.arch == "win64"
        cmd = "C:\\windows\\syswow64\\cmd.exe" if wide else "C:\\windows\\system32\\cmd.exe"
        result = self.prefix.run(cmd, "/d", "/c", "set")
        env = {}
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            name, equals, value = line.partition("=")
            if equals:
                env[name.upper()] = value.strip()

        def only64(value):
            return value if wide else None

        profile = env["USERPROFILE"]
        windows = env["SYSTEMROOT"]
        values = {
            "drive": env["SYSTEMDRIVE"],
            "windows": windows,
            "system": windows + "\\system32",
            "syswow64": only64(windows + "\\syswow64"),
            "programfiles": env["PROGRAMFILES"],
            "commonfiles": env["COMMONPROGRAMFILES"],
            "programfiles64": only64(env.get("PROGRAMW6432")),
            "commonfiles64": only64(env.get("COMMONPROGRAMW6432")),
            "programdata": env["PROGRAMDATA"],
            "users": str(PureWindowsPath(profile).parent),
            "profile": profile,
            "roaming": env["APPDATA"],
            "local": env["LOCALAPPDATA"],
            "temp": env["TEMP"],
            "public": env["PUBLIC"],
        }
        self.note(f"the placeholders, from {cmd}: {values}")
        return values

    def shard(self, index: int):
        self.plant()
        holder = hold(self.prefix, self.session.probe_exe)
        runs = []
        try:
            rows = read_locations(self.machine())[index::LOCATION_SHARDS]
            self.note(f"rows {index} of {LOCATION_SHARDS}: "
                      + ", ".join(f"{o} {w} ({p})" for o, w, p in rows))
            self.assertTrue(rows)
            for number, (outcome, written, row) in enumerate(rows):
                with self.subTest(row=written):
                    runs.append(self.location_row(outcome, written, row, number))
        finally:
            release(holder)
        # Once nothing runs any more: a removal still under way shows now.
        self.prefix.wait_idle()
        removed = [run[2] for run in runs if run[0] == "removed"]
        for outcome, written, row, before, sentinel, content, allowed in runs:
            with self.subTest(row=written, after="the end of every process"):
                self.assertTrue(sentinel.is_file(), f"{sentinel} is gone")
                self.assertEqual(sentinel.read_bytes(), content)
                if outcome == "removed":
                    self.assertFalse(self.prefix.unix(row).exists(), f"{row} is back")
                self.assertEqual(self.removed_since(before, allowed=allowed + removed), [])
        self.assert_planted_intact()

    def location_row(self, outcome: str, written: str, row: PureWindowsPath, number: int):
        folder = self.prefix.unix(row)
        folder.mkdir(parents=True, exist_ok=True)
        # In a removed row's folder the sentinel would go with it: it lies
        # beside, named for its row, as another row's folder may lie there too.
        sentinel = (folder.parent if outcome == "removed" else folder) / f"tsu-sentinel-{number}.txt"
        content = f"{outcome}: {written}".encode()
        sentinel.write_bytes(content)
        (folder / "inside.txt").write_bytes(b"inside")
        staged = self.stage(InstallLocation=("REG_SZ", str(row)))
        self.note(f"{outcome} {written}: InstallLocation {row}")
        # The session is held open for the next row: the exit is the end.
        before = self.run_both_presses(settle=False)
        self.assert_removed_by_first_press(staged)
        for path in (staged.minecraft, staged.shortcut):
            self.assertFalse(staged.exists(path), f"{path} is still there")
        allowed = [staged.exe, staged.minecraft, staged.shortcut]
        if outcome == "removed":
            self.assertFalse(folder.exists(), f"{row} is still there")
            allowed.append(row)
        else:
            self.assertTrue((folder / "inside.txt").is_file(), f"{row} was removed")
            self.assertEqual([p for p in staged.untouched() if not any(
                p.startswith(str(a)) for a in allowed)], [])
        self.assertTrue(sentinel.is_file(), f"{sentinel} is gone")
        self.assertEqual(sentinel.read_bytes(), content)
        self.assertEqual(self.removed_since(before, allowed=allowed), [])
        self.assertEqual(staged.damaged_sentinels(), [])
        self.assert_planted_intact()
        return outcome, written, row, before, sentinel, content, allowed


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
_add(DangerousLocations, "shard", {f"rows_{index}": index for index in range(LOCATION_SHARDS)})
