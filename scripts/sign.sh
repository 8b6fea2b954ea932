#!/usr/bin/env bash
# Signs a Windows executable in place (Authenticode, with osslsigncode), or
# says that it stays unsigned when no certificate is configured.
#
#   sign.sh EXE [--cert=FILE] [--key=FILE]
#
# The certificate and its private key (PEM or DER) come from the options or,
# when these are absent or empty, from TSU_SIGN_CERT and TSU_SIGN_KEY. A key
# password comes only from TSU_SIGN_PASSWORD and reaches osslsigncode through
# a pipe, so that no command line or log holds it.
#
# Signing only appends a signature (and sets the header's checksum):
# `osslsigncode remove-signature` gives back the unsigned bytes.
set -euo pipefail

die() { echo "sign: $*" >&2; exit 1; }

[ $# -ge 1 ] || die "usage: sign.sh EXE [--cert=FILE] [--key=FILE]"
exe=$1
shift
cert="" key=""
for option in "$@"; do
    case "$option" in
        --cert=*) cert=${option#--cert=} ;;
        --key=*) key=${option#--key=} ;;
        *) die "unknown option ${option%%=*}" ;;
    esac
done
cert=${cert:-${TSU_SIGN_CERT:-}}
key=${key:-${TSU_SIGN_KEY:-}}
name=$(basename "$exe")

[ -f "$exe" ] || die "$exe: no such file"
if [ -z "$cert" ] && [ -z "$key" ]; then
    echo "sign: $name is unsigned (set TSU_SIGN_CERT and TSU_SIGN_KEY to sign it)"
    exit 0
fi
# Half a configuration is a mistake, not a reason to ship unsigned.
[ -n "$cert" ] || die "a key is configured but no certificate (TSU_SIGN_CERT)"
[ -n "$key" ] || die "a certificate is configured but no key (TSU_SIGN_KEY)"
[ -r "$cert" ] || die "cannot read the certificate $cert"
[ -r "$key" ] || die "cannot read the key $key"
command -v osslsigncode >/dev/null || die "osslsigncode is not installed"

# Beside the executable, so that the last step is a rename on one file system.
work=$(mktemp -d "$(dirname "$exe")/.signing.XXXXXX")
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
    # No unsigned file may look like a finished build: the next build links again.
    rm -f -- "$exe"
    die "signing $name failed"
fi
chmod --reference="$exe" -- "$signed"
mv -f -- "$signed" "$exe"
echo "sign: $name signed with $(basename "$cert")"
