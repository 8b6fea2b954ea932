#!/usr/bin/env bash
# Signs a Windows executable (Authenticode, with osslsigncode): in place, or
# into the file that --out names, leaving EXE as it is. The build's `sign`
# target runs it (src/app/CMakeLists.txt); the release command signs on its
# own (scripts/release.py).
#
#   sign.sh EXE [--out=FILE] [--cert=FILE] [--key=FILE]
#
# The certificate and its private key (PEM or DER) come from the options or,
# when these are absent or empty, from TSU_SIGN_CERT and TSU_SIGN_KEY; with
# neither it fails. A key password comes only from TSU_SIGN_PASSWORD and
# reaches osslsigncode through a pipe, so that no command line or log holds it.
#
# Signing only appends a signature (and sets the header's checksum):
# `osslsigncode remove-signature` gives back the unsigned bytes.
set -euo pipefail

die() { echo "sign: $*" >&2; exit 1; }

[ $# -ge 1 ] || die "usage: sign.sh EXE [--out=FILE] [--cert=FILE] [--key=FILE]"
exe=$1
shift
out="" cert="" key=""
for option in "$@"; do
    case "$option" in
        --out=*) out=${option#--out=} ;;
        --cert=*) cert=${option#--cert=} ;;
        --key=*) key=${option#--key=} ;;
        *) die "unknown option ${option%%=*}" ;;
    esac
done
cert=${cert:-${TSU_SIGN_CERT:-}}
key=${key:-${TSU_SIGN_KEY:-}}
name=$(basename "$exe")
in_place=false
[ -n "$out" ] && ! [ "$out" -ef "$exe" ] || { out=$exe in_place=true; }

[ -f "$exe" ] || die "$exe: no such file"
# An earlier signed file is no signed copy of this one.
$in_place || rm -f -- "$out"
[ -n "$cert" ] || [ -n "$key" ] ||
    die "nothing to sign $name with: set TSU_SIGN_CERT and TSU_SIGN_KEY (or --cert, --key)"
# Half a configuration is a mistake, not a reason to ship unsigned.
[ -n "$cert" ] || die "a key is configured but no certificate (TSU_SIGN_CERT)"
[ -n "$key" ] || die "a certificate is configured but no key (TSU_SIGN_KEY)"
[ -r "$cert" ] || die "cannot read the certificate $cert"
[ -r "$key" ] || die "cannot read the key $key"
command -v osslsigncode >/dev/null || die "osslsigncode is not installed"

# Beside the signed file, so that the last step is a rename on one file system.
mkdir -p -- "$(dirname "$out")"
work=$(mktemp -d "$(dirname "$out")/.signing.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
signed=$work/$name log=$work/log

sign() {
    # setsid: no terminal, so a key that wants a password it was not given
    # fails at once instead of prompting in the middle of a build.
    setsid -w osslsigncode sign -certs "$cert" -key "$key" "$@" -h sha256 \
        -n "Tessarine Uninstaller" -in "$exe" -out "$signed" >"$log" 2>&1
}
status=0
if [ -n "${TSU_SIGN_PASSWORD:-}" ]; then
    # A path, not "-": the osslsigncode of Debian 12 (2.5) takes "-" for a file name.
    printf '%s' "$TSU_SIGN_PASSWORD" | sign -readpass /dev/stdin || status=$?
else
    sign </dev/null || status=$?
fi
if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    # No unsigned file may look like a signed one: in place, the next build
    # links again.
    rm -f -- "$out"
    die "signing $name failed"
fi
chmod --reference="$exe" -- "$signed"
mv -f -- "$signed" "$out"
echo "sign: $out signed with $(basename "$cert")"
