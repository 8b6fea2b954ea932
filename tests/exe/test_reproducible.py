"""The release build is reproducible: two clean builds, one from the source
tree and one from a copy of it in another folder, each in a build folder of
its own, give the same executable byte for byte. The same builds show that
the build leaves the executable unsigned, with a signing configuration in its
environment too, and that the `sign` target signs a copy of it.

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


def build(folder, target="TSUninstaller", check=True, **env):
    """Builds a target of the release tree; gives the build's output."""
    done = subprocess.run(["cmake", "--build", folder, "--target", target],
                          capture_output=True, text=True, env=clean_environment(**env))
    if check and done.returncode != 0:
        raise AssertionError(f"building {target} in {folder} failed:\n{done.stdout}{done.stderr}")
    return done if not check else done.stdout + done.stderr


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
        cls.keys = cls.folder / "keys"
        cls.keys.mkdir()
        # The second build has a signing configuration in its environment.
        cert, key = make_certificate(cls.keys, "ignored")
        signing = {"TSU_SIGN_CERT": str(cert), "TSU_SIGN_KEY": str(key)}
        cls.outputs = {}
        for source, folder, env in [(SOURCE, cls.first, {}), (copy, cls.second, signing)]:
            configure(source, folder, **env)
            cls.outputs[folder] = build(folder, **env)
        cls.exe = {folder: folder / "TSUninstaller.exe" for folder in cls.outputs}
        cls.sha = {folder: sha256(exe) for folder, exe in cls.exe.items()}
        for folder, digest in cls.sha.items():
            print(f"SHA-256 {digest}  {folder.relative_to(cls.folder)}/TSUninstaller.exe")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_same_bytes_from_two_folders(self):
        self.assertEqual(self.sha[self.first], self.sha[self.second])

    def test_build_leaves_the_executable_unsigned(self):
        for folder, output in self.outputs.items():
            with self.subTest(folder.relative_to(self.folder)):
                self.assertNotIn("sign:", output)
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

    def test_sign_target_signs_a_copy(self):
        unsigned = self.sha[self.first]
        exe, signed = self.exe[self.first], self.first / "signed" / "TSUninstaller.exe"

        # Without a certificate: nothing signed, nothing written.
        done = build(self.first, "sign", check=False)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("nothing to sign TSUninstaller.exe with", done.stdout + done.stderr)
        self.assertFalse(signed.exists())

        # From the environment of the build, a key without a password.
        cert, key = make_certificate(self.keys, "environment")
        output = build(self.first, "sign", TSU_SIGN_CERT=str(cert), TSU_SIGN_KEY=str(key))
        self.assertIn("TSUninstaller.exe signed", output)
        self.assertEqual(verify(signed, cert).returncode, 0)
        self.assertEqual(sha256(unsigned_copy(signed, self.keys)), unsigned)
        self.assertEqual(sha256(exe), unsigned)

        # From the cache, the key's password from the environment; the earlier
        # signed file is replaced.
        cert, key = make_certificate(self.keys, "cache", PASSWORD)
        configure(SOURCE, self.first, f"-DTSU_SIGN_CERT={cert}", f"-DTSU_SIGN_KEY={key}")
        output = build(self.first, "sign", TSU_SIGN_PASSWORD=PASSWORD)
        self.assertIn("TSUninstaller.exe signed", output)
        self.assertEqual(verify(signed, cert).returncode, 0)
        self.assertEqual(sha256(unsigned_copy(signed, self.keys)), unsigned)
        self.assertEqual(sha256(exe), unsigned)
        for written in ["CMakeCache.txt", "build.ninja", ".ninja_log"]:
            with self.subTest(written):
                self.assertNotIn(PASSWORD, (self.first / written).read_text(errors="replace"))
        self.assertNotIn(PASSWORD, output)


if __name__ == "__main__":
    unittest.main()
