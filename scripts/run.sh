#!/usr/bin/env bash
# Builds the uninstaller and lets it remove a launcher installation staged in a
# sealed Wine prefix (build/mingw/wine/run; never your own ~/.wine). On your
# display when DISPLAY is set; otherwise under a private Xvfb, driven to the
# end, with a screenshot of each screen in build/mingw/run-screens/. The
# private Xvfb takes the first free display from :140 on (never :0);
# --display N runs it on :N instead, DISPLAY set or not.
#
#   scripts/run.sh [--display N]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target TSUninstaller tsu-launcher

exec /usr/bin/python3 -B scripts/run.py --build build/mingw \
    --launcher build/mingw/tests/support/tsu-launcher.exe "$@"
