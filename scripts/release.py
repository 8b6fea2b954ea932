"""The release command's work (scripts/release.sh installs what is missing
first): builds the release executable from the committed sources, signs it,
verifies the signature and writes the release folder.

    release.sh [--out DIR] [--from DIR] KEY [--ts URL] [--ca FILE] ...
    release.sh --unsigned [--out DIR] [--from DIR]

KEY is one of
    --cert FILE --key FILE                          a key file (PEM or DER)
    --pkcs12 FILE                                   a PKCS#12 file (key and certificate)
    --cert FILE --pkcs11-module LIB --pkcs11-key URI  a key on a PKCS#11 token

A key's password or a token's PIN comes from the environment
(TSU_SIGN_PASSWORD) or, with --password-stdin, from standard input; it
reaches openssl and osslsigncode through a pipe, never as an argument.

The release folder (build/release by default) holds TSUninstaller.exe,
TSUninstaller.exe.sha256 (sha256sum form) and build-record.json. It is
written only when everything has passed: the work happens in temporary
folders, and a failure leaves the folder as it was.
"""

import argparse
import datetime
import hashlib
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
EXE = "TSUninstaller.exe"
CHECKSUM = EXE + ".sha256"
RECORD = "build-record.json"
RELEASE_FILES = {EXE, CHECKSUM, RECORD}
DESCRIPTION = "Tessarine Uninstaller"
SIGNING_LIMIT = 120  # s, for a signature without a timestamp

# What the record names: the Debian packages that build and sign the
# executable, and those that make its committed assets.
PACKAGES = {
    "compiler": ["g++-mingw-w64-i686-posix", "gcc-mingw-w64-i686-posix"],
    "binutils": ["binutils-mingw-w64-i686"],
    "headers": ["mingw-w64-i686-dev", "mingw-w64-common"],
    "build": ["cmake", "ninja-build"],
    "signing": ["osslsigncode", "openssl", "libengine-pkcs11-openssl"],
    # pack-form.py runs in the build; make-pictures.py and make-font.py made
    # resources/ from these.
    "assets": ["python3", "python3-pil", "python3-fonttools", "fonts-dejavu-core",
               "fonts-urw-base35"],
}


class Refused(Exception):
    """Ends the command: the message, then what the tool said (if anything)."""

    def __init__(self, message, detail=""):
        super().__init__(message)
        self.detail = detail


def say(text):
    print(f"release: {text}", flush=True)


def now():
    return datetime.datetime.now(datetime.timezone.utc)


