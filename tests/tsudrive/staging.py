"""A launcher installation staged in a sealed prefix, as the launcher's own
installer leaves it, next to sentinel files, folders and keys that an
uninstall must leave alone."""

from dataclasses import dataclass, field
from pathlib import Path, PureWindowsPath

from .prefix import Prefix

UNINSTALL = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall"
KEY = UNINSTALL + r"\Tessarine"
SENTINEL_KEY = UNINSTALL + r"\TessarineHelper"
# The uninstaller's record of the clean-up still to do.
RECORD = r"HKEY_CURRENT_USER\Software\Tessarine Uninstaller"


def _reg_text(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def _reg_value(name: str, kind: str, data) -> str:
    if kind == "REG_SZ":
        value = _reg_text(str(data))
    elif kind == "REG_DWORD":
        value = f"dword:{int(data):08x}"
    elif kind == "REG_EXPAND_SZ":
        raw = (str(data) + "\0").encode("utf-16-le")
        value = "hex(2):" + ",".join(f"{b:02x}" for b in raw)
    else:
        raise ValueError(f"no .reg form for {kind}")
    return f"{_reg_text(name)}={value}"


@dataclass
class Installation:
    prefix: Prefix
    exe: PureWindowsPath
    install_dir: PureWindowsPath
    minecraft: PureWindowsPath
    shortcut: PureWindowsPath
    values: dict
    files: dict = field(default_factory=dict)      # everything staged: path -> bytes
    sentinels: dict = field(default_factory=dict)  # what must survive: path -> bytes, or None
    sentinel_values: dict = field(default_factory=dict)

    @property
    def removed_by_a_whole_run(self) -> list[PureWindowsPath]:
        return [self.exe, self.install_dir, self.minecraft, self.shortcut]

    def exists(self, path) -> bool:
        return self.prefix.unix(path).exists()

    def still_there(self) -> list[PureWindowsPath]:
        """What a whole run removes that is still there."""
        return [p for p in self.removed_by_a_whole_run if self.exists(p)]

    def untouched(self) -> list[str]:
        """Every staged file with its content, every folder; [] or what differs."""
        problems = []
        for path, content in self.files.items():
            file = self.prefix.unix(path)
            if not file.is_file():
                problems.append(f"{path} is gone")
            elif file.read_bytes() != content:
                problems.append(f"{path} has changed")
        return problems

    def damaged_sentinels(self) -> list[str]:
        problems = []
        for path, content in self.sentinels.items():
            item = self.prefix.unix(path)
            if content is None:
                if not item.is_dir():
                    problems.append(f"sentinel folder {path} is gone")
            elif not item.is_file():
                problems.append(f"sentinel {path} is gone")
            elif item.read_bytes() != content:
                problems.append(f"sentinel {path} has changed")
        values = self.prefix.reg_query(SENTINEL_KEY)
        if values != self.sentinel_values:
            problems.append(f"sentinel key {SENTINEL_KEY} is {values}")
        return problems

    def key_values(self) -> dict | None:
        return self.prefix.reg_query(KEY)

    def record_values(self) -> dict | None:
        return self.prefix.reg_query(RECORD)

    @property
    def values_as_queried(self) -> dict:
        """The staged values as `reg query` shows them."""
        return {name: (kind, f"0x{int(data):x}" if kind == "REG_DWORD" else str(data))
                for name, (kind, data) in self.values.items()}

    def report(self) -> list[str]:
        """What a run removed and what it left, for a person to read."""
        lines = []
        key = self.key_values()
        lines.append(("kept     " if key is not None else "removed  ") + KEY)
        for path in self.removed_by_a_whole_run:
            lines.append(("kept     " if self.exists(path) else "removed  ") + str(path))
        damaged = self.damaged_sentinels()
        lines += ["DAMAGED  " + problem for problem in damaged] or [
            f"intact   {len(self.sentinels)} sentinel files and folders, {SENTINEL_KEY}"]
        return lines


def stage(prefix: Prefix, launcher: Path, values: dict | None = None) -> Installation:
    """Stages the installation; values replaces or adds registration values as
    {name: (type, data)} (data None drops the value)."""
    prefix.check()
    profile = prefix.profile
    roaming = profile / "AppData" / "Roaming"
    programs = profile / "AppData" / "Local" / "Programs"
    desktop = profile / "Desktop"
    install_dir = programs / "Tessarine"
    exe = install_dir / "Tessarine.exe"
    minecraft = roaming / ".minecraft"
    shortcut = desktop / "Tessarine.lnk"

    # As the README asks an installer to write it.
    uninstaller = f'"{install_dir / "TSUninstaller.exe"}"'
    registration = {
        "DisplayName": ("REG_SZ", "Tessarine"),
        "DisplayVersion": ("REG_SZ", "1.4.2"),
        "DisplayIcon": ("REG_SZ", str(exe)),
        "InstallLocation": ("REG_SZ", str(install_dir)),
        "Publisher": ("REG_SZ", "Tessarine"),
        "UninstallString": ("REG_SZ", uninstaller),
        "QuietUninstallString": ("REG_SZ", uninstaller + " /S"),
        "EstimatedSize": ("REG_DWORD", 262144),
        "NoModify": ("REG_DWORD", 1),
        "NoRepair": ("REG_DWORD", 1),
    }
    registration.update(values or {})
    registration = {k: v for k, v in registration.items() if v[1] is not None}

    staged = Installation(prefix, exe, install_dir, minecraft, shortcut, registration)

    def put(path, content: bytes, sentinel=False):
        file = prefix.unix(path)
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_bytes(content)
        staged.files[path] = content
        if sentinel:
            staged.sentinels[path] = content

    put(exe, Path(launcher).read_bytes())
    put(install_dir / "launcher.cfg", b"channel=release\r\n")
    put(install_dir / "runtime" / "bin" / "java.dll", b"MZ" + bytes(4094))
    put(install_dir / "runtime" / "lib" / "modules", bytes(range(256)) * 64)
    put(install_dir / "logs" / "latest.log", "запуск лаунчера\n".encode())
    put(minecraft / "options.txt", b"lang:ru_ru\n")
    put(minecraft / "versions" / "1.20.1" / "1.20.1.json", b'{"id": "1.20.1"}\n')
    put(minecraft / "saves" / "Мир 1" / "level.dat", bytes(512))
    put(shortcut, b"[a plain file in place of the launcher's shortcut]\r\n")

    # Near misses beside, above and around what is removed.
    put(programs / "Tessarine Tools" / "tool.exe", b"MZ sentinel beside the install folder",
        sentinel=True)
    put(programs / "Tessarine.txt", b"sentinel in the install folder's parent", sentinel=True)
    put(desktop / "Tessarine (2).lnk", b"sentinel on the desktop", sentinel=True)
    put(desktop / "notes.txt", b"sentinel on the desktop", sentinel=True)
    put(roaming / ".minecraft-backup" / "options.txt", b"sentinel in roaming", sentinel=True)
    put(roaming / "Tessarine" / "settings.json", b"{}", sentinel=True)
    put(profile / "Documents" / "report.txt", b"sentinel in documents", sentinel=True)
    for folder in (programs, roaming, desktop, profile / "Documents"):
        staged.sentinels[folder] = None

    staged.sentinel_values = {"DisplayName": ("REG_SZ", "Tessarine Helper")}
    reg = [f"[{KEY}]"] + [_reg_value(n, t, d) for n, (t, d) in registration.items()]
    reg += ["", f"[{KEY}\\Components]", _reg_value("Launcher", "REG_SZ", "1.4.2")]
    reg += ["", f"[{SENTINEL_KEY}]"]
    reg += [_reg_value(n, t, d) for n, (t, d) in staged.sentinel_values.items()]
    prefix.import_reg("\n".join(reg) + "\n")
    return staged
