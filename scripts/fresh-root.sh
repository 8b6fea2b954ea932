#!/usr/bin/env bash
# A new machine on demand: builds a clean Debian root (the base system and
# nothing else) with this machine's APT sources, clones this repository's
# HEAD into it and runs the README's test command, scripts/test.sh, there.
#
#   scripts/fresh-root.sh [--keep] [--run SCRIPT] [DIR]
#                                            build the root in DIR (default
#                                            build/fresh-root), run SCRIPT there
#                                            (default scripts/test.sh; the quick
#                                            start's other one is scripts/run.sh),
#                                            remove it unless --keep
#   scripts/fresh-root.sh --in DIR CMD...    run CMD in the clone of a kept root
#
# Runs as root. The root gets /proc, /dev, a fresh /dev/shm and a private /tmp
# in a mount namespace of its own, so nothing stays mounted afterwards.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

keep=false
in_root=""
script=scripts/test.sh
while [ $# -gt 0 ]; do
    case $1 in
    --keep) keep=true ;;
    --run)
        script=$2
        shift
        ;;
    --in)
        in_root=$2
        shift
        ;;
    *) break ;;
    esac
    shift
done

# Runs "$@" inside root $1 as a login-less shell in the clone.
run_in() {
    local root
    root=$(cd "$1" && pwd)
    shift
    unshare --mount --propagation private -- bash -euo pipefail -c '
        root=$1
        shift
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
        mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$root/tmp"
        exec chroot "$root" env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            bash -c "cd /srv/repo && \"\$@\"" run "$@"
    ' run "$root" "$@"
}

if [ -n "$in_root" ]; then
    run_in "$in_root" "$@"
    exit
fi

dir=${1:-$repo/build/fresh-root}
root=$dir/root
[ "$(id -u)" -eq 0 ] || {
    echo "fresh-root: run as root" >&2
    exit 1
}
command -v mmdebstrap >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
}

# The machine's enabled APT sources, in whichever format each is written.
sources=()
[ -s /etc/apt/sources.list ] && sources+=(/etc/apt/sources.list)
for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || {
    echo "fresh-root: this machine has no APT sources" >&2
    exit 1
}
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

rm -rf --one-file-system "$root"
mkdir -p "$dir"
echo "fresh-root: building a $suite root in $root"
start=$(date +%s)
# The sources may be a dated snapshot, which this machine's APT accepts.
aptopts=()
apt-config dump | grep -qx 'Acquire::Check-Valid-Until "false";' &&
    aptopts+=(--aptopt='Acquire::Check-Valid-Until "false"')
mmdebstrap --quiet --variant=minbase --mode=root --format=directory "${aptopts[@]}" \
    "$suite" "$root" "${sources[@]}"

rev=$(git -C "$repo" rev-parse HEAD)
echo "fresh-root: cloning $rev"
git clone --quiet --no-local --no-checkout "$repo" "$root/srv/repo"
git -C "$root/srv/repo" checkout --quiet --detach "$rev"

log=$dir/$(basename "$script" .sh).log
echo "fresh-root: running $script (log: $log)"
status=0
began=$(date +%s)
run_in "$root" "$script" >"$log" 2>&1 || status=$?
ended=$(date +%s)

echo "fresh-root: $script exited $status after $((ended - began))s" \
    "($((ended - start))s with the making of the root)"
grep -E '^(host|mingw): |^tests: ' "$log" || tail -20 "$log"
$keep || rm -rf --one-file-system "$root"
exit $status
