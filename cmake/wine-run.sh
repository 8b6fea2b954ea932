#!/usr/bin/env bash
# Runs a Windows program under Wine, in a fresh sealed prefix of its own.
#   wine-run.sh WINE_ROOT PROGRAM [ARGS...]
# The program is copied into the prefix's C: drive (the prefix has no other
# drive) and started from there, with the files that TSU_WINE_FILES names
# (separated by ':') beside it. TSU_WINEARCH=win64 runs it in a 64-bit prefix
# (WoW64) instead of a 32-bit one. Exit code: the program's.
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
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -n "${TSU_KEEP_PREFIX:-}" ] || { "$sandbox" check "$prefix" && rm -rf --one-file-system -- "$prefix"; }
}
trap cleanup EXIT

cd "$prefix/drive_c/tsu"
set +e
wine "C:\\tsu\\$name.exe" "$@"
rc=$?
wineserver -w
exit $rc
