#!/usr/bin/env bash
# The benchmarks in one command: installs the packages, builds the release
# executable and the bench's own programs (CMake targets of the mingw preset,
# which scripts/test.sh builds too), and the same release executable without
# link-time optimisation beside it, whose linker map alone splits our code by
# folder; then measures and prints the table, each budget beside its figure
# (also written to build/mingw/bench/results.md).
#
#   bench/run.sh [--startup-runs N] [--runs N] [--long-runs N] [--tree-runs N]
#   bench/run.sh --startup-only [--startup-runs N]
#   bench/run.sh --removal-only [--tree-runs N]
#   bench/run.sh --unattended-only [--tree-runs N]
#
# --startup-only measures the start-up and the first screen's peak working set
# alone, in a few minutes; --removal-only the removal of the large tree alone;
# --unattended-only the whole /S run on the large tree, with /LOG and without.
# Fails only when a run breaks, never on a figure.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

startup_only=false
for argument in "$@"; do
    [ "$argument" = --startup-only ] && startup_only=true
    [ "$argument" = --removal-only ] && startup_only=true
    [ "$argument" = --unattended-only ] && startup_only=true
done

scripts/setup.sh
# The size table reads the release link's own map.
cmake --preset mingw -DTSU_LINK_MAP=ON >/dev/null
cmake --build --preset mingw --target TSUninstaller baseline floor bench-probe bench-remove bench-decode

build=$repo/build/mingw
out=$build/bench

if ! $startup_only; then
    cmake --preset mingw -B "$out/no-lto" -DTSU_LTO=OFF -DTSU_LINK_MAP=ON \
        -DTSU_BUILD_TESTS=OFF >/dev/null
    cmake --build "$out/no-lto" --target TSUninstaller >/dev/null
fi

# The peer: makensis builds a writer, which bench.py runs once under Wine to
# write the NSIS uninstaller.
makensis -V2 -DWRITER_OUT="$out/peer-writer.exe" -DPEER_NAME=peer-uninstall.exe bench/peer.nsi

exec /usr/bin/python3 -B bench/bench.py --build "$build" "$@"