def stamp(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def run(command, secret=None, timeout=None, cwd=None, env=None):
    """Runs a tool in a session of its own (no terminal to prompt on). The
    secret, when given, is its standard input; otherwise that is empty."""
    try:
        return subprocess.run(command, input=(secret or "").encode(), capture_output=True,
                              timeout=timeout, cwd=cwd, env=env, start_new_session=True)
    except FileNotFoundError:
        raise Refused(f"{command[0]} is not installed (scripts/setup.sh installs it)")


# What osslsigncode's probing of key formats leaves in OpenSSL's error queue
# whatever went wrong.
NOISE = re.compile(r"DECODER routines:OSSL_DECODER_from_bio:unsupported|asn1 encoding routines")


def text(done):
    output = (done.stdout + done.stderr).decode(errors="replace")
    return "".join(line for line in output.splitlines(keepends=True) if not NOISE.search(line))


def first_line(command):
    """The first line of a tool's --version, up to a comma."""
    try:
        done = run(command)
    except Refused:
        return "not installed"
    lines = text(done).strip().splitlines()
    return lines[0].split(",")[0].strip() if lines else "unknown"


def package_versions(names):
    done = run(["dpkg-query", "-W", "-f", "${Package}=${Version}\\n", *names])
    found = dict(line.split("=", 1) for line in done.stdout.decode().split())
    return {name: found.get(name, "not installed") for name in names}


# --- certificates and keys ------------------------------------------------

def certificate_facts(cert_pem):
    """Subject, issuer, fingerprint and validity of the first certificate of
    a PEM text."""
    done = run(["openssl", "x509", "-noout", "-subject", "-issuer", "-startdate",
                "-enddate", "-fingerprint", "-sha256", "-nameopt", "RFC2253"], secret=cert_pem)
    if done.returncode != 0:
        raise Refused("the certificate cannot be read", text(done))
    facts = {}
    for line in done.stdout.decode().splitlines():
        name, _, value = line.partition("=")
        facts[name.strip()] = value.strip()
    parse = (lambda value: datetime.datetime.strptime(value, "%b %d %H:%M:%S %Y %Z")
             .replace(tzinfo=datetime.timezone.utc))
    return {"subject": facts.get("subject", ""), "issuer": facts.get("issuer", ""),
            "sha256_fingerprint": facts.get("sha256 Fingerprint",
                                            facts.get("SHA256 Fingerprint", "")),
            "not_before": parse(facts["notBefore"]), "not_after": parse(facts["notAfter"])}


def read_certificate(path):
    """The certificate file as PEM text (it may be PEM or DER)."""
    if not path.is_file():
        raise Refused(f"no certificate file {path}")
    data = path.read_bytes()
    if b"-----BEGIN CERTIFICATE-----" in data:
        return data.decode(errors="replace")
    done = run(["openssl", "x509", "-inform", "DER", "-in", str(path)])
    if done.returncode != 0:
        raise Refused(f"{path} holds no certificate", text(done))
    return done.stdout.decode()


def check_validity(facts):
    moment = now()
    if facts["not_after"] <= moment:
        raise Refused(f"the certificate {facts['subject']} expired on "
                      f"{stamp(facts['not_after'])}")
    if facts["not_before"] > moment:
        raise Refused(f"the certificate {facts['subject']} is not valid before "
                      f"{stamp(facts['not_before'])}")


def public_key(command, secret, failure):
    done = run(command, secret=secret)
    if done.returncode != 0:
        raise Refused(failure, text(done))
    return done.stdout


def stand_in_pe():
    """A minimal 32-bit Windows executable, headers and one section, that
    nothing runs: signed and verified before the build to try the key."""
    dos = bytearray(64)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, len(dos))
    file_header = struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, 224, 0x0102)
    optional = bytearray(224)
    struct.pack_into("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", optional, 0,
                     0x10B, 1, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x1000, 0x400000, 0x1000, 0x200,
                     4, 0, 0, 0, 4, 0, 0, 0x2000, 0x200, 0, 2, 0, 0x100000, 0x1000, 0x100000,
                     0x1000, 0, 16)
    section = struct.pack("<8sIIIIIIHHI", b".text", 0x1000, 0x1000, 0x200, 0x200, 0, 0, 0, 0,
                          0x60000020)
    headers = bytes(dos) + b"PE\0\0" + file_header + bytes(optional) + section
    return headers + bytes(0x200 - len(headers)) + b"\xC3" + bytes(0x1FF)


