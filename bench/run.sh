#!/usr/bin/env bash
# The benchmarks in one command: installs the packages, builds the release
# executable and the bench's own programs (CMake targets of the mingw preset,
# which scripts/test.sh builds too), then measures and prints the table (also
# written to build/mingw/bench/results.md).
#
#   bench/run.sh [--runs N] [--long-runs N] [--tree-runs N]
#
# Fails only when a run breaks, never on a figure.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

scripts/setup.sh
# The size table reads the release link's own map.
cmake --preset mingw -DTSU_LINK_MAP=ON >/dev/null
cmake --build --preset mingw --target TSUninstaller baseline bench-probe bench-remove

build=$repo/build/mingw
out=$build/bench

# The peer: makensis builds a writer, which bench.py runs once under Wine to
# write the NSIS uninstaller.
makensis -V2 -DWRITER_OUT="$out/peer-writer.exe" -DPEER_NAME=peer-uninstall.exe bench/peer.nsi

exec /usr/bin/python3 -B bench/bench.py --build "$build" "$@"
