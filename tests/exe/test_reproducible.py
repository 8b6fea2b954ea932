"""The release build is reproducible: two clean builds, one from the source
tree and one from a copy of it in another folder, each in a build folder of
its own, give the same executable byte for byte. The same builds show that
the build signs the executable as its last step when a certificate is
configured, and says that it is unsigned when none is.

Environment (set by ctest): TSU_SCRATCH.
"""

import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from test_signing import clean_environment, make_certificate, unsigned_copy, verify  # noqa: E402
from sources import sha256  # noqa: E402
from winesession import SOURCE, scratch_folder, setting  # noqa: E402

PASSWORD = "throwaway-build-Pa55"  # of a key made for this test and deleted after it


def configure(source, build, *options, **env):
    done = subprocess.run(["cmake", "-S", source, "--preset", "release", "-B", build, *options],
                          cwd=source, capture_output=True, text=True,
                          env=clean_environment(**env))
    if done.returncode != 0:
        raise AssertionError(f"configuring {build} failed:\n{done.stdout}{done.stderr}")


def build(folder, **env):
    """Builds the release executable; gives the build's output."""
    done = subprocess.run(["cmake", "--build", folder, "--target", "TSUninstaller"],
                          capture_output=True, text=True, env=clean_environment(**env))
    if done.returncode != 0:
        raise AssertionError(f"building in {folder} failed:\n{done.stdout}{done.stderr}")
    return done.stdout + done.stderr


def sources_only(scratch):
    """What a copy of the source tree leaves out: the repository's own data,
    build trees (the repository's build/ and out/, and any folder holding a
    CMake cache) and the tests' scratch folder."""
    scratch = scratch.resolve()

    def ignore(folder, names):
        folder = Path(folder).resolve()
        skip = {".git", "__pycache__"} | ({"build", "out"} if folder == SOURCE else set())
        return [name for name in names
                if name in skip or (folder / name / "CMakeCache.txt").exists()
                or folder / name == scratch]
    return ignore


class ReproducibleBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = scratch_folder("reproducible")
        scratch = Path(setting("TSU_SCRATCH"))
        # The copy lies at another depth under another name, and so do the builds.
        copy = cls.folder / "elsewhere" / "another-checkout"
        shutil.copytree(SOURCE, copy, symlinks=True, ignore=sources_only(scratch))
        cls.first = cls.folder / "one"
        cls.second = cls.folder / "two" / "much-longer-build-folder-name"
        cls.outputs = {}
        for source, folder in [(SOURCE, cls.first), (copy, cls.second)]:
            configure(source, folder)
            cls.outputs[folder] = build(folder)
        cls.exe = {folder: folder / "TSUninstaller.exe" for folder in cls.outputs}
        cls.sha = {folder: sha256(exe) for folder, exe in cls.exe.items()}
        for folder, digest in cls.sha.items():
            print(f"SHA-256 {digest}  {folder.relative_to(cls.folder)}/TSUninstaller.exe")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_same_bytes_from_two_folders(self):
        self.assertEqual(self.sha[self.first], self.sha[self.second])

    def test_build_says_unsigned_without_a_certificate(self):
        for folder, output in self.outputs.items():
            self.assertIn("TSUninstaller.exe is unsigned", output)
            self.assertNotEqual(verify(self.exe[folder], "/dev/null").returncode, 0)

    def test_build_holds_the_executable_alone(self):
        """The release tree has no test variant of the program, nor any other
        program."""
        for folder in self.outputs:
            with self.subTest(folder.relative_to(self.folder)):
                programs = sorted(path.relative_to(folder).as_posix()
                                  for path in folder.rglob("*.exe")
                                  if "CMakeFiles" not in path.relative_to(folder).parts)
                self.assertEqual(programs, ["TSUninstaller.exe"])
                self.assertFalse((folder / "generated" / "cut-picture").exists())
                done = subprocess.run(["cmake", "--build", folder, "--target", "help"],
                                      capture_output=True, text=True, check=True)
                self.assertNotIn("TSUninstaller-", done.stdout)

    def test_build_signs_last_when_configured(self):
        keys = self.folder / "keys"
        keys.mkdir()
        unsigned = self.sha[self.first]
        exe = self.exe[self.first]

        # From the environment of the build, a key without a password.
        cert, key = make_certificate(keys, "environment")
        exe.unlink()
        output = build(self.first, TSU_SIGN_CERT=str(cert), TSU_SIGN_KEY=str(key))
        self.assertIn("TSUninstaller.exe signed", output)
        self.assertEqual(verify(exe, cert).returncode, 0)
        self.assertEqual(sha256(unsigned_copy(exe, keys)), unsigned)

        # From the cache, the key's password from the environment.
        cert, key = make_certificate(keys, "cache", PASSWORD)
        configure(SOURCE, self.first, f"-DTSU_SIGN_CERT={cert}", f"-DTSU_SIGN_KEY={key}")
        exe.unlink()
        output = build(self.first, TSU_SIGN_PASSWORD=PASSWORD)
        self.assertIn("TSUninstaller.exe signed", output)
        self.assertEqual(verify(exe, cert).returncode, 0)
        self.assertEqual(sha256(unsigned_copy(exe, keys)), unsigned)
        for written in ["CMakeCache.txt", "build.ninja", ".ninja_log"]:
            with self.subTest(written):
                self.assertNotIn(PASSWORD, (self.first / written).read_text(errors="replace"))
        self.assertNotIn(PASSWORD, output)


if __name__ == "__main__":
    unittest.main()