class Signer:
    """The key and certificate of the options, checked before any work."""

    def __init__(self, args, password):
        self.args = args
        self.password = password
        if args.pkcs12:
            self.kind = "PKCS#12 file"
            path = args.pkcs12
            if not path.is_file():
                raise Refused(f"no PKCS#12 file {path}")
            done = run(["openssl", "pkcs12", "-in", str(path), "-nokeys", "-clcerts",
                        "-passin", "stdin"], secret=password + "\n")
            if done.returncode != 0:
                raise Refused(f"cannot open {path}: "
                              + ("wrong password" if password else "it needs a password "
                                 "(TSU_SIGN_PASSWORD or --password-stdin)"), text(done))
            cert_pem = done.stdout.decode()
        else:
            cert_pem = read_certificate(args.cert)
        self.certificate = certificate_facts(cert_pem)
        check_validity(self.certificate)
        if args.key:
            self.kind = "key file"
            if not args.key.is_file():
                raise Refused(f"no key file {args.key}")
            key = public_key(["openssl", "pkey", "-in", str(args.key), "-pubout",
                              "-passin", "stdin"], password + "\n",
                             f"cannot read the key {args.key}: "
                             + ("wrong password" if password else
                                "is it encrypted? (its password: TSU_SIGN_PASSWORD or "
                                "--password-stdin)"))
            cert = public_key(["openssl", "x509", "-noout", "-pubkey"], cert_pem,
                              "the certificate's public key cannot be read")
            if key != cert:
                raise Refused(f"the key {args.key} does not match the certificate "
                              f"{self.certificate['subject']}")
        elif args.pkcs11_key:
            self.kind = "PKCS#11 token"
            if re.search(r"pin-(value|source)", args.pkcs11_key, re.IGNORECASE):
                raise Refused("the PKCS#11 URI holds a PIN: give it through "
                              "TSU_SIGN_PASSWORD or --password-stdin instead")

    def rehearse(self, work):
        """Signs and verifies a stand-in executable as the release will be
        signed: the key, the PIN, the certificate and the timestamp server
        are tried before the build, which a fault would otherwise follow."""
        stand_in = work / "stand-in.exe"
        stand_in.write_bytes(stand_in_pe())
        signed = work / "stand-in-signed.exe"
        self.sign(stand_in, signed)
        verify(signed, self.args)
        say("the key, the certificate" + (" and the timestamp server" if self.args.ts else "")
            + " work: tried on a stand-in")

    def key_options(self):
        args = self.args
        if args.pkcs12:
            return ["-pkcs12", str(args.pkcs12)]
        if args.key:
            return ["-certs", str(args.cert), "-key", str(args.key)]
        engine = ["-pkcs11engine", args.pkcs11_engine] if args.pkcs11_engine else []
        return [*engine, "-pkcs11module", args.pkcs11_module, "-certs", str(args.cert),
                "-key", args.pkcs11_key]

    def sign(self, unsigned, signed):
        args = self.args
        command = ["osslsigncode", "sign", *self.key_options()]
        if self.password:
            # A path, not "-": the osslsigncode of Debian 12 (2.5) takes "-" for a file name.
            command += ["-readpass", "/dev/stdin"]
        command += ["-h", "sha256", "-n", DESCRIPTION]
        if args.ts:
            command += ["-ts", args.ts]
        command += ["-in", str(unsigned), "-out", str(signed)]
        limit = args.ts_timeout if args.ts else SIGNING_LIMIT
        try:
            done = run(command, secret=self.password, timeout=limit)
        except subprocess.TimeoutExpired:
            if args.ts:
                raise Refused(f"the timestamp server {args.ts} did not answer within {limit} s")
            raise Refused(f"signing did not finish within {limit} s")
        output = text(done)
        if done.returncode != 0 or not signed.is_file():
            raise Refused(self.failure(output), output)

    def failure(self, output):
        if "key values mismatch" in output or "consistency of a private key" in output:
            return f"the key does not match the certificate {self.certificate['subject']}"
        if "PIN incorrect" in output or "PIN_INCORRECT" in output:
            return "the token refused the PIN"
        if "PIN_LOCKED" in output:
            return "the token's PIN is locked"
        if "No PIN" in output or "UI_process" in output:
            return "the token needs a PIN (TSU_SIGN_PASSWORD or --password-stdin)"
        if self.args.pkcs12 and "PKCS#12" in output:
            return f"cannot open {self.args.pkcs12}: wrong password"
        if self.args.ts and ("timestamp" in output.lower() or "HTTP" in output):
            return f"the timestamp server {self.args.ts} gave no timestamp"
        if self.args.pkcs11_key and ("private key" in output or "engine" in output):
            return f"the token gave no key {self.args.pkcs11_key}"
        return "signing failed"

    def record(self, signed_at):
        facts = dict(self.certificate)
        facts["not_before"] = stamp(facts["not_before"])
        facts["not_after"] = stamp(facts["not_after"])
        return {
            "key": self.kind,
            "certificate": facts,
            "digest": "sha256",
            "timestamp_server": self.args.ts,
            "signed_at": signed_at,
            "osslsigncode": first_line(["osslsigncode", "--version"]),
        }


def verify(signed, args):
    command = ["osslsigncode", "verify", "-in", str(signed)]
    if args.ca:
        command += ["-CAfile", str(args.ca)]
    tsa_ca = args.tsa_ca or args.ca
    if args.ts and tsa_ca:
        command += ["-TSA-CAfile", str(tsa_ca)]
    try:
        done = run(command, timeout=SIGNING_LIMIT)
    except subprocess.TimeoutExpired:
        raise Refused(f"osslsigncode verify did not finish within {SIGNING_LIMIT} s")
    output = text(done)
    if done.returncode != 0 or "Signature verification: ok" not in output:
        hint = "" if args.ca else " (for a certificate of your own CA, name it with --ca)"
        raise Refused("the signed file does not verify" + hint, output)
    if args.ts and "Timestamp Server Signature verification: ok" not in output:
        raise Refused("the timestamp does not verify"
                      + ("" if tsa_ca else " (name the server's CA with --tsa-ca)"), output)


