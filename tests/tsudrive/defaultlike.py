"""A prefix laid out as a player's default one, made safely inside a test's own
folder.

A new prefix maps Z: to the Unix root, links the user folders (Desktop,
Documents, ...) into the Linux home and lies in that home as ~/.wine. Here the
test's folder holds all of it:

    <folder>/unix/                 the stand-in root, Z: (home/<user>, usr, tmp)
    <folder>/unix/home/<user>/     the stand-in home, HOME of every Wine process
    <folder>/wine/prefix/          the prefix; <folder>/wine is Y:, so the prefix
                                   is reached through a drive as ~/.wine is
                                   through Z:

The user folders are Unix links into the stand-in home (or real folders, as
Proton leaves them). No XDG_* variable reaches Wine, so nothing links into the
real home. Wine links comN and lptN in dosdevices to /dev at every start: the
check removes those links and then fails unless every link under the folder,
drives included, resolves inside it.

A test may declare more drives, as game managers map them, each to a folder
of the stand-in root (D: at home/<user>/.local/share/Steam), and a home that
is itself a Unix link to another folder of the stand-in root (home/<user> to
data/home/<user>, HOME still the link's path). The check accepts exactly the
declared drives, each where it was declared."""

import hashlib
import os
import re
import shutil
import subprocess
from pathlib import Path, PureWindowsPath

from .prefix import SANDBOX, USER, Prefix, SandboxError, template

ROOT_DRIVE = "z:"     # the stand-in root, as Z: is / in a new prefix
PREFIX_DRIVE = "y:"   # the folder that holds the prefix
PORT = re.compile(r"(com|lpt)[0-9]+", re.I)
DRIVE = re.compile(r"[a-z]:")

# The profile's folders that a new prefix links into the home, and their
# names there.
USER_FOLDERS = {
    "Desktop": "Desktop",
    "Documents": "Documents",
    "Downloads": "Downloads",
    "Music": "Music",
    "Pictures": "Pictures",
    "Videos": "Videos",
    "AppData/Roaming/Microsoft/Windows/Templates": "Templates",
}

# What the stand-in root holds, relative to it; {user} is the user's name.
ROOT_FILES = {
    "home/{user}/.bashrc": b"# the player's shell\n",
    "home/{user}/.config/tessarine/settings.ini": b"[player]\nname=Player\n",
    "home/{user}/.local/share/Steam/config/config.vdf": b'"InstallConfigStore" {}\n',
    "home/{user}/Desktop/game.desktop": b"[Desktop Entry]\nName=Game\n",
    "home/{user}/Documents/thesis.odt": "диплом".encode(),
    "home/{user}/Downloads/installer.exe": b"MZ a download",
    "home/{user}/Music/track.ogg": bytes(range(256)),
    "home/{user}/Pictures/photo.png": b"\x89PNG a photo",
    "home/{user}/Videos/clip.webm": b"a clip",
    "home/{user}/Templates/letter.odt": b"a template",
    "home/{user}/Games/notes.txt": b"games of the player",
    # Another prefix inside the home: a folder with drive_c and system.reg.
    "home/{user}/Games/Other/system.reg": b"WINE REGISTRY Version 2\n",
    "home/{user}/Games/Other/drive_c/Games/Tessarine/game.dll": b"MZ another prefix's game",
    "home/{user}/Games/Other/drive_c/users/{user}/Documents/save.dat": b"a save",
    # Shared with other instances through links (tests link to these).
    "home/{user}/Shared/mods/sodium.jar": b"PK a mod",
    "home/{user}/Shared/mods/config/sodium.json": b"{}",
    "home/{user}/Shared/servers.dat": b"a server list",
    "home/{user}/Shared/jre/bin/java": b"\x7fELF a runtime",
    "home/{user}/Shared/launcher_profiles.json": b'{"profiles": {}}',
    "home/other/Documents/diary.txt": b"another user's",
    "usr/bin/sh": b"\x7fELF a shell",
    "usr/share/doc/readme": b"a system file",
    "tmp/session.lock": b"a running program's",
}


def _inside(path: str, folder: str) -> bool:
    return path == folder or path.startswith(folder + os.sep)


