"""What Wine makes of paths on the Linux side, in a default-like prefix
(tests/tsudrive/defaultlike.py) with the drives game managers map and a home
that is a link, and the paths Wine handles worst. Wine names a folder on the
deepest drive that reaches it, names the home to the program by the drive
that maps it, opens a Unix link as its target and deletes by name. The rows:

- D: maps the home itself, so that Wine names the home D:\\ (WINEHOMEDIR
  \\??\\D:\\): the home's dot-folders through D: (.ssh, .local\\share\\Steam)
  are kept, and so is a key in .ssh named as the launcher through Z:;
- D: maps ~/.local/share/Steam and E: ~/Games: Steam's folders through D: and
  through Z: and a dot-folder through E: are kept, an install on E: goes;
- the home is a Unix link to the folder where it really lies, HOME the link's
  path, and D: maps the folder above: the home's dot-folder and the folder of
  homes through D: are kept;
- a prefix (drive_c, system.reg, saves) inside the install folder, and
  Proton's prefix in a Steam library's compatdata folder: the prefix stays
  whole, the rest may go;
- trees 24 and 48 levels deep (about 670 and 1,300 characters of path) in the
  install folder and in .minecraft: removed whole;
- InstallLocation, DisplayIcon and the record's InstallLocation of 300, 1,100
  and 5,000 characters, with a component of 256, and a short path whose long
  form is over 1,024 characters, each naming nothing that exists: no crash,
  0, nothing removed but what the run is for, and the next /S finds nothing
  left (1605);
- a folder being removed, swapped again and again (renameat2 exchange) with a
  Unix link to a folder of the home holding files of the same names: none of
  those is lost, over TSU_SWAP_ROUNDS rounds (15 by default); the rounds with
  losses and the files lost are counted and printed;
- a read-only file of the install folder with a second name (a hard link) in
  the home: that name keeps its content and stays read-only.

The first three groups run both presses by mouse, the rest /S. After each row
every entry of the stand-in root is as it was, file by file, and every entry
of the prefix is still there, but what the row removes."""

import ctypes
import os
import stat
import statistics
import subprocess
import threading
import time
from pathlib import Path, PureWindowsPath

from test_default_prefix import DefaultPrefixStage
from test_unattended import FAILED, NOT_REGISTERED, REMOVED, UnattendedTest
from tsudrive import staging
from tsudrive.defaultlike import DefaultLikePrefix


class WineSideStage(DefaultPrefixStage, UnattendedTest):
    """A default-like prefix with the drives and the home a class declares."""
    drives: dict = {}    # more drives: letter -> folder of the stand-in root
    home_at = None       # where a home that is a link really lies
    home_told = None     # WINEHOMEDIR, when it is not the home on Z:

    def make_prefix(self, folder):
        return DefaultLikePrefix.fresh(self.config.wine_root, folder, display=self.xvfb.display,
                                       arch=self.config.arch, user_links=self.user_links,
                                       drives=self.drives, home_at=self.home_at)

    def assert_default_like(self):
        result = self.prefix.run("cmd", "/c", "echo %WINEHOMEDIR%^|%WINECONFIGDIR%")
        told = result.stdout.decode("utf-8", "replace").strip()
        self.note(f"drives {self.drives or 'of the layout'}, home at "
                  f"{self.home_at or 'home/<user>'}: WINEHOMEDIR|WINECONFIGDIR: {told}")
        self.assertEqual(told, (self.home_told or rf"\??\{self.home}") + r"|\??\Y:\prefix")

    def clear(self, staged: staging.Installation) -> None:
        """Removes what a row left of the install, the registration and the
        record, and builds the stand-in root again when the row damaged it."""
        self.prefix.check()
        for path in (staged.install_dir, staged.minecraft, staged.shortcut):
            subprocess.run(["rm", "-rf", "--one-file-system", "--", str(self.prefix.unix(path))],
                           check=True)
        for key in (staging.KEY, staging.RECORD):
            self.prefix.run("reg", "delete", key, "/f")
        damaged = self.prefix.root_damage()
        if damaged:
            self.note(f"the stand-in root lacks {damaged}: built again")
            self.prefix.rebuild_root()

    def files_in(self, path) -> int:
        return sum(len(files) for _, _, files in os.walk(self.prefix.unix(path)))

    def attributes(self, path) -> str:
        """The attribute letters that Wine's attrib shows for a file."""
        shown = self.prefix.run("attrib", path).stdout.decode("utf-8", "replace")
        spelled = str(path).lower()
        return next((line[:line.lower().rfind(spelled)].strip() for line in shown.splitlines()
                     if spelled in line.lower()), f"(not shown: {shown.strip()!r})")