def signature_removed(signed, out):
    done = run(["osslsigncode", "remove-signature", "-in", str(signed), "-out", str(out)])
    if done.returncode != 0:
        raise Refused(f"cannot take the signature off {signed}", text(done))
    return out


def is_signed(path):
    """Whether a PE file has a certificate table (its security directory)."""
    data = Path(path).read_bytes()
    try:
        pe = int.from_bytes(data[0x3C:0x40], "little")
        if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
            raise ValueError
        optional = pe + 24
        magic = int.from_bytes(data[optional:optional + 2], "little")
        directories = optional + {0x10B: 96, 0x20B: 112}[magic]
        size = int.from_bytes(data[directories + 4 * 8 + 4:directories + 4 * 8 + 8], "little")
    except (ValueError, KeyError):
        raise Refused(f"{path} is no Windows executable")
    return size != 0


# --- the build ------------------------------------------------------------

def build_environment():
    """The caller's environment without a signing configuration, which the
    build has no use for: it leaves the executable unsigned."""
    return {k: v for k, v in os.environ.items() if not k.startswith("TSU_SIGN_")}


def git(*arguments):
    done = run(["git", "-C", str(REPO), *arguments])
    if done.returncode != 0:
        raise Refused(f"git {arguments[0]} failed: the release is built from a git checkout",
                      text(done))
    return done.stdout.decode()


def headers_version():
    """The MinGW-w64 headers' own version, as _mingw.h gives it."""
    done = run(["i686-w64-mingw32-gcc-posix", "-E", "-P", "-include", "_mingw.h", "-"],
               secret="__MINGW64_VERSION_MAJOR __MINGW64_VERSION_MINOR "
                      "__MINGW64_VERSION_BUGFIX\n")
    lines = [line for line in done.stdout.decode().splitlines() if line.strip()]
    parts = lines[-1].split() if done.returncode == 0 and lines else []
    return ".".join(parts) if len(parts) == 3 and all(p.isdigit() for p in parts) else "unknown"


def python_modules(python):
    done = run([python, "-c", "import sys, PIL, fontTools; "
                "print(sys.version.split()[0], PIL.__version__, fontTools.version)"])
    parts = done.stdout.decode().split()
    if done.returncode != 0 or len(parts) != 3:
        return {"python": first_line([python, "--version"]), "error": text(done).strip()}
    return {"python": parts[0], "PIL (Pillow)": parts[1], "fontTools": parts[2]}


def tools(python):
    """The tools of the build; python: the interpreter that it ran."""
    return {
        "compiler": first_line(["i686-w64-mingw32-g++-posix", "--version"]),
        "binutils": first_line(["i686-w64-mingw32-ld", "--version"]),
        "mingw-w64 headers": headers_version(),
        "windres": first_line(["i686-w64-mingw32-windres", "--version"]),
        "osslsigncode": first_line(["osslsigncode", "--version"]),
        "cmake": first_line(["cmake", "--version"]),
        "ninja": first_line(["ninja", "--version"]),
        "python modules of the assets": python_modules(python),
        "debian packages": {group: package_versions(names)
                            for group, names in PACKAGES.items()},
    }


