"""Throwaway sealed Wine prefixes below the build tree, and what runs in them."""

import os
import re
import subprocess
import time
from pathlib import Path, PureWindowsPath

REPO = Path(__file__).resolve().parents[2]
SANDBOX = REPO / "scripts" / "wine-sandbox.sh"
USER = "root" if os.geteuid() == 0 else os.environ.get("USER", "root")

# No first-start prompts for runtimes, no menu entries written to the home folder.
WINE_ENV = {
    "WINEDEBUG": os.environ.get("TSU_WINEDEBUG", "-all"),
    "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
}
# A 32-bit prefix, or a 64-bit one where the 32-bit program runs under WoW64.
ARCHES = ("win32", "win64")


class SandboxError(RuntimeError):
    pass


def template(wine_root: Path, arch: str = "win32") -> Path:
    """The build tree's template prefix of that architecture, made once; shared
    with cmake/wine-run.sh under the same lock."""
    if arch not in ARCHES:
        raise SandboxError(f"unknown architecture {arch}")
    wine_root.mkdir(parents=True, exist_ok=True)
    path = wine_root / ("template" if arch == "win32" else f"template-{arch}")
    subprocess.run(["flock", f"{path}.lock", str(SANDBOX), "template", str(path), arch],
                   check=True)
    return path


