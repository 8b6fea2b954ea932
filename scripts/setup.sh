#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the run command
# need. Idempotent: installs only what is missing. Recommended packages are
# left out; those that change what the tests see are named here.
set -euo pipefail

packages=(
    cmake ninja-build g++ googletest
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    wine wine32:i386 wine64
    # Recommended by Wine, and seen by the tests: the faces that stand in for
    # missing ones, in message boxes and for a typeface the system lacks.
    fonts-liberation
    xvfb xdotool x11-utils imagemagick
    python3 python3-pil python3-fonttools fonts-dejavu-core fonts-urw-base35
    osslsigncode openssl python3-pefile
    # The release command: the commit it builds, a key on a PKCS#11 token (and
    # its tests' soft token), the process list its tests read.
    git softhsm2 libengine-pkcs11-openssl procps
    nsis
)

need_i386=false
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=true

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done

if $need_i386 || [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $need_i386 && $sudo dpkg --add-architecture i386
    echo "setup: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi
