"""The release command, scripts/release.sh, offline: one build of the
committed sources, signed with throwaway keys in every form the command takes
(a key file, a PKCS#12 file, a key on a SoftHSM token), timestamped by a
server on the loopback that answers with `openssl ts -reply`, and the bad
inputs that must end it with nothing written. Every openssl and osslsigncode
that the command starts goes through a shim that logs its arguments and
environment, where no password or PIN may appear.

Environment (set by ctest): TSU_SCRATCH.
"""

import hashlib
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from sources import sha256  # noqa: E402
from test_signing import clean_environment, make_certificate, unsigned_copy  # noqa: E402
from winesession import SOURCE, scratch_folder  # noqa: E402

RELEASE = SOURCE / "scripts" / "release.sh"
SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so"
# Of keys and a token made for this test and deleted after it.
PASSWORD = "throwaway-release-Pa55"
PIN = "739184"
WRONG_PIN = "184739"
SO_PIN = "55378008"
TOKEN_KEY = "pkcs11:token=tsu-release;object=signer;type=private"
SECRETS = [PASSWORD, PIN, WRONG_PIN]
RELEASE_FILES = ["TSUninstaller.exe", "TSUninstaller.exe.sha256", "build-record.json"]


def openssl(*arguments, **env):
    done = subprocess.run(["openssl", *arguments], capture_output=True, text=True,
                          env=clean_environment(**env))
    if done.returncode != 0:
        raise AssertionError(f"openssl {arguments[0]} failed:\n{done.stderr}")
    return done.stdout


def expired_certificate(folder):
    """A code-signing certificate that was valid for January 2020 only."""
    ca = folder / "expired-ca"
    ca.mkdir()
    (ca / "index.txt").write_text("")
    (ca / "serial").write_text("01\n")
    (ca / "ca.cnf").write_text(f"""\
[ ca ]
default_ca = throwaway
[ throwaway ]
database = {ca}/index.txt
serial = {ca}/serial
new_certs_dir = {ca}
default_md = sha256
policy = any
x509_extensions = signer
[ any ]
commonName = supplied
[ signer ]
basicConstraints = CA:FALSE
keyUsage = digitalSignature
extendedKeyUsage = codeSigning
""")
    cert, key, request = folder / "expired.crt", folder / "expired.key", ca / "expired.csr"
    openssl("req", "-new", "-newkey", "rsa:2048", "-noenc", "-keyout", str(key),
            "-out", str(request), "-subj", "/CN=Tessarine Uninstaller expired signer")
    openssl("ca", "-batch", "-config", str(ca / "ca.cnf"), "-selfsign", "-keyfile", str(key),
            "-in", str(request), "-out", str(cert), "-notext",
            "-startdate", "20200101000000Z", "-enddate", "20200201000000Z")
    return cert, key


class Token:
    """A SoftHSM token in a folder of its own, holding the given keys (PEM
    files) under their labels."""

    def __init__(self, folder, keys):
        folder.mkdir()
        (folder / "tokens").mkdir()
        self.conf = folder / "softhsm2.conf"
        self.conf.write_text(f"directories.tokendir = {folder / 'tokens'}\n"
                             "objectstore.backend = file\nlog.level = ERROR\n")
        self.util("--init-token", "--free", "--label", "tsu-release",
                  "--pin", PIN, "--so-pin", SO_PIN)
        for number, (label, key) in enumerate(keys.items(), start=1):
            pkcs8 = folder / f"{label}.p8"
            openssl("pkcs8", "-topk8", "-nocrypt", "-in", str(key), "-out", str(pkcs8))
            self.util("--import", str(pkcs8), "--token", "tsu-release", "--label", label,
                      "--id", f"{number:02x}", "--pin", PIN)

    def util(self, *arguments):
        done = subprocess.run(["softhsm2-util", *arguments], capture_output=True, text=True,
                              env=clean_environment(SOFTHSM2_CONF=str(self.conf)))
        if done.returncode != 0:
            raise AssertionError(f"softhsm2-util {arguments[0]} failed:\n"
                                 f"{done.stdout}{done.stderr}")