class Prefix:
    def __init__(self, path: Path, display: str | None = None, arch: str = "win32"):
        self.path = Path(path)
        self.display = display
        self.arch = arch
        self.drive_c = self.path / "drive_c"
        self.profile = PureWindowsPath("C:/users") / USER
        self.dll_overrides = ""   # more WINEDLLOVERRIDES entries, e.g. "version=n,b"

    @classmethod
    def fresh(cls, wine_root: Path, path: Path, display: str | None = None,
              arch: str = "win32") -> "Prefix":
        base = template(wine_root, arch)
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([str(SANDBOX), "fresh", str(base), str(path)], check=True)
        prefix = cls(path, display, arch)
        prefix.check()
        return prefix

    # -- the sandbox ----------------------------------------------------------

    def check(self) -> None:
        """Fails unless nothing run in the prefix can reach outside it: no drive
        but C:, no link leading out, the user folders real folders inside it."""
        result = subprocess.run([str(SANDBOX), "check", str(self.path)], capture_output=True,
                                text=True)
        if result.returncode != 0:
            raise SandboxError(result.stderr.strip() or "prefix check failed")
        for name in ("Desktop", "Documents", "AppData/Roaming", "AppData/Local"):
            folder = self.unix(self.profile / name)
            if folder.is_symlink() or not folder.is_dir():
                raise SandboxError(f"{folder} is not a real folder inside the prefix")
        drives = sorted(p.name for p in (self.path / "dosdevices").iterdir()
                        if len(p.name) == 2 and p.name[1] == ":")
        if drives != ["c:"]:
            raise SandboxError(f"the prefix maps drives {drives}")

    def unix(self, windows_path) -> Path:
        """The file behind a path on the prefix's C: drive."""
        path = PureWindowsPath(windows_path)
        if path.drive.upper() != "C:":
            raise SandboxError(f"{path} is not on the prefix's C: drive")
        return self.drive_c.joinpath(*path.parts[1:])

    # -- running --------------------------------------------------------------

    def env(self) -> dict:
        env = dict(os.environ, WINEPREFIX=str(self.path), WINEARCH=self.arch, **WINE_ENV)
        if self.dll_overrides:
            env["WINEDLLOVERRIDES"] += ";" + self.dll_overrides
        env.pop("WAYLAND_DISPLAY", None)
        if self.display:
            env["DISPLAY"] = self.display
        else:
            env.pop("DISPLAY", None)
        return env

    def start(self, program, *args, log=None, cwd=None) -> subprocess.Popen:
        """Starts a Windows program of the C: drive, its current folder cwd or its own."""
        program = PureWindowsPath(program)
        return subprocess.Popen(["wine", str(program), *map(str, args)], env=self.env(),
                                cwd=self.unix(cwd or program.parent), stdin=subprocess.DEVNULL,
                                stdout=log or subprocess.DEVNULL,
                                stderr=log or subprocess.DEVNULL)

    def run(self, program, *args, timeout=60) -> subprocess.CompletedProcess:
        return subprocess.run(["wine", str(program), *map(str, args)], env=self.env(),
                              cwd=self.drive_c, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)

    def install(self, source: Path, windows_path) -> PureWindowsPath:
        """Copies a file of the build into the C: drive."""
        target = self.unix(windows_path)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(Path(source).read_bytes())
        return PureWindowsPath(windows_path)

    def wait_idle(self, timeout=60) -> None:
        """Waits until every process of the prefix has ended and the wineserver
        with them."""
        subprocess.run(["wineserver", "-w"], env=self.env(), timeout=timeout)

    def kill(self) -> None:
        subprocess.run(["wineserver", "-k"], env=self.env(), stderr=subprocess.DEVNULL)

    def keep(self) -> None:
        """Ends what runs, leaving the prefix for a person to look at."""
        self.kill()

    def remove(self) -> None:
        self.kill()
        self.check()
        subprocess.run(["rm", "-rf", "--one-file-system", "--", str(self.path)], check=True)

    # -- the registry ---------------------------------------------------------

    def import_reg(self, text: str, name="seed.reg") -> None:
        """Imports a .reg file; UTF-16LE with a BOM, so that texts are stored as given."""
        path = PureWindowsPath("C:/e2e") / name
        file = self.unix(path)
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_bytes(b"\xff\xfe" + ("Windows Registry Editor Version 5.00\r\n\r\n" +
                                        text.replace("\n", "\r\n")).encode("utf-16-le"))
        result = self.run("regedit", "/S", path)
        if result.returncode != 0:
            raise SandboxError(f"regedit /S {path} failed: {result.stderr!r}")

    def reg_query(self, key: str) -> dict | None:
        """The values of a key as {name: (type, data)}; None when the key is missing.
        Texts show up to their first NUL (what `reg query` prints)."""
        result = self.run("reg", "query", key)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            parts = re.split(" {4}", line.strip(), maxsplit=2) if line.startswith("    ") else []
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
        return values

    def pending_renames(self) -> list[tuple[str, str]]:
        """PendingFileRenameOperations as saved in the prefix's system.reg, as
        (source, target) pairs; an empty target is a deletion. Read from the file,
        since a new Wine session carries the list out and clears it: call this once
        the wineserver has ended and before anything else runs in the prefix."""
        text = (self.path / "system.reg").read_text(encoding="utf-8", errors="replace")
        section = re.search(r"^\[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\][^\n]*\n"
                            r"(.*?)(?=^\[|\Z)", text, re.M | re.S)
        if not section:
            return []
        body = section.group(1).replace("\\\n", "")
        # Wine writes a multi-string as str(7):"..." with C escapes, or as hex(7).
        value = re.search(r'^"PendingFileRenameOperations"=(?:str\(7\):"((?:[^"\\]|\\.)*)"'
                          r'|hex\(7\):([0-9a-f,\s]*))$', body, re.M)
        if not value:
            return []
        if value.group(1) is not None:
            escapes = {"0": "\0", "n": "\n", "r": "\r", "t": "\t"}
            texts = re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(1)),
                           value.group(1)).split("\0")
        else:
            raw = bytes(int(b, 16) for b in re.split(r"[,\s]+", value.group(2).strip()) if b)
            texts = raw.decode("utf-16-le").split("\0")
        return [(texts[i], texts[i + 1]) for i in range(0, len(texts) - 1, 2) if texts[i]]


def poll(condition, timeout: float, interval: float = 0.05, what: str = "condition"):
    """Calls condition until it gives something true; raises TimeoutError after
    timeout seconds. Returns what condition gave."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"no {what} within {timeout:g} s")
        time.sleep(interval)
