#!/usr/bin/env bash
# Builds both trees and runs every test: the host unit tests, then the Windows
# tests under Wine (registry, files, the whole procedure, the real window).
# Each tree is one CMake workflow preset (configure, build, test); the closing
# counts come from the JUnit file that its test preset writes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

# Honoured by every step of a workflow; set them lower to share the machine.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# The Wine tests mostly wait, so more run at once than there are cores: four
# a core, at least eight and at most sixteen (measured: docs/TESTING.md).
cores=$(nproc)
tests_at_once=$((cores * 4))
[ "$tests_at_once" -ge 8 ] || tests_at_once=8
[ "$tests_at_once" -le 16 ] || tests_at_once=16
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$tests_at_once}

# "PASSED FAILED" of a ctest JUnit file, counted as ctest counts: a test that
# skips itself passes, one that could not start fails, a disabled one is left
# out.
counts() {
    /usr/bin/python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET

passed = failed = 0
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    status, skipped = case.get("status"), case.find("skipped")
    if status == "run" or (status == "notrun" and skipped is not None
                           and skipped.get("message", "").startswith("SKIP_")):
        passed += 1
    elif status != "disabled":
        failed += 1
print(passed, failed)
EOF
}

status=0
summary=()
passed=0
failed=0
for preset in host mingw; do
    junit=build/$preset/junit.xml
    rm -f "$junit"
    cmake --workflow --preset "$preset" || status=1
    if [ -s "$junit" ] && read -r p f < <(counts "$junit"); then
        summary+=("$preset: $p passed, $f failed")
        passed=$((passed + p))
        failed=$((failed + f))
        [ "$f" -eq 0 ] || status=1
    else
        summary+=("$preset: no test results ($junit)")
        status=1
    fi
done

echo
printf '%s\n' "${summary[@]}"
echo "tests: $passed passed, $failed failed"
exit $status