def build(work):
    """Builds the release executable from the sources of HEAD; gives the
    executable and the build's half of the record."""
    commit = git("rev-parse", "HEAD").strip()
    uncommitted = bool(git("status", "--porcelain", "--untracked-files=no").strip())
    if uncommitted:
        say("the work tree has uncommitted changes: they are not in the release")
    say(f"building commit {commit}")
    source, tree = work / "source", work / "build"
    source.mkdir()
    archive = subprocess.Popen(["git", "-C", str(REPO), "archive", "--format=tar", commit],
                               stdout=subprocess.PIPE)
    unpacked = subprocess.run(["tar", "-x", "-C", str(source)], stdin=archive.stdout)
    archive.stdout.close()
    if archive.wait() != 0 or unpacked.returncode != 0:
        raise Refused(f"cannot export commit {commit}")
    env = build_environment()
    for step in (["cmake", "-S", str(source), "--preset", "release", "-B", str(tree)],
                 ["cmake", "--build", str(tree), "--target", "TSUninstaller"]):
        done = run(step, cwd=source, env=env)
        if done.returncode != 0:
            raise Refused(f"the build failed: {' '.join(step[:2])}", text(done))
    exe = tree / EXE
    if not exe.is_file() or is_signed(exe):
        raise Refused("the build gave no unsigned TSUninstaller.exe")
    cache = (tree / "CMakeCache.txt").read_text(errors="replace")
    version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.MULTILINE)
    python = re.search(r"^Python3_EXECUTABLE:[A-Z]+=(.*)$", cache, re.MULTILINE)
    record = {
        "file": EXE,
        "version": version.group(1) if version else "unknown",
        "source": {"commit": commit, "uncommitted_changes_left_out": uncommitted},
        "build": {"made_at": stamp(now()), "preset": "release", "build_type": "MinSizeRel",
                  "target": "TSUninstaller",
                  "tools": tools(python.group(1) if python else "python3")},
    }
    return exe, record


def from_release(folder, work):
    """The unsigned executable and the build's record of an earlier release."""
    exe, record_file = folder / EXE, folder / RECORD
    if not exe.is_file() or not record_file.is_file():
        raise Refused(f"{folder} holds no release ({EXE} and {RECORD})")
    try:
        record = json.loads(record_file.read_text())
        expected = record["unsigned_sha256"]
        if not isinstance(record["source"], dict) or not isinstance(record["build"], dict):
            raise TypeError
    except (ValueError, KeyError, TypeError):
        raise Refused(f"{record_file} is no build record")
    unsigned = work / ("unsigned-" + EXE)
    if is_signed(exe):
        signature_removed(exe, unsigned)
    else:
        shutil.copyfile(exe, unsigned)
    if sha256(unsigned) != expected:
        raise Refused(f"{exe} is not the build that {record_file} describes")
    say(f"signing the build of commit {record['source'].get('commit', '?')} from {folder}")
    keep = ("file", "version", "source", "build")
    return unsigned, {name: record[name] for name in keep if name in record}


# --- the release folder ---------------------------------------------------

def check_out(out):
    """An existing release folder is replaced whole, so it may hold nothing
    but a release."""
    if out.is_symlink() or (out.exists() and not out.is_dir()):
        raise Refused(f"{out} is not a folder")
    if out.is_dir():
        others = sorted(entry.name for entry in out.iterdir() if entry.name not in RELEASE_FILES)
        if others:
            raise Refused(f"{out} holds other files ({', '.join(others[:3])}): name an empty "
                          "folder, a new one or an earlier release")


def put_in_place(stage, out):
    old = None
    if out.exists():
        old = Path(tempfile.mkdtemp(prefix=".release-old.", dir=out.parent))
        old.rmdir()
        out.rename(old)
    stage.rename(out)
    if old:
        shutil.rmtree(old)