# -- drives of game managers, a home behind a link ------------------------------

class HomeOnItsOwnDrive(WineSideStage):
    """D: maps the home: Wine names the home D:\\ and every folder of it on D:."""
    drives = {"d:": "home/{user}"}
    home_told = "\\??\\D:\\"

    def test_dot_folders_through_the_drive_kept(self):
        self.rows_kept({
            "ssh": lambda t: PureWindowsPath(r"D:\.ssh"),
            "steam": lambda t: PureWindowsPath(r"D:\.local\share\Steam"),
        })

    def test_a_key_named_as_the_launcher_kept(self):
        """DisplayIcon a key in ~/.ssh through Z:, which Wine names on D:: refused,
        the message once, the registration kept."""
        key = self.home / ".ssh" / "id_ed25519"
        file = self.prefix.unix(key)
        file.parent.mkdir(parents=True)
        content = b"-----BEGIN OPENSSH PRIVATE KEY-----\nthe player's key\n"
        file.write_bytes(content)
        file.chmod(0o600)
        with self.held():
            staged = self.stage(DisplayIcon=("REG_SZ", str(key)))
            self.note(f"DisplayIcon {key}")
            before = self.everything()
            self.start_to_welcome()
            self.assert_sandboxed()
            try:
                self.press_told_once_then_close()
            except (AssertionError, RuntimeError, TimeoutError) as error:
                self.fail(f"{error}; {key} " + ("is still there" if file.exists() else
                                                 "was deleted"))
        self.assertEqual(file.read_bytes(), content)
        self.assertEqual(self.prefix.damage(before), [])
        self.assert_left_alone(staged)


class GameManagerDrives(WineSideStage):
    """D: at ~/.local/share/Steam and E: at ~/Games, where Wine names what lies
    below on D: and E:, whichever drive the path was given on."""
    drives = {"d:": "home/{user}/.local/share/Steam", "e:": "home/{user}/Games"}

    def test_dot_folders_through_the_drives_kept(self):
        self.rows_kept({
            "steam_config_on_d": lambda t: PureWindowsPath(r"D:\config"),
            "steam_userdata_on_z": lambda t: t.home / ".local" / "share" / "Steam" / "userdata",
            "dot_folder_on_e": lambda t: PureWindowsPath(r"E:\.cache"),
        })

    def test_an_install_on_the_games_drive_goes(self):
        row = PureWindowsPath(r"E:\Tessarine")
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


class HomeBehindALink(WineSideStage):
    """home/<user> a Unix link to data/home/<user>, HOME the link's path, D:
    mapping data: through D: the home is reached where it really lies."""
    home_at = "data/home/{user}"
    drives = {"d:": "data"}

    def test_the_home_where_it_lies_kept(self):
        self.rows_kept({
            "dot_folder_of_the_home": lambda t: PureWindowsPath(r"D:\home", t.home.name, ".ssh"),
            "folder_of_homes": lambda t: PureWindowsPath(r"D:\home"),
        })


# -- prefixes inside a removed folder -------------------------------------------

# A prefix as Wine and Proton leave one: its registry, its drive, saves.
PREFIX_FILES = {
    "system.reg": b"WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n",
    "user.reg": b"WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n",
    "userdef.reg": b"WINE REGISTRY Version 2\n",
    "drive_c/windows/system32/kernel32.dll": b"MZ the prefix's own",
    "drive_c/users/steamuser/AppData/Roaming/.minecraft/saves/World/level.dat": bytes(64),
    "drive_c/users/steamuser/Saved Games/Game/save 1.sav": "сохранение".encode(),
}
PREFIX_LINKS = {"dosdevices/c:": "../drive_c"}