class DefaultLikePrefix(Prefix):
    def __init__(self, folder: Path, display: str | None = None, arch: str = "win32",
                 user_links: bool = True, drives: dict[str, str] | None = None,
                 home_at: str | None = None):
        self.folder = Path(os.path.realpath(folder))   # links taken out, as Wine sees it
        super().__init__(self.folder / "wine" / "prefix", display, arch)
        self.root = self.folder / "unix"
        self.home = self.root / "home" / USER
        self.home_at = self._in_root(home_at) if home_at else None
        self.user_links = user_links
        self.drives = {"c:": self.drive_c, ROOT_DRIVE: self.root, PREFIX_DRIVE: self.path.parent}
        self.extra_drives = {}
        for letter, where in (drives or {}).items():
            letter = letter.lower()
            if not DRIVE.fullmatch(letter) or letter in self.drives:
                raise SandboxError(f"{letter} cannot be declared as another drive")
            self.extra_drives[letter] = self._in_root(where)
        self.drives.update(self.extra_drives)

    def _in_root(self, where: str) -> Path:
        """A folder of the stand-in root, given relative to it ({user} the user's
        name); never the root itself nor anything outside it."""
        relative = Path(where.format(user=USER))
        if relative.is_absolute() or ".." in relative.parts or not relative.parts:
            raise SandboxError(f"{where} is no folder inside the stand-in root")
        return self.root / relative

    @classmethod
    def fresh(cls, wine_root: Path, folder: Path, display: str | None = None,
              arch: str = "win32", user_links: bool = True, drives: dict[str, str] | None = None,
              home_at: str | None = None) -> "DefaultLikePrefix":
        """A new one in folder, replacing what is there; user_links False leaves
        the profile's folders real, as Proton does. drives: more drive letters,
        each mapped to a folder of the stand-in root ({"d:": "home/{user}/Games"});
        home_at: where the home really lies in the stand-in root, the home then a
        link to it."""
        base = template(wine_root, arch)
        prefix = cls(folder, display, arch, user_links, drives, home_at)
        prefix.remove()
        prefix.path.parent.mkdir(parents=True)
        subprocess.run([str(SANDBOX), "fresh", str(base), str(prefix.path)], check=True)
        prefix.build_root()
        if user_links:
            for inside, name in USER_FOLDERS.items():
                link = prefix.drive_c / "users" / USER / inside
                if link.is_symlink() or not link.is_dir():
                    raise SandboxError(f"{link} is not a folder of the template")
                shutil.rmtree(link)
                link.symlink_to(prefix.home / name, target_is_directory=True)
        for letter in (ROOT_DRIVE, PREFIX_DRIVE, *prefix.extra_drives):
            (prefix.path / "dosdevices" / letter).symlink_to(prefix.drives[letter],
                                                            target_is_directory=True)
        prefix.check()
        return prefix

    # -- the stand-in root ----------------------------------------------------

    def root_files(self) -> dict[Path, bytes]:
        return {self.root / name.format(user=USER): content
                for name, content in ROOT_FILES.items()}

    def build_root(self) -> None:
        if self.home_at:
            self.home_at.mkdir(parents=True, exist_ok=True)
            self.home.parent.mkdir(parents=True, exist_ok=True)
            self.home.symlink_to(self.home_at, target_is_directory=True)
        for name in USER_FOLDERS.values():
            (self.home / name).mkdir(parents=True, exist_ok=True)
        for file, content in self.root_files().items():
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_bytes(content)
        for target in self.extra_drives.values():
            target.mkdir(parents=True, exist_ok=True)

    def root_damage(self) -> list[str]:
        """What of the stand-in root as built is gone or changed."""
        damaged = [str(file.relative_to(self.root)) for file, content in self.root_files().items()
                   if not file.is_file() or file.is_symlink() or file.read_bytes() != content]
        if self.home_at and not self._home_linked():
            damaged.append(str(self.home.relative_to(self.root)) + " as a link")
        damaged += [str(target.relative_to(self.root)) for target in self.extra_drives.values()
                    if not target.is_dir()]
        return damaged

    def _home_linked(self) -> bool:
        return self.home.is_symlink() and os.readlink(self.home) == str(self.home_at)

    def rebuild_root(self) -> None:
        """The stand-in root as built, after a removal went wrong in it."""
        self.check()
        subprocess.run(["rm", "-rf", "--one-file-system", "--", str(self.root)], check=True)
        self.build_root()
        self.check()

    def whole(self) -> bool:
        """The prefix still has its registry, its Windows folder and its seal."""
        return ((self.path / "system.reg").is_file() and (self.drive_c / "windows").is_dir()
                and (self.path / ".update-timestamp").is_file())

    # -- the sandbox ------------------------------------------------------------

    def remove_ports(self) -> list[str]:
        """Removes the serial and parallel port links that Wine puts in dosdevices
        at each start; gives their names."""
        removed = []
        dosdevices = self.path / "dosdevices"
        for entry in sorted(dosdevices.iterdir()) if dosdevices.is_dir() else ():
            if PORT.fullmatch(entry.name) and entry.is_symlink():
                entry.unlink()
                removed.append(entry.name)
        return removed

    def check(self) -> None:
        """Removes the port links, then fails unless every link under the folder
        resolves inside it, the drives are the three of the layout and those
        declared, each where it was declared, and nothing is mounted there."""
        self.remove_ports()
        top = os.path.realpath(self.folder)
        problems = []
        if not self.path.is_dir():
            raise SandboxError(f"{self.path} is no prefix")
        stamp = self.path / ".update-timestamp"
        if not stamp.is_file() or stamp.read_text().strip() != "disable":
            problems.append(f"{self.path} may update itself")
        for folder, folders, files in os.walk(self.folder):
            for name in folders + files:
                entry = os.path.join(folder, name)
                if os.path.islink(entry):
                    target = os.path.realpath(entry)
                    if not _inside(target, top):
                        problems.append(f"{entry} -> {os.readlink(entry)} leads to {target}")
                elif os.path.ismount(entry):
                    problems.append(f"{entry} is a mount point")
        dosdevices = self.path / "dosdevices"
        for entry in sorted(dosdevices.iterdir()):
            expected = self.drives.get(entry.name.lower())
            if expected is None:
                problems.append(f"dosdevices holds {entry.name}")
            elif not entry.is_symlink() or entry.resolve() != expected.resolve():
                problems.append(f"{entry.name} maps {os.path.realpath(entry)}, not {expected}")
        for letter, target in self.extra_drives.items():
            if not (dosdevices / letter).is_symlink():
                problems.append(f"the declared drive {letter} is not mapped")
            if not _inside(os.path.realpath(target), os.path.realpath(self.root)):
                problems.append(f"the declared drive {letter} leads out of the stand-in root")
        if self.home_at and os.path.lexists(self.home) and not self._home_linked():
            problems.append(f"{self.home} is not the link to {self.home_at}")
        profile = self.drive_c / "users" / USER
        for inside, name in USER_FOLDERS.items():
            folder = profile / inside
            if self.user_links and os.path.realpath(folder) != str((self.home / name).resolve()):
                problems.append(f"{folder} does not lead to {self.home / name}")
            if not self.user_links and (folder.is_symlink() or not folder.is_dir()):
                problems.append(f"{folder} is not a real folder")
        if problems:
            raise SandboxError(f"the test's folder {self.folder} is not sealed:\n  "
                               + "\n  ".join(problems))

    def keep(self) -> None:
        self.kill()
        self.remove_ports()

    def remove(self) -> None:
        """Removes the whole folder; rm follows no link, and what a failed run
        left may be no whole prefix any more."""
        if not self.folder.exists():
            return
        if self.path.is_dir():
            self.keep()
        subprocess.run(["rm", "-rf", "--one-file-system", "--", str(self.folder)], check=True)

    # -- paths ------------------------------------------------------------------

    def unix(self, windows_path) -> Path:
        """The file behind a path on C:, on the stand-in root's Z:, on Y: or on a
        declared drive."""
        path = PureWindowsPath(windows_path)
        base = self.drives.get(path.drive.lower())
        if base is None or not path.root:
            raise SandboxError(f"{path} is on none of the prefix's drives")
        return base.joinpath(*path.parts[1:])

    def on_root(self, *parts) -> PureWindowsPath:
        """A path of the stand-in root through Z:."""
        return PureWindowsPath(ROOT_DRIVE.upper() + "\\", *parts)

    def target_on_root(self, windows_path) -> PureWindowsPath:
        """Where a link of the prefix leads, through Z:."""
        target = Path(os.path.realpath(self.unix(windows_path)))
        return self.on_root(*target.relative_to(self.root).parts)

    def real(self, windows_path) -> Path:
        """Where the entry lies: the links above its last component followed,
        the last one not."""
        unix = self.unix(windows_path)
        return Path(os.path.realpath(unix.parent)) / unix.name

    def snapshot(self) -> dict[str, tuple]:
        """Every entry under the folder, links not followed: in the stand-in root
        each file with its content's digest, in the prefix (which Wine writes to)
        each entry's kind; every link with its target."""
        found = {}
        root = str(self.root)
        for folder, folders, files in os.walk(self.folder):
            for name in folders + files:
                entry = os.path.join(folder, name)
                key = os.path.relpath(entry, self.folder)
                if os.path.islink(entry):
                    found[key] = ("link", os.readlink(entry))
                elif os.path.isdir(entry):
                    found[key] = ("folder",)
                elif _inside(entry, root):
                    found[key] = ("file", hashlib.sha256(Path(entry).read_bytes()).hexdigest())
                else:
                    found[key] = ("file",)
        return found

    def damage(self, before: dict[str, tuple], allowed=(), kept=()) -> list[str]:
        """What of before is gone or changed now, but what lies in allowed
        (Windows paths, each with everything inside it) and not in kept (paths
        inside those that must stay whole all the same)."""
        def under(key, paths):
            return any(key == p or key.startswith(p + os.sep) for p in paths)
        spared = [os.path.relpath(self.real(p), self.folder) for p in allowed]
        whole = [os.path.relpath(self.real(p), self.folder) for p in kept]
        now = self.snapshot()
        problems = []
        for key, entry in sorted(before.items()):
            if under(key, spared) and not under(key, whole):
                continue
            if key not in now:
                problems.append(f"{key} is gone")
            elif now[key] != entry:
                problems.append(f"{key} changed: {entry} -> {now[key]}")
        return problems

    # -- running ----------------------------------------------------------------

    def env(self) -> dict:
        env = {name: value for name, value in super().env().items()
               if not name.startswith("XDG_")}
        env["HOME"] = str(self.home)
        return env
