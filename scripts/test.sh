#!/usr/bin/env bash
# Builds both trees and runs every test: the host unit tests, then the Windows
# tests under Wine (registry, files, the whole procedure, the real window).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
status=0
summary=()
passed=0
failed=0
for preset in host mingw; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    log=$(mktemp)
    ctest --preset "$preset" -j "$jobs" --timeout 600 2>&1 | tee "$log" || status=1
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    summary+=("$preset: ${line:-no summary}")
    if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
        failed=$((failed + BASH_REMATCH[1]))
        passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
    else
        status=1
    fi
    rm -f "$log"
done

echo
printf '%s\n' "${summary[@]}"
echo "tests: $passed passed, $failed failed"
exit $status