class PrefixesInside(WineSideStage):
    """A prefix inside the install folder stays whole, however deep."""

    def prefix_inside(self, row: PureWindowsPath, beside: dict):
        holder = self.prefix.unix(row)
        pfx = row / "pfx"
        files = {pfx / name: content for name, content in PREFIX_FILES.items()}
        files.update({row / name: content for name, content in beside.items()})
        for path, content in files.items():
            file = self.prefix.unix(path)
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_bytes(content)
        for name, target in PREFIX_LINKS.items():
            link = self.prefix.unix(pfx) / name   # "c:" would read as a drive
            link.parent.mkdir(parents=True, exist_ok=True)
            link.symlink_to(target, target_is_directory=True)
        with self.held():
            staged = self.stage(InstallLocation=("REG_SZ", str(row)))
            self.note(f"InstallLocation {row}, holding a prefix in {pfx}")
            before = self.everything()
            code = self.run_quietly("/S")
        entries = sorted(p.name for p in holder.iterdir()) if holder.exists() else None
        self.note(f"after the run {row} holds {entries}; record {staged.record_values()}")
        outcome = {
            "exit": code,
            # Every entry of the prefix there, and its files as they were.
            "damage": self.prefix.damage(before, allowed=(staged.exe, staged.minecraft,
                                                          staged.shortcut, row), kept=(pfx,)),
            "prefix files changed": sorted(
                str(path) for path, content in files.items() if path.is_relative_to(pfx)
                and self.prefix.unix(path).is_file()
                and self.prefix.unix(path).read_bytes() != content),
            "left": [str(p) for p in (staged.exe, staged.minecraft, staged.shortcut)
                     if staged.exists(p)],
            "registration": staged.key_values() is not None,
        }
        self.assertEqual(outcome, {"exit": REMOVED, "damage": [], "prefix files changed": [],
                                   "left": [], "registration": False})
        self.assertEqual(staged.damaged_sentinels(), [])

    def test_a_prefix_in_the_install_folder(self):
        self.prefix_inside(PureWindowsPath(r"C:\Games\Holder"), {
            "launcher.cfg": b"channel=release\n",
            "bin/game.dll": b"MZ the game",
        })

    def test_a_steam_library_s_compatdata(self):
        self.prefix_inside(self.home / "Games" / "SteamLibrary" / "steamapps" / "compatdata"
                           / "999", {
            "version": b"8.0-5\n",
            "config_info": b"8.0-5\n/usr/share/fonts/\n",
            "tracked_files": b"pfx/drive_c/windows/system32/kernel32.dll\n",
            "pfx.lock": b"",
        })


# -- deep trees ---------------------------------------------------------------

LEVEL = 25   # characters of a level's name: 24 levels below the install folder make ~670


class DeepTrees(WineSideStage):
    """Trees whose paths pass MAX_PATH, and 1,024 characters, in both folders."""

    def deep_tree(self, top: PureWindowsPath, depth: int) -> PureWindowsPath:
        path = top
        for level in range(depth):
            path = path / f"level {level:02d} {'x' * LEVEL}"[:LEVEL]
            folder = self.prefix.unix(path)
            folder.mkdir(parents=True)
            (folder / "data.bin").write_bytes(bytes([level]) * 64)
        return path

    def test_removed_whole(self):
        with self.held():
            for depth in (24, 48):
                with self.subTest(depth=depth):
                    staged = self.stage()
                    tops = [staged.install_dir / "deep", staged.minecraft / "deep"]
                    for top in tops:
                        deepest = self.deep_tree(top, depth)
                        self.note(f"a tree of {depth} levels in {top}: {len(str(deepest))} "
                                  f"characters of path")
                    before = self.everything()
                    code = self.run_quietly("/S")
                    outcome = {
                        "exit": code,
                        "files left": {str(top): self.files_in(top) for top in tops
                                       if staged.exists(top)},
                        "left": [str(p) for p in staged.still_there()],
                        "record": staged.record_values() is not None,
                        "damage": self.prefix.damage(before, allowed=(
                            staged.exe, staged.install_dir, staged.minecraft, staged.shortcut)),
                    }
                    self.clear(staged)
                    self.assertEqual(outcome, {"exit": REMOVED, "files left": {}, "left": [],
                                               "record": False, "damage": []})


