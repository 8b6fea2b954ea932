#!/usr/bin/env bash
# Runs a Windows program under Wine, in a fresh sealed prefix of its own.
#   wine-run.sh WINE_ROOT PROGRAM [ARGS...]
# The program is copied into the prefix's C: drive (the prefix has no other
# drive) and started from there, with the files that TSU_WINE_FILES names
# (separated by ':') beside it. TSU_WINEARCH=win64 runs it in a 64-bit prefix
# (WoW64) instead of a 32-bit one. Exit code: the program's.
#
# Folders of the prefix, each DIR relative to it, made as needed:
#   TSU_WINE_HOME=DIR             HOME is that folder, and no XDG_* variable is set
#   TSU_WINE_DRIVES="d:=DIR ..."  maps more drives (D: to Y:) there, as links
#                                 "../DIR" in dosdevices; removed before the final check
#   TSU_WINE_MOUNTS="DIR:SIZE ..." mounts a tmpfs of that size at each (as root),
#                                 unmounted at the end; the program finds those
#                                 mounted in TSU_WINE_MOUNTED, or why not in
#                                 TSU_WINE_MOUNT_ERROR
set -euo pipefail

root=$1 program=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
sandbox=$here/../scripts/wine-sandbox.sh

# Wine takes only an absolute WINEPREFIX.
mkdir -p "$root/prefixes"
root=$(cd "$root" && pwd)
arch=${TSU_WINEARCH:-win32}
case "$arch" in
    win32) template=$root/template ;;
    win64) template=$root/template-win64 ;;
    *) echo "wine-run: unknown TSU_WINEARCH $arch" >&2; exit 2 ;;
esac
flock "$template.lock" "$sandbox" template "$template" "$arch"
name=$(basename "$program" .exe)
prefix=$(mktemp -d "$root/prefixes/$name.XXXXXX")
rmdir "$prefix"
"$sandbox" fresh "$template" "$prefix"

mkdir -p "$prefix/drive_c/tsu"
cp -- "$program" "$prefix/drive_c/tsu/$name.exe"
IFS=: read -ra beside <<<"${TSU_WINE_FILES:-}"
for file in "${beside[@]}"; do
    cp -- "$file" "$prefix/drive_c/tsu/"
done

export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=${WINEDEBUG:--all}
export TSU_PREFIX=$prefix
drives=() mounted=()
cleanup() {
    wineserver -k 2>/dev/null || true
    local dir letter
    for dir in "${mounted[@]}"; do
        umount -- "$prefix/$dir" 2>/dev/null || umount -l -- "$prefix/$dir"
    done
    for letter in "${drives[@]}"; do
        rm -f -- "$prefix/dosdevices/$letter"
    done
    [ -n "${TSU_KEEP_PREFIX:-}" ] || { "$sandbox" check "$prefix" && rm -rf --one-file-system -- "$prefix"; }
}
trap cleanup EXIT

# A folder of the prefix by its relative path, made; nothing outside it.
folder() {
    case "/$1/" in
        //|*//*|*/../*|*/./*) echo "wine-run: $1 is no folder inside the prefix" >&2; exit 2 ;;
    esac
    case "$1" in /*) echo "wine-run: $1 is no folder inside the prefix" >&2; exit 2 ;; esac
    mkdir -p -- "$prefix/$1"
    case "$(readlink -f -- "$prefix/$1")/" in
        "$(readlink -f -- "$prefix")"/*) ;;
        *) echo "wine-run: $1 leads outside the prefix" >&2; exit 2 ;;
    esac
}

if [ -n "${TSU_WINE_HOME:-}" ]; then
    folder "$TSU_WINE_HOME"
    export HOME=$prefix/$TSU_WINE_HOME
    while read -r variable; do unset "$variable"; done < <(compgen -v XDG_ || true)
fi
for entry in ${TSU_WINE_DRIVES:-}; do
    letter=${entry%%=*} dir=${entry#*=}
    case "$letter" in
        [d-y]:) ;;
        *) echo "wine-run: cannot map $letter (D: to Y: only)" >&2; exit 2 ;;
    esac
    folder "$dir"
    drives+=("$letter")
    ln -s -- "../$dir" "$prefix/dosdevices/$letter"
done
mount_error=
for entry in ${TSU_WINE_MOUNTS:-}; do
    dir=${entry%:*} size=${entry##*:}
    folder "$dir"
    if [ "$(id -u)" != 0 ]; then
        mount_error="only root mounts file systems here"
    elif said=$(mount -t tmpfs -o "size=$size,mode=755" tsu-test "$prefix/$dir" 2>&1); then
        mounted+=("$dir")
    else
        mount_error="mount of a tmpfs at $dir: $said"
    fi
done
export TSU_WINE_MOUNTED="${mounted[*]}"
[ -z "$mount_error" ] || export TSU_WINE_MOUNT_ERROR=$mount_error

cd "$prefix/drive_c/tsu"
set +e
wine "C:\\tsu\\$name.exe" "$@"
rc=$?
wineserver -w
exit $rc
