#!/usr/bin/env bash
# The benchmarks in one command: installs the packages, builds the release
# executable (mingw preset) and the bench's own programs, then measures and
# prints the table (also written to build/mingw/bench/results.md).
#
#   bench/run.sh [--runs N] [--long-runs N]
#
# Fails only when a run breaks, never on a figure.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

scripts/setup.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target TSUninstaller

build=$repo/build/mingw
out=$build/bench
mkdir -p "$out"

# The bench's programs, built by the release's compiler with its flags.
cxx=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' \
      "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
[ -n "$cxx" ] || { echo "bench: no C++ compiler in $build" >&2; exit 1; }
flags=(-std=c++20 -Os -DNDEBUG -Wall -Wextra -Wpedantic -Wshadow -Werror
       -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0600 -DWINVER=0x0600 -I"$repo/src"
       -municode -static -static-libgcc -static-libstdc++ -Wl,--gc-sections -s)
"$cxx" "${flags[@]}" -mwindows bench/baseline.cpp -o "$out/baseline.exe"
"$cxx" "${flags[@]}" bench/probe.cpp -o "$out/bench-probe.exe" -lpsapi

# The peer: makensis builds a writer, which bench.py runs once under Wine to
# write the NSIS uninstaller.
makensis -V2 -DWRITER_OUT="$out/peer-writer.exe" -DPEER_NAME=peer-uninstall.exe bench/peer.nsi

exec /usr/bin/python3 -B bench/bench.py --build "$build" "$@"