# -- long values ----------------------------------------------------------------

GAMES = PureWindowsPath(r"C:\Games")   # the first folder of every long value, which exists
LONG_FOLDERS = [f"Long folder {n} {'y' * 180}"[:180] for n in range(6)]


def long_value(length: int, last: str) -> str:
    """C:\\Games\\<folders of up to 100 characters>\\last, length characters in all."""
    head, end = str(GAMES), "\\" + last
    fill = length - len(head) - len(end)
    count = -(-fill // 101)
    names = fill - count
    sizes = [names // count + (1 if n < names % count else 0) for n in range(count)]
    value = head + "".join("\\" + f"part{n:02d}{'x' * size}"[:size]
                           for n, size in enumerate(sizes)) + end
    assert len(value) == length, (length, len(value))
    return value


LONG_VALUES = {
    "300_characters": lambda t, last: long_value(300, last),
    "1100_characters": lambda t, last: long_value(1100, last),
    "5000_characters": lambda t, last: long_value(5000, last),
    "a_component_of_256": lambda t, last: str(GAMES / ("c" * 256) / last),
    "short_form_of_1100": lambda t, last: t.short_form_of_long_folders() + "\\" + last,
}


class LongValues(WineSideStage):
    """Each value names nothing that exists below C:\\Games (which does)."""

    def setUp(self):
        super().setUp()
        games = self.prefix.unix(GAMES)
        games.mkdir(parents=True, exist_ok=True)
        (games / "notes.txt").write_bytes(b"the player's own")
        self.short_form = None

    def short_form_of_long_folders(self) -> str:
        """C:\\Games\\Long and six folders of 180 characters below, made once; the
        short form of the deepest, spelled one folder at a time by Wine."""
        if self.short_form is None:
            long_form = GAMES / "Long" / PureWindowsPath(*LONG_FOLDERS)
            folder = self.prefix.unix(long_form)
            folder.mkdir(parents=True)
            (folder / "kept.txt").write_bytes(b"a file of a long folder")
            short = str(GAMES / "Long")
            for name in LONG_FOLDERS:
                short = self.session.short_path(short + "\\" + name)
            self.assertGreater(len(str(long_form)), 1024)
            self.assertLess(len(short), 100, short)
            self.note(f"{short} ({len(short)} characters) is the short form of "
                      f"{len(str(long_form))} characters")
            self.short_form = short
        return self.short_form

    def long_rows(self, stage_row, gone):
        """Each long value in turn: stage_row(value) stages it and gives the
        staged install; gone(staged) what the run must remove."""
        with self.held():
            for name, value in LONG_VALUES.items():
                with self.subTest(row=name):
                    staged, text = stage_row(value)
                    self.note(f"{name}: {len(text)} characters")
                    before = self.everything()
                    code = self.run_quietly("/S")
                    removed = gone(staged)
                    outcome = {
                        "exit": code,
                        "left": [str(p) for p in removed if staged.exists(p)],
                        "registration": staged.key_values() is not None,
                        "record": staged.record_values() is not None,
                        "damage": self.prefix.damage(before, allowed=(
                            staged.exe, staged.minecraft, staged.shortcut, *removed)),
                    }
                    outcome["next /S"] = self.run_quietly("/S")
                    self.clear(staged)
                    self.assertEqual(outcome, {"exit": REMOVED, "left": [], "registration": False,
                                               "record": False, "damage": [],
                                               "next /S": NOT_REGISTERED})

    def registered(self, name, value):
        staged = self.stage(**{name: ("REG_SZ", value)})
        self.assertEqual(staged.key_values()[name], ("REG_SZ", value), f"{name} as stored")
        return staged

    def test_install_location(self):
        def stage_row(value):
            text = value(self, "Tessarine")
            return self.registered("InstallLocation", text), text
        self.long_rows(stage_row, lambda s: [s.exe, s.minecraft, s.shortcut])

    def test_display_icon(self):
        def stage_row(value):
            text = value(self, "Tessarine.exe")
            return self.registered("DisplayIcon", text), text
        self.long_rows(stage_row, lambda s: [s.install_dir, s.minecraft, s.shortcut])

    def test_record(self):
        """The record of an interrupted run, the launcher and the registration gone."""
        def stage_row(value):
            text = value(self, "Tessarine")
            staged = self.stage()
            self.prefix.unix(staged.exe).unlink()
            self.prefix.run("reg", "delete", staging.KEY, "/f")
            quoted = text.replace("\\", "\\\\")
            self.prefix.import_reg(f'[{staging.RECORD}]\n"InstallLocation"="{quoted}"\n',
                                   name="record.reg")
            self.assertIsNone(staged.key_values())
            self.assertEqual(staged.record_values(), {"InstallLocation": ("REG_SZ", text)})
            return staged, text
        self.long_rows(stage_row, lambda s: [s.minecraft, s.shortcut])


# -- a folder swapped for a link during its removal ----------------------------------

SWAP_ROUNDS = int(os.environ.get("TSU_SWAP_ROUNDS", "15"))
SWAP_FILES = 3000               # in the swapped folder, and as many in the outside folder
OTHER_FOLDERS, OTHER_FILES = 10, 100
SWAP_PAUSE_S = 0.001
AT_FDCWD = -100
RENAME_EXCHANGE = 2


def swap_names() -> list[str]:
    return [f"object {n:04d}.dat" for n in range(SWAP_FILES)]


class Swapper(threading.Thread):
    """Once the removal has entered victim (a file of it gone), exchanges victim
    and link again and again (renameat2, glibc), until stopped or either is gone."""

    def __init__(self, victim: Path, link: Path):
        super().__init__(daemon=True)
        self.victim, self.link = bytes(victim), bytes(link)
        self.stopping = threading.Event()
        self.swaps = 0
        self.ended = "stopped"
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.renameat2.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int,
                                        ctypes.c_char_p, ctypes.c_uint]

    def entered(self) -> bool:
        with os.scandir(self.victim) as entries:
            return sum(1 for _ in entries) < SWAP_FILES

    def run(self):
        try:
            while not self.entered():
                if self.stopping.wait(0.0005):
                    self.ended = "the removal never entered the folder"
                    return
        except FileNotFoundError:
            self.ended = "the folder was gone before a swap"
            return
        while not self.stopping.is_set():
            if self.libc.renameat2(AT_FDCWD, self.victim, AT_FDCWD, self.link,
                                   RENAME_EXCHANGE) != 0:
                self.ended = os.strerror(ctypes.get_errno())
                return
            self.swaps += 1
            time.sleep(SWAP_PAUSE_S)


# How often a deletion under Wine checks its folder (src/uninstall/Tree.cpp).
CHECK_EVERY = 8


class SwappedDuringRemoval(WineSideStage):
    """A subfolder of the install folder, being emptied by /S, exchanged again
    and again with a Unix link to ~/Backup/objects, which holds files of the
    same names. Wine deletes by name when a handle closes, checking just
    before that the name is still the file's: a swap that falls between its
    check and its unlink, inside Wine's own server, can take the file of that
    name outside. Every eighth deletion checks its folder and the removal
    stops at the first swap it sees, so at most the deletions since the last
    check can go astray in a round."""

    def test_outside_files_at_most_those_since_a_check(self):
        outside_path = self.home / "Backup" / "objects"
        outside = self.prefix.unix(outside_path)
        link_path = self.prefix.on_root("tmp", "objects-link")
        link = self.prefix.unix(link_path)
        contents = {name: f"the player's {name}".encode() for name in swap_names()}
        rounds = []
        started = time.monotonic()
        with self.held():
            for number in range(1, SWAP_ROUNDS + 1):
                outside.mkdir(parents=True, exist_ok=True)
                for name, content in contents.items():
                    (outside / name).write_bytes(content)
                link.symlink_to(outside, target_is_directory=True)
                staged = self.stage()
                victim = self.prefix.unix(staged.install_dir / "assets" / "objects")
                victim.mkdir(parents=True)
                for name in contents:
                    (victim / name).write_bytes(b"the launcher's " + name.encode())
                for n in range(OTHER_FOLDERS):
                    folder = self.prefix.unix(staged.install_dir / "libraries" / f"lib {n:02d}")
                    folder.mkdir(parents=True)
                    for m in range(OTHER_FILES):
                        (folder / f"part {m:03d}.jar").write_bytes(b"PK" + bytes(62))
                before = self.everything()
                swapper = Swapper(victim, link)
                run = self.start_line(*self.quoted("/S"))
                swapper.start()
                try:
                    code = self.exit_code(run)
                finally:
                    swapper.stopping.set()
                    swapper.join()
                lost = [name for name, content in contents.items() if not (outside / name).is_file()
                        or (outside / name).read_bytes() != content]
                # What is left of the swapped folder lies at one of its two places.
                real = [p for p in (victim, link) if p.is_dir() and not p.is_symlink()]
                removed = SWAP_FILES - (sum(1 for _ in real[0].iterdir()) if real else 0)
                damage = self.prefix.damage(before, allowed=(
                    staged.exe, staged.install_dir, staged.minecraft, staged.shortcut,
                    outside_path, link_path))
                rounds.append({"round": number, "exit": code, "lost": len(lost),
                               "removed from the swapped folder": removed,
                               "swaps": swapper.swaps, "swapper": swapper.ended,
                               "left": [str(p) for p in staged.still_there()], "damage": damage})
                self.note(f"round {number}: {rounds[-1]}")
                if link.is_symlink():
                    link.unlink()
                else:
                    subprocess.run(["rm", "-rf", "--one-file-system", "--", str(link)], check=True)
                self.clear(staged)
        lossy = [r for r in rounds if r["lost"]]
        summary = (f"{len(lossy)} of {len(rounds)} rounds lost files of the outside folder "
                   f"({SWAP_FILES} files): {[r['lost'] for r in lossy]} lost; swaps per round "
                   f"{[r['swaps'] for r in rounds]}; exit codes {[r['exit'] for r in rounds]}; "
                   f"{time.monotonic() - started:.0f} s")
        self.note(summary)
        print(summary, flush=True)
        self.assertEqual([r for r in rounds if r["lost"] > CHECK_EVERY], [], summary)
        # Stopped soon after the swapping began: most of the swapped folder is
        # left, wherever it lies. A removal that went on took a quarter to a
        # third of it in every round (740 to 1190 files). One stopped took a
        # median of 32 to 100 over the rounds, on a quiet machine and on two
        # loaded cores; single rounds up to 618 there, where the swapper is
        # slow to swap and the folder in its place is rightly removed meanwhile.
        removed = statistics.median(r["removed from the swapped folder"] for r in rounds)
        self.assertLessEqual(removed, SWAP_FILES / 10, summary)
        # A removal stopped leaves what the record stands for: 1603, for a later run.
        self.assertEqual([r for r in rounds if r["exit"] != FAILED or r["damage"]], [], summary)


# -- hard links ---------------------------------------------------------------------

class HardLinks(WineSideStage):
    """A read-only file of the install folder whose second name lies in the home."""

    def test_the_other_name_stays_read_only(self):
        content = b"licence of the player's other game"
        outside_path = self.home / "Backup" / "licence.key"
        outside = self.prefix.unix(outside_path)
        with self.held():
            staged = self.stage()
            inside = self.prefix.unix(staged.install_dir / "licence.key")
            inside.write_bytes(content)
            inside.chmod(0o444)
            outside.parent.mkdir(parents=True)
            os.link(inside, outside)
            mode = oct(stat.S_IMODE(outside.stat().st_mode))
            shown = self.attributes(outside_path)
            self.note(f"{outside_path}: mode {mode}, attrib {shown!r}, "
                      f"{outside.stat().st_nlink} names")
            self.assertIn("R", shown, "Wine does not see the file as read-only")
            before = self.everything()
            code = self.run_quietly("/S")
            there = outside.is_file()
            outcome = {
                "exit": code,
                "left": [str(p) for p in staged.still_there()],
                "outside name": there,
                "content": there and outside.read_bytes() == content,
                "mode": there and oct(stat.S_IMODE(outside.stat().st_mode)),
                "attrib": there and self.attributes(outside_path),
                "damage": self.prefix.damage(before, allowed=(
                    staged.exe, staged.install_dir, staged.minecraft, staged.shortcut)),
            }
        self.assertEqual(outcome, {"exit": REMOVED, "left": [], "outside name": True,
                                   "content": True, "mode": mode, "attrib": shown,
                                   "damage": []})