def options():
    parser = argparse.ArgumentParser(
        prog="release.sh", description=" ".join(__doc__.split("\n\n")[0].split()),
        formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--out", type=Path, metavar="DIR", default=REPO / "build" / "release",
                        help="the release folder (default: build/release)")
    parser.add_argument("--from", dest="source", type=Path, metavar="DIR",
                        help="sign the build of an earlier release folder instead of building")
    parser.add_argument("--unsigned", action="store_true", help="a release without a signature")
    parser.add_argument("--cert", type=Path, metavar="FILE",
                        help="the certificate, its chain after it (PEM or DER)")
    parser.add_argument("--key", type=Path, metavar="FILE",
                        help="the certificate's private key file")
    parser.add_argument("--pkcs12", type=Path, metavar="FILE",
                        help="a PKCS#12 file with the key and certificate")
    parser.add_argument("--pkcs11-module", metavar="LIB", help="the token's PKCS#11 module")
    parser.add_argument("--pkcs11-key", metavar="URI",
                        help="the key on the token, a pkcs11: URI without a PIN")
    parser.add_argument("--pkcs11-engine", metavar="LIB",
                        help="the OpenSSL engine for the token (default: OpenSSL's pkcs11 engine)")
    parser.add_argument("--password-stdin", action="store_true",
                        help="read the key's password or the token's PIN from standard input")
    parser.add_argument("--ts", metavar="URL", help="an RFC 3161 timestamp server")
    parser.add_argument("--ts-timeout", type=int, default=60, metavar="S",
                        help="how long signing may wait for the timestamp server (default 60)")
    parser.add_argument("--ca", type=Path, metavar="FILE",
                        help="the CA certificates that verify the signature "
                             "(default: the system's)")
    parser.add_argument("--tsa-ca", type=Path, metavar="FILE",
                        help="the CA certificates that verify the timestamp (default: --ca)")
    args = parser.parse_args()

    kinds = [bool(args.key), bool(args.pkcs12), bool(args.pkcs11_key or args.pkcs11_module)]
    if args.unsigned:
        if any(kinds) or args.cert or args.ts:
            parser.error("--unsigned takes no key, certificate or timestamp server")
    elif sum(kinds) != 1:
        parser.error("name one key: --key (with --cert), --pkcs12, or --pkcs11-module with "
                     "--pkcs11-key (and --cert); or ask for --unsigned")
    elif (args.key or args.pkcs11_key) and not args.cert:
        parser.error("the key needs its certificate: --cert")
    elif args.pkcs11_key and not args.pkcs11_module or args.pkcs11_module and not args.pkcs11_key:
        parser.error("a token's key needs both --pkcs11-module and --pkcs11-key")
    elif args.pkcs12 and args.cert:
        parser.error("a PKCS#12 file brings its certificate: no --cert")
    if args.ts_timeout <= 0:
        parser.error("--ts-timeout must be a positive number of seconds")
    args.out = args.out.absolute()
    return args


def main():
    # A stopped release removes its temporary folders as a failed one does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    args = options()
    # The secret stays in this process: no tool that does not need it sees it.
    password = os.environ.pop("TSU_SIGN_PASSWORD", "")
    if args.password_stdin:
        password = sys.stdin.readline().rstrip("\r\n")
    try:
        check_out(args.out)
        signer = None if args.unsigned else Signer(args, password)
        args.out.parent.mkdir(parents=True, exist_ok=True)
        with tempfile.TemporaryDirectory(prefix=".release-work.", dir=args.out.parent) as work:
            work = Path(work)
            if signer:
                signer.rehearse(work)
            if args.source:
                unsigned, record = from_release(args.source.absolute(), work)
            else:
                unsigned, record = build(work)
            stage = Path(tempfile.mkdtemp(prefix=".release-new.", dir=work))
            released = stage / EXE
            record["unsigned_sha256"] = sha256(unsigned)
            if signer:
                signed_at = stamp(now())
                signer.sign(unsigned, released)
                verify(released, args)
                back = signature_removed(released, work / "signature-removed.exe")
                if back.read_bytes() != unsigned.read_bytes():
                    raise Refused("the signed file without its signature differs from the build")
                record["signed"] = True
                record["signature"] = signer.record(signed_at)
            else:
                shutil.copyfile(unsigned, released)
                record["signed"] = False
                record["signature"] = None
                record["note"] = "unsigned: made with --unsigned"
            released.chmod(0o755)
            stage.chmod(0o755)
            digest = sha256(released)
            record["sha256"] = digest
            (stage / CHECKSUM).write_text(f"{digest}  {EXE}\n")
            (stage / RECORD).write_text(json.dumps(record, indent=2, ensure_ascii=False) + "\n")
            check_out(args.out)
            put_in_place(stage, args.out)
    except Refused as refused:
        # What the tool said first: the command's own message is the last line.
        if refused.detail.strip():
            print(refused.detail.rstrip(), file=sys.stderr)
        print(f"release: {refused}; nothing was written", file=sys.stderr)
        return 1

    shown = os.path.relpath(args.out) if args.out.is_relative_to(Path.cwd()) else str(args.out)
    if signer:
        timestamp = f", timestamped by {args.ts}" if args.ts else ", no timestamp"
        say(f"{shown}/{EXE} signed with the {signer.kind} of {signer.certificate['subject']}"
            f"{timestamp}; osslsigncode verify: ok")
        say(f"its signature removed gives the build byte for byte (SHA-256 "
            f"{record['unsigned_sha256']})")
    else:
        say(f"{shown}/{EXE} is unsigned (--unsigned)")
    say(f"SHA-256 {digest}  ({shown}/{CHECKSUM})")
    say(f"build record: {shown}/{RECORD}; ship {shown}/{EXE}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
