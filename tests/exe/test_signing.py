"""Signing with scripts/sign.sh: a throwaway self-signed certificate signs a
copy of the executable, in place or into another file, osslsigncode verifies
it, and the signed file still runs under Wine.

Environment (set by ctest): TSU_EXE, TSU_PROBE, TSU_WINE_ROOT, TSU_SCRATCH.
"""

import itertools
import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from sources import sha256  # noqa: E402
from winesession import SOURCE, WineSession, scratch_folder, setting  # noqa: E402

SIGN = SOURCE / "scripts" / "sign.sh"
PASSWORD = "throwaway-Pa55word"  # of a key made for this test and deleted after it


def clean_environment(**extra):
    """The environment without a signing configuration of the caller's."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("TSU_SIGN_")}
    env.update(extra)
    return env


def make_certificate(folder, name, password=None):
    """A self-signed code-signing certificate and its key, in PEM files."""
    cert, key = folder / f"{name}.crt", folder / f"{name}.key"
    command = ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "2",
               "-subj", "/CN=Tessarine Uninstaller test signer",
               "-addext", "extendedKeyUsage=codeSigning",
               "-keyout", str(key), "-out", str(cert)]
    env = clean_environment()
    if password:
        env["TSU_TEST_KEY_PASSWORD"] = password
        command += ["-passout", "env:TSU_TEST_KEY_PASSWORD"]
    else:
        command += ["-noenc"]
    subprocess.run(command, check=True, capture_output=True, env=env)
    return cert, key


def verify(exe, cert):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(cert), "-in", str(exe)],
                          capture_output=True, text=True)


def unsigned_copy(signed, folder):
    out = folder / ("unsigned-" + Path(signed).name)
    out.unlink(missing_ok=True)
    subprocess.run(["osslsigncode", "remove-signature", "-in", str(signed), "-out", str(out)],
                   check=True, capture_output=True)
    return out


class Signing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = scratch_folder("signing")
        cls.cert, cls.key = make_certificate(cls.folder, "signer", PASSWORD)
        cls.original = Path(setting("TSU_EXE"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def copy(self, name):
        path = self.folder / name
        shutil.copy2(self.original, path)
        return path

    def sign(self, exe, *options, **env):
        return subprocess.run([SIGN, exe, *options], capture_output=True, text=True,
                              env=clean_environment(**env))

    def test_signed_copy_verifies_and_keeps_the_unsigned_bytes(self):
        exe = self.copy("TSUninstaller.exe")
        done = self.sign(exe, TSU_SIGN_CERT=str(self.cert), TSU_SIGN_KEY=str(self.key),
                         TSU_SIGN_PASSWORD=PASSWORD)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("TSUninstaller.exe signed", done.stdout)
        self.assertNotIn(PASSWORD, done.stdout + done.stderr)

        checked = verify(exe, self.cert)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn("Signature verification: ok", checked.stdout)
        self.assertTrue(os.access(exe, os.X_OK), "signing lost the executable bit")
        # The signature is appended: taking it off gives the build's bytes back.
        self.assertEqual(sha256(unsigned_copy(exe, self.folder)), sha256(self.original))

    def test_options_take_the_place_of_the_environment(self):
        other_cert, other_key = make_certificate(self.folder, "other")
        exe = self.copy("by-options.exe")
        done = self.sign(exe, f"--cert={other_cert}", f"--key={other_key}",
                         TSU_SIGN_CERT=str(self.cert), TSU_SIGN_KEY=str(self.key))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(verify(exe, other_cert).returncode, 0)
        self.assertNotEqual(verify(exe, self.cert).returncode, 0, "signed with the wrong one")

    def test_into_another_file_the_executable_stays_as_it_is(self):
        exe = self.copy("source.exe")
        out = self.folder / "signed" / "TSUninstaller.exe"
        done = self.sign(exe, f"--out={out}", TSU_SIGN_CERT=str(self.cert),
                         TSU_SIGN_KEY=str(self.key), TSU_SIGN_PASSWORD=PASSWORD)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(verify(out, self.cert).returncode, 0)
        self.assertEqual(sha256(exe), sha256(self.original))
        self.assertEqual(sha256(unsigned_copy(out, self.folder)), sha256(self.original))
        self.assertEqual(list(out.parent.glob(".signing.*")), [])

    def test_without_a_certificate_nothing_is_signed(self):
        exe = self.copy("plain.exe")
        out = self.folder / "unconfigured" / "plain.exe"
        out.parent.mkdir()
        out.write_bytes(b"an earlier signed file")
        for options in [("--cert=", "--key="), (f"--out={out}",)]:
            with self.subTest(options=options):
                done = self.sign(exe, *options)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn("nothing to sign plain.exe with", done.stderr)
                self.assertEqual(sha256(exe), sha256(self.original))
        self.assertFalse(out.exists(), "an earlier signed file was left")

    def test_bad_configurations_fail(self):
        cases = [
            ("certificate without key", {"TSU_SIGN_CERT": str(self.cert)}),
            ("key without certificate", {"TSU_SIGN_KEY": str(self.key)}),
            ("no password", {"TSU_SIGN_CERT": str(self.cert), "TSU_SIGN_KEY": str(self.key)}),
            ("wrong password", {"TSU_SIGN_CERT": str(self.cert), "TSU_SIGN_KEY": str(self.key),
                                "TSU_SIGN_PASSWORD": "not-" + PASSWORD}),
            ("missing key file", {"TSU_SIGN_CERT": str(self.cert),
                                  "TSU_SIGN_KEY": str(self.folder / "nothing.key")}),
        ]
        out = self.folder / "bad-out" / "bad.exe"
        for (name, env), into in itertools.product(cases, [None, out]):
            with self.subTest(name, into=into):
                exe = self.copy("bad.exe")
                done = self.sign(exe, *([f"--out={into}"] if into else []), **env)
                self.assertNotEqual(done.returncode, 0)
                self.assertNotIn(PASSWORD, done.stdout + done.stderr)
                # Never an unsigned file that looks like a finished signed build.
                if into:
                    self.assertFalse(into.exists())
                    self.assertEqual(sha256(exe), sha256(self.original))
                elif exe.exists():
                    self.assertEqual(sha256(exe), sha256(self.original))
                    self.assertNotEqual(verify(exe, self.cert).returncode, 0)
                self.assertEqual(list(self.folder.glob("**/.signing.*")), [])

    def test_signed_file_runs(self):
        exe = self.copy("TSUninstaller.exe")
        done = self.sign(exe, TSU_SIGN_CERT=str(self.cert), TSU_SIGN_KEY=str(self.key),
                         TSU_SIGN_PASSWORD=PASSWORD)
        self.assertEqual(done.returncode, 0, done.stderr)
        with WineSession("signed") as session:
            program = session.start(exe)
            window, = session.wait_for_window(program)
            self.assertEqual(session.boxes(), [])
            self.assertEqual(session.close_window(program), 0)


if __name__ == "__main__":
    unittest.main()
