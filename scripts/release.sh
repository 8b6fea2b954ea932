#!/usr/bin/env bash
# The release command: builds the release executable from the committed
# sources, signs and verifies it, and writes it with its checksum and build
# record to build/release/ (--help lists the options).
set -euo pipefail
scripts=$(dirname "$0")

# The set-up needs no secret of the caller, nor its standard input (--password-stdin).
env -u TSU_SIGN_PASSWORD "$scripts/setup.sh" </dev/null >&2
exec /usr/bin/python3 -B "$scripts/release.py" "$@"
