"""A large game data tree, made in the prefix from the Unix side: 20,000 small
files in 2,000 folders, some of the files read-only, some names Cyrillic. The
same tree every time."""

import stat
from collections import deque
from dataclasses import dataclass
from pathlib import Path

FOLDERS = 2000          # below the root
FILES_PER_FOLDER = 10
FAN_OUT = 10            # folders in a folder: four levels deep
READ_ONLY_EVERY = 7     # every seventh file
LARGEST_FILE = 2048

_CONTENT = bytes(range(256)) * (LARGEST_FILE // 256)


@dataclass(frozen=True)
class Shape:
    folders: int
    files: int
    read_only: int
    cyrillic: int
    depth: int
    bytes: int


def _folder_name(number: int) -> str:
    return f"мир {number:04d}" if number % 5 == 0 else f"objects{number:04d}"


def _file_name(number: int) -> str:
    return f"сохранение-{number}.dat" if number % 4 == 0 else f"{number:05x}.bin"


def make(root: Path) -> Shape:
    """Makes the tree at root, which must not exist yet."""
    root.mkdir(parents=True)
    folders, files, read_only, cyrillic, depth, size = 0, 0, 0, 0, 0, 0
    queue = deque([(root, 0)])
    while folders < FOLDERS:
        parent, level = queue.popleft()
        for _ in range(min(FAN_OUT, FOLDERS - folders)):
            name = _folder_name(folders)
            folder = parent / name
            folder.mkdir()
            folders += 1
            cyrillic += not name.isascii()
            depth = max(depth, level + 1)
            queue.append((folder, level + 1))
            for _ in range(FILES_PER_FOLDER):
                name = _file_name(files)
                file = folder / name
                length = files * 97 % LARGEST_FILE
                file.write_bytes(_CONTENT[:length])
                if files % READ_ONLY_EVERY == 0:
                    # Wine shows a file without write bits as read-only.
                    file.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
                    read_only += 1
                files += 1
                cyrillic += not name.isascii()
                size += length
    return Shape(folders, files, read_only, cyrillic, depth, size)


def left_in(root: Path) -> int:
    """How many files and folders are left of the tree, its root included."""
    if not root.exists():
        return 0
    return 1 + sum(1 for _ in root.rglob("*"))
