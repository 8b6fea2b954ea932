#!/usr/bin/env bash
# Builds both trees and runs every test: the host unit tests, then the Windows
# tests under Wine (registry, files, the whole procedure, the real window).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
status=0
summary=()
for preset in host mingw; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    log=$(mktemp)
    ctest --preset "$preset" -j "$jobs" --timeout 600 2>&1 | tee "$log" || status=1
    summary+=("$preset: $(grep -E 'tests passed, [0-9]+ tests failed' "$log" || echo 'no summary')")
    rm -f "$log"
done

echo
printf '%s\n' "${summary[@]}"
exit $status
