"""A fresh prefix shares the system's binaries with its template by hard links;
nothing done in the copy reaches the template."""

import os
import subprocess
import unittest

from e2ecase import Config
from tsudrive.prefix import SANDBOX, Prefix, template


class FreshPrefix(unittest.TestCase):
    def setUp(self):
        config = Config()
        self.template = template(config.wine_root, config.arch)
        folder = config.wine_root / "sandbox" / self.id().rsplit(".", 1)[-1]
        self.prefix = Prefix.fresh(config.wine_root, folder, arch=config.arch)
        self.addCleanup(lambda: self.prefix.path.exists() and self.prefix.remove())

    def shared(self, relative: str) -> bool:
        return os.path.samefile(self.template / relative, self.prefix.path / relative)

    def test_what_wine_writes_is_the_copys_own(self):
        for relative in ("system.reg", "user.reg", "userdef.reg", "drive_c/windows/win.ini",
                         "drive_c/windows/system.ini"):
            with self.subTest(relative):
                self.assertFalse(self.shared(relative), "shared with the template")
        self.assertTrue(self.shared("drive_c/windows/system32/kernel32.dll"),
                        "the system's binaries are copied, not shared")

    def test_the_template_outlives_what_the_copy_goes_through(self):
        registry = (self.template / "system.reg").read_bytes()
        dll = self.template / "drive_c/windows/system32/kernel32.dll"
        size = dll.stat().st_size
        (self.prefix.path / "system.reg").write_bytes(b"changed")
        (self.prefix.path / "drive_c/windows/system32/kernel32.dll").unlink()
        self.prefix.remove()
        self.assertEqual((self.template / "system.reg").read_bytes(), registry)
        self.assertEqual(dll.stat().st_size, size)
        subprocess.run([str(SANDBOX), "check", str(self.template)], check=True)
