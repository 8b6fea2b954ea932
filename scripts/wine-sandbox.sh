#!/usr/bin/env bash
# Throwaway Wine prefixes for the tests and the run command.
#
#   wine-sandbox.sh template DIR [ARCH]  make a sealed template prefix in DIR (once);
#                                    ARCH win32 (the default) or win64 (WoW64)
#   wine-sandbox.sh fresh TEMPLATE DIR   copy the template to DIR, replacing DIR
#   wine-sandbox.sh check DIR        fail unless DIR is a sealed prefix
#
# A new prefix links its user folders to the real home folder and maps Z: to
# the machine's root. A sealed prefix has real folders instead of those links
# and no drive but C:, so nothing run inside it can reach outside it.
set -euo pipefail

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A prefix keeps the architecture it was made with; Wine refuses another one.
unset WINEARCH

die() { echo "wine-sandbox: $*" >&2; exit 1; }

user_dir() { echo "$1/drive_c/users/$(id -un)"; }

seal() {
    local prefix=$1 dir link
    [ -d "$prefix/drive_c" ] || die "$prefix is not a Wine prefix"
    while IFS= read -r -d '' link; do
        rm -f -- "$link"
        mkdir -p -- "$link"
    done < <(find "$prefix/drive_c/users" -type l -print0)
    for dir in "$prefix"/dosdevices/*; do
        case "$(basename "$dir")" in
            c:|com[0-9]*|lpt[0-9]*) ;;
            *) rm -f -- "$dir" ;;
        esac
    done
    # No automatic prefix update: it would bring the links and Z: back.
    echo disable > "$prefix/.update-timestamp"
}

check() {
    local prefix=$1 entry target
    [ -d "$prefix/drive_c" ] || die "$prefix is not a Wine prefix"
    [ "$(cat "$prefix/.update-timestamp" 2>/dev/null)" = disable ] || die "$prefix may update itself"
    for entry in "$prefix"/dosdevices/*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        # Serial and parallel ports come back on every start; they are no drives.
        case "$(basename "$entry")" in com[0-9]*|lpt[0-9]*) continue ;; esac
        [ "$(basename "$entry")" = c: ] || die "$prefix maps $(basename "$entry")"
        target=$(readlink -- "$entry")
        [ "$target" = ../drive_c ] || die "$prefix maps C: to $target"
    done
    while IFS= read -r -d '' entry; do
        target=$(readlink -f -- "$entry")
        case "$target" in
            "$(readlink -f -- "$prefix")"/*) ;;
            *) die "$entry leads outside the prefix" ;;
        esac
    done < <(find "$prefix/drive_c" -type l -print0)
}

template() {
    local prefix=$1 arch=${2:-win32} work
    case "$arch" in win32|win64) ;; *) die "unknown architecture $arch" ;; esac
    if [ -f "$prefix/.sealed" ]; then
        check "$prefix"
        grep -qx "#arch=$arch" "$prefix/system.reg" || die "$prefix is not a $arch prefix"
        return
    fi
    rm -rf --one-file-system -- "$prefix"
    work="$prefix.tmp"
    rm -rf --one-file-system -- "$work"
    mkdir -p -- "$(dirname "$prefix")"
    WINEPREFIX=$work WINEARCH=$arch wineboot -i >/dev/null 2>&1 || die "wineboot failed"
    WINEPREFIX=$work wineserver -w
    seal "$work"
    check "$work"
    touch "$work/.sealed"
    mv -- "$work" "$prefix"
}

fresh() {
    local template=$1 prefix=$2
    check "$template"
    if [ -d "$prefix" ]; then
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
        check "$prefix"
        rm -rf --one-file-system -- "$prefix"
    fi
    # The system's binaries are the template's own files under a second name:
    # Wine never writes them in place, and a name removed in the copy leaves the
    # template whole. Everything else, the registry first, is the copy's own.
    if cp -a --link -- "$template" "$prefix" 2>/dev/null; then
        own_copies "$prefix"
    else
        rm -rf --one-file-system -- "$prefix"
        cp -a -- "$template" "$prefix"
    fi
    check "$prefix"
}

# Breaks the hard link of every file of a fresh copy but the system's binaries.
own_copies() {
    local prefix=$1 file
    while IFS= read -r -d '' file; do
        cp -a -- "$file" "$file.own"
        mv -f -- "$file.own" "$file"
    done < <(find "$prefix" -type f -links +1 ! \( -path "$prefix/drive_c/windows/*" \
        \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
           -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.tlb' \
           -o -iname '*.ax' -o -iname '*.nls' -o -iname '*.ttf' -o -iname '*.fon' \
           -o -iname '*.ds' -o -iname '*.com' -o -iname '*.vxd' -o -iname '*16' \) \) -print0)
}

case "${1:-}" in
    template) template "$2" "${3:-win32}" ;;
    fresh) fresh "$2" "$3" ;;
    check) check "$2" ;;
    *) die "usage: wine-sandbox.sh template DIR [win32|win64] | fresh TEMPLATE DIR | check DIR" ;;
esac