class TimestampAuthority:
    """An RFC 3161 server on the loopback: POST / answers with `openssl ts
    -reply`, POST /broken with an HTTP error."""

    def __init__(self, folder):
        folder.mkdir()
        self.cert, key = folder / "tsa.crt", folder / "tsa.key"
        openssl("req", "-x509", "-newkey", "rsa:2048", "-noenc", "-days", "2", "-sha256",
                "-subj", "/CN=Tessarine test timestamps",
                "-addext", "extendedKeyUsage=critical,timeStamping",
                "-keyout", str(key), "-out", str(self.cert))
        (folder / "serial").write_text("01\n")
        config = folder / "tsa.cnf"
        config.write_text(f"""\
[ tsa ]
default_tsa = throwaway
[ throwaway ]
serial = {folder}/serial
signer_cert = {self.cert}
signer_key = {key}
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
""")
        self.requests = []
        requests = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                requests.append(self.path)
                if self.path == "/broken":
                    self.send_error(500)
                    return
                with tempfile.NamedTemporaryFile(dir=folder, suffix=".tsq") as file:
                    file.write(query)
                    file.flush()
                    reply = subprocess.run(["openssl", "ts", "-reply", "-config", str(config),
                                            "-queryfile", file.name],
                                           capture_output=True, timeout=30).stdout
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_port}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class SilentServer:
    """A port on the loopback whose connections are taken by the system and
    never answered."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.url = f"http://127.0.0.1:{self.socket.getsockname()[1]}/"

    def close(self):
        self.socket.close()


def make_shims(folder, log):
    """openssl and osslsigncode in front of the real ones: each start logs its
    arguments and its environment, one line each."""
    folder.mkdir()
    for tool in ["openssl", "osslsigncode"]:
        real = shutil.which(tool)
        shim = folder / tool
        shim.write_text(f"""#!/bin/sh
printf '%s ' {tool} "$@" >>'{log}'
echo >>'{log}'
env | tr '\\n' ' ' >>'{log}'
echo >>'{log}'
exec '{real}' "$@"
""")
        shim.chmod(0o755)


def verify(exe, *options):
    return subprocess.run(["osslsigncode", "verify", *options, "-in", str(exe)],
                          capture_output=True, text=True)


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = scratch_folder("release")
        cls.servers = []
        try:
            cls.prepare()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def prepare(cls):
        keys = cls.folder / "keys"
        keys.mkdir()
        cls.cert, cls.key = make_certificate(keys, "signer")
        cls.locked_cert, cls.locked_key = make_certificate(keys, "locked", PASSWORD)
        cls.other_cert, cls.other_key = make_certificate(keys, "other")
        cls.expired_cert, cls.expired_key = expired_certificate(keys)
        cls.pkcs12 = keys / "signer.p12"
        openssl("pkcs12", "-export", "-in", str(cls.cert), "-inkey", str(cls.key),
                "-out", str(cls.pkcs12), "-passout", "env:TSU_TEST_P12", TSU_TEST_P12=PASSWORD)
        # Every certificate that signs is its own CA.
        cls.trusted = keys / "trusted.pem"
        cls.trusted.write_text("".join(Path(c).read_text() for c in
                                       [cls.cert, cls.locked_cert, cls.other_cert]))
        cls.token = Token(cls.folder / "token", {"signer": cls.key, "expired": cls.expired_key})
        cls.tsa = TimestampAuthority(cls.folder / "tsa")
        cls.servers.append(cls.tsa)
        cls.silent = SilentServer()
        cls.servers.append(cls.silent)
        cls.log = cls.folder / "tools.log"
        make_shims(cls.folder / "shims", cls.log)

        # The one build, signed with the key file; every other case signs it again.
        cls.built = cls.folder / "built"
        done = cls.release("--cert", cls.cert, "--key", cls.key, "--ca", cls.cert,
                           "--out", cls.built)
        if done.returncode != 0:
            raise AssertionError(f"the release failed:\n{done.stdout}{done.stderr}")
        cls.build_output = done.stdout
        cls.record = json.loads((cls.built / "build-record.json").read_text())
        cls.unsigned = unsigned_copy(cls.built / "TSUninstaller.exe", cls.folder).read_bytes()

    def setUp(self):
        # A token of its own for each test: a test's logins, the wrong PINs
        # among them, leave nothing in the token the next test uses.
        type(self).token = Token(self.folder / f"token-{self._testMethodName}",
                                 {"signer": self.key, "expired": self.expired_key})

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers:
            server.close()
        shutil.rmtree(cls.folder)

    @classmethod
    def release(cls, *arguments, stdin="", **env):
        environment = clean_environment(SOFTHSM2_CONF=str(cls.token.conf), **env)
        environment["PATH"] = f"{cls.folder / 'shims'}:{environment['PATH']}"
        # The loopback directly, whatever proxy the caller has.
        for name in ["http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                     "ALL_PROXY"]:
            environment.pop(name, None)
        environment["no_proxy"] = "127.0.0.1"
        return subprocess.run([RELEASE, *map(str, arguments)], capture_output=True, text=True,
                              input=stdin, env=environment, timeout=600)

    def token_key(self, label="signer"):
        return ["--pkcs11-module", SOFTHSM, "--pkcs11-key", TOKEN_KEY.replace("signer", label)]

    def assertNoSecret(self, *texts):
        for secret in SECRETS:
            for written in texts:
                self.assertNotIn(secret, written)

    def assertNoSecretGiven(self):
        """No openssl or osslsigncode saw a password or PIN in its arguments or
        its environment."""
        lines = self.log.read_text().splitlines()
        self.assertTrue(any(line.startswith("osslsigncode sign ") for line in lines))
        self.assertNoSecret(*lines)
        self.log.unlink()

    def assertRelease(self, folder):
        """The folder holds a release of the build: the three files, a
        checksum that matches, and a record of the same build."""
        self.assertEqual(sorted(p.name for p in folder.iterdir()), sorted(RELEASE_FILES))
        exe = folder / "TSUninstaller.exe"
        line = (folder / "TSUninstaller.exe.sha256").read_text()
        self.assertRegex(line, r"^[0-9a-f]{64}  TSUninstaller\.exe\n\Z")
        self.assertEqual(line.split()[0], sha256(exe))
        checked = subprocess.run(["sha256sum", "--check", "--strict", "TSUninstaller.exe.sha256"],
                                 cwd=folder, capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertTrue(os.access(exe, os.X_OK))
        record = json.loads((folder / "build-record.json").read_text())
        self.assertEqual(record["sha256"], sha256(exe))
        self.assertEqual(record["unsigned_sha256"], hashlib.sha256(self.unsigned).hexdigest())
        for part in ["source", "build", "version"]:
            self.assertEqual(record[part], self.record[part])
        return exe, record

    def test_the_build_is_of_the_commit_and_records_its_tools(self):
        commit = subprocess.run(["git", "-C", str(SOURCE), "rev-parse", "HEAD"],
                                capture_output=True, text=True, check=True).stdout.strip()
        self.assertIn(f"building commit {commit}", self.build_output)
        exe, record = self.assertRelease(self.built)
        self.assertEqual(record["source"]["commit"], commit)
        self.assertTrue(record["signed"])
        self.assertEqual(record["signature"]["key"], "key file")
        self.assertEqual(record["version"], os.environ.get("TSU_VERSION", record["version"]))
        tools = record["build"]["tools"]
        expected = {
            "compiler": r"^i686-w64-mingw32-g\+\+-posix .*\d",
            "binutils": r"^GNU ld .* \d+\.\d+",
            "mingw-w64 headers": r"^\d+\.\d+\.\d+$",
            "windres": r"^GNU windres .* \d+\.\d+",
            "osslsigncode": r"^osslsigncode \d+\.\d+",
        }
        for name, pattern in expected.items():
            with self.subTest(name):
                self.assertRegex(tools[name], pattern)
        self.assertRegex(tools["python modules of the assets"]["PIL (Pillow)"], r"^\d+\.\d+")
        self.assertRegex(tools["python modules of the assets"]["fontTools"], r"^\d+\.\d+")
        packages = tools["debian packages"]
        for group, name in [("compiler", "g++-mingw-w64-i686-posix"),
                            ("binutils", "binutils-mingw-w64-i686"),
                            ("headers", "mingw-w64-i686-dev"), ("signing", "osslsigncode"),
                            ("assets", "python3-pil"), ("assets", "python3-fonttools")]:
            with self.subTest(name):
                self.assertRegex(packages[group][name], r"^\d")
        self.assertEqual(verify(exe, "-CAfile", str(self.cert)).returncode, 0)

    def test_signed_releases(self):
        token, ts = self.token_key(), ["--ts", self.tsa.url, "--tsa-ca", self.tsa.cert]
        cases = [
            # name, arguments, environment, standard input, key kind
            ("key file", ["--cert", self.cert, "--key", self.key], {}, "", "key file"),
            ("key file, its password from the environment",
             ["--cert", self.locked_cert, "--key", self.locked_key],
             {"TSU_SIGN_PASSWORD": PASSWORD}, "", "key file"),
            ("key file, its password through a pipe",
             ["--cert", self.locked_cert, "--key", self.locked_key, "--password-stdin"],
             {}, PASSWORD + "\n", "key file"),
            ("PKCS#12 file", ["--pkcs12", self.pkcs12], {"TSU_SIGN_PASSWORD": PASSWORD}, "",
             "PKCS#12 file"),
            ("PKCS#11 token", ["--cert", self.cert, *token], {"TSU_SIGN_PASSWORD": PIN}, "",
             "PKCS#11 token"),
            ("key file, timestamped", ["--cert", self.cert, "--key", self.key, *ts], {}, "",
             "key file"),
            ("PKCS#11 token, its PIN through a pipe, timestamped",
             ["--cert", self.cert, *token, "--password-stdin", *ts], {}, PIN + "\n",
             "PKCS#11 token"),
        ]
        for number, (name, arguments, env, stdin, kind) in enumerate(cases):
            with self.subTest(name):
                out = self.folder / f"signed-{number}"
                asked = len(self.tsa.requests)
                done = self.release("--from", self.built, *arguments, "--ca", self.trusted,
                                    "--out", out, stdin=stdin, **env)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertIn("osslsigncode verify: ok", done.stdout)
                self.assertNoSecret(done.stdout, done.stderr)
                self.assertNoSecretGiven()
                exe, record = self.assertRelease(out)
                self.assertTrue(record["signed"])
                self.assertEqual(record["signature"]["key"], kind)
                timestamped = "--ts" in arguments
                self.assertEqual(record["signature"]["timestamp_server"],
                                 self.tsa.url if timestamped else None)
                # Once for the stand-in that tries the key, once for the release.
                self.assertEqual(len(self.tsa.requests) - asked, 2 * int(timestamped))

                tsa = ["-TSA-CAfile", str(self.tsa.cert)] if timestamped else []
                checked = verify(exe, "-CAfile", str(self.trusted), *tsa)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
                self.assertIn("Signature verification: ok", checked.stdout)
                if timestamped:
                    self.assertIn("Timestamp Server Signature verification: ok", checked.stdout)
                self.assertEqual(unsigned_copy(exe, self.folder).read_bytes(), self.unsigned)

    def test_unsigned_only_when_asked(self):
        out = self.folder / "unsigned"
        done = self.release("--from", self.built, "--unsigned", "--out", out)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("is unsigned (--unsigned)", done.stdout)
        exe, record = self.assertRelease(out)
        self.assertEqual(exe.read_bytes(), self.unsigned)
        self.assertFalse(record["signed"])
        self.assertIsNone(record["signature"])
        self.assertIn("--unsigned", record["note"])
        self.assertNotEqual(verify(exe).returncode, 0)

        # Without a key and without --unsigned: nothing.
        done = self.release("--from", self.built, "--out", self.folder / "no-key")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("--unsigned", done.stderr)
        self.assertFalse((self.folder / "no-key").exists())

    def test_bad_input_writes_nothing(self):
        token = self.token_key()
        changed = self.folder / "changed"
        shutil.copytree(self.built, changed)
        with open(changed / "TSUninstaller.exe", "r+b") as exe:
            exe.seek(0x400)
            exe.write(b"\xcc")
        cases = [
            # name, arguments, environment, standard input, what the message says
            ("a timestamp server that does not answer",
             ["--cert", self.cert, "--key", self.key, "--ts", self.silent.url,
              "--ts-timeout", "3"], {}, "",
             f"the timestamp server {self.silent.url} did not answer within 3 s"),
            ("a timestamp server that answers with an error",
             ["--cert", self.cert, "--key", self.key, "--ts", self.tsa.url + "broken"], {}, "",
             "gave no timestamp"),
            ("a key file's wrong password",
             ["--cert", self.locked_cert, "--key", self.locked_key],
             {"TSU_SIGN_PASSWORD": "not-" + PASSWORD}, "", "wrong password"),
            ("a key file's wrong password through a pipe",
             ["--cert", self.locked_cert, "--key", self.locked_key, "--password-stdin"],
             {}, "not-" + PASSWORD, "wrong password"),
            ("a key file without its password",
             ["--cert", self.locked_cert, "--key", self.locked_key], {}, "", "encrypted"),
            ("a PKCS#12 file's wrong password", ["--pkcs12", self.pkcs12],
             {"TSU_SIGN_PASSWORD": "not-" + PASSWORD}, "", "wrong password"),
            ("a token's wrong PIN", ["--cert", self.cert, *token],
             {"TSU_SIGN_PASSWORD": WRONG_PIN}, "", "the token refused the PIN"),
            ("a token's wrong PIN through a pipe", ["--cert", self.cert, *token,
                                                    "--password-stdin"],
             {}, WRONG_PIN + "\n", "the token refused the PIN"),
            ("a token without its PIN", ["--cert", self.cert, *token], {}, "",
             "the token needs a PIN"),
            ("a PIN in the token's URI",
             ["--cert", self.cert, "--pkcs11-module", SOFTHSM,
              "--pkcs11-key", TOKEN_KEY + ";pin-value=" + PIN], {}, "", "holds a PIN"),
            ("a key file that does not match its certificate",
             ["--cert", self.cert, "--key", self.other_key], {}, "",
             "does not match the certificate"),
            ("a token's key that does not match its certificate",
             ["--cert", self.other_cert, *token], {"TSU_SIGN_PASSWORD": PIN}, "",
             "does not match the certificate"),
            ("an expired certificate", ["--cert", self.expired_cert, "--key", self.expired_key],
             {}, "", "expired on 2020-02-01"),
            ("an expired certificate of a token's key",
             ["--cert", self.expired_cert, *self.token_key("expired")],
             {"TSU_SIGN_PASSWORD": PIN}, "", "expired on 2020-02-01"),
            ("a signature that cannot be verified",
             ["--cert", self.cert, "--key", self.key, "--ca", self.other_cert], {}, "",
             "does not verify"),
        ]
        earlier = self.folder / "earlier"
        shutil.copytree(self.built, earlier)
        before = {name: (earlier / name).read_bytes() for name in RELEASE_FILES}
        for number, (name, arguments, env, stdin, message) in enumerate(cases):
            if "--ca" not in arguments:
                arguments = [*arguments, "--ca", self.trusted]
            for out in [self.folder / f"failed-{number}", earlier]:
                with self.subTest(name, over_a_release=out == earlier):
                    entries = sorted(self.folder.iterdir())
                    done = self.release("--from", self.built, *arguments, "--out", out,
                                        stdin=stdin, **env)
                    self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                    # The command's own message is the last line, after the tool's.
                    last = done.stderr.splitlines()[-1]
                    self.assertTrue(last.startswith("release: "), done.stderr)
                    self.assertIn(message, last)
                    self.assertIn("nothing was written", last)
                    self.assertNoSecret(done.stdout, done.stderr)
                    self.assertEqual(sorted(self.folder.iterdir()), entries)
                    self.assertEqual({n: (earlier / n).read_bytes() for n in RELEASE_FILES},
                                     before)
        lines = self.log.read_text().splitlines()
        self.assertNoSecret(*lines)

        for name, arguments, message in [
                ("an executable that is not the recorded build", ["--from", changed],
                 "is not the build that"),
                ("no release to sign", ["--from", self.folder / "keys"], "holds no release")]:
            with self.subTest(name):
                out = self.folder / "not-built"
                done = self.release(*arguments, "--cert", self.cert, "--key", self.key,
                                    "--ca", self.cert, "--out", out)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn(message, done.stderr)
                self.assertFalse(out.exists())

    def test_a_fault_of_the_key_shows_before_the_build(self):
        """The key, the PIN, the certificate and the timestamp server are tried
        on a stand-in first: a fault ends the command before it builds, and
        its message is the last line."""
        token = self.token_key()
        cases = [
            ("a token's wrong PIN", ["--cert", self.cert, *token],
             {"TSU_SIGN_PASSWORD": WRONG_PIN}, "the token refused the PIN"),
            ("a timestamp server that does not answer",
             ["--cert", self.cert, "--key", self.key, "--ts", self.silent.url,
              "--ts-timeout", "3"], {}, "did not answer within 3 s"),
            ("a key file that does not match its certificate",
             ["--cert", self.cert, "--key", self.other_key], {}, "does not match"),
            ("a signature that cannot be verified",
             ["--cert", self.cert, "--key", self.key, "--ca", self.other_cert], {},
             "does not verify"),
        ]
        for name, arguments, env, message in cases:
            if "--ca" not in arguments:
                arguments = [*arguments, "--ca", self.trusted]
            with self.subTest(name):
                out = self.folder / "never-built"
                done = self.release(*arguments, "--out", out, **env)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertNotIn("building commit", done.stdout)
                last = done.stderr.splitlines()[-1]
                self.assertTrue(last.startswith("release: ") and message in last, done.stderr)
                self.assertFalse(out.exists())
                self.assertNoSecret(done.stdout, done.stderr)

    def test_no_secret_in_any_command_line_while_signing(self):
        """What ps shows while osslsigncode waits for a silent timestamp server
        with a token's PIN, and a key's password, in hand."""
        for name, arguments, env in [
                ("PKCS#11 token", ["--cert", self.cert, *self.token_key()],
                 {"TSU_SIGN_PASSWORD": PIN}),
                ("key file", ["--cert", self.locked_cert, "--key", self.locked_key],
                 {"TSU_SIGN_PASSWORD": PASSWORD})]:
            with self.subTest(name):
                environment = clean_environment(SOFTHSM2_CONF=str(self.token.conf), **env)
                release = subprocess.Popen(
                    [RELEASE, "--from", self.built, *map(str, arguments), "--ca", self.trusted,
                     "--ts", self.silent.url, "--ts-timeout", "20",
                     "--out", self.folder / "watched"],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                    env=environment)
                try:
                    seen = []
                    for _ in range(200):
                        listing = subprocess.run(["ps", "-eww", "-o", "args="],
                                                 capture_output=True, text=True).stdout
                        seen = [line for line in listing.splitlines()
                                if line.startswith("osslsigncode sign")]
                        if seen:
                            break
                        release.poll() is None or self.fail("the release ended before signing")
                        threading.Event().wait(0.1)
                    self.assertTrue(seen, "osslsigncode never showed in ps")
                    self.assertIn(self.silent.url, seen[0])
                    self.assertNoSecret(listing)
                finally:
                    # Stopped, it ends what it started and leaves nothing.
                    release.terminate()
                    release.communicate(timeout=60)
                self.assertEqual(release.returncode, 143)
                self.assertFalse(any(path.name.startswith(".release-") or path.name == "watched"
                                     for path in self.folder.iterdir()))
                listing = subprocess.run(["ps", "-eww", "-o", "args="],
                                         capture_output=True, text=True).stdout
                self.assertNotIn(self.silent.url, listing)

    def test_a_folder_of_other_files_is_never_replaced(self):
        out = self.folder / "someone-elses"
        out.mkdir()
        (out / "notes.txt").write_text("mine\n")
        done = self.release("--from", self.built, "--unsigned", "--out", out)
        self.assertEqual(done.returncode, 1)
        self.assertIn("holds other files (notes.txt)", done.stderr)
        self.assertEqual([p.name for p in out.iterdir()], ["notes.txt"])


if __name__ == "__main__":
    unittest.main()
