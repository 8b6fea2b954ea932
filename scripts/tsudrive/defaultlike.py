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
drives included, resolves inside it."""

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
                 user_links: bool = True):
        self.folder = Path(os.path.realpath(folder))   # links taken out, as Wine sees it
        super().__init__(self.folder / "wine" / "prefix", display, arch)
        self.root = self.folder / "unix"
        self.home = self.root / "home" / USER
        self.user_links = user_links
        self.drives = {"c:": self.drive_c, ROOT_DRIVE: self.root, PREFIX_DRIVE: self.path.parent}

    @classmethod
    def fresh(cls, wine_root: Path, folder: Path, display: str | None = None,
              arch: str = "win32", user_links: bool = True) -> "DefaultLikePrefix":
        """A new one in folder, replacing what is there; user_links False leaves
        the profile's folders real, as Proton does."""
        base = template(wine_root, arch)
        prefix = cls(folder, display, arch, user_links)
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
        for letter in (ROOT_DRIVE, PREFIX_DRIVE):
            (prefix.path / "dosdevices" / letter).symlink_to(prefix.drives[letter],
                                                            target_is_directory=True)
        prefix.check()
        return prefix

    # -- the stand-in root ----------------------------------------------------

    def root_files(self) -> dict[Path, bytes]:
        return {self.root / name.format(user=USER): content
                for name, content in ROOT_FILES.items()}

    def build_root(self) -> None:
        for name in USER_FOLDERS.values():
            (self.home / name).mkdir(parents=True, exist_ok=True)
        for file, content in self.root_files().items():
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_bytes(content)

    def root_damage(self) -> list[str]:
        """What of the stand-in root as built is gone or changed."""
        return [str(file.relative_to(self.root)) for file, content in self.root_files().items()
                if not file.is_file() or file.is_symlink() or file.read_bytes() != content]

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
        resolves inside it, the drives are the three of the layout and nothing is
        mounted there."""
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
        """The file behind a path on C:, on the stand-in root's Z: or on Y:."""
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

    def damage(self, before: dict[str, tuple], allowed=()) -> list[str]:
        """What of before is gone or changed now, but what lies in allowed
        (Windows paths, each with everything inside it)."""
        spared = [os.path.relpath(self.real(p), self.folder) for p in allowed]
        now = self.snapshot()
        problems = []
        for key, entry in sorted(before.items()):
            if any(key == s or key.startswith(s + os.sep) for s in spared):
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
