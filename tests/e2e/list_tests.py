"""Prints the id of every end-to-end test, one a line, for CMake to make one
ctest entry each (tests/e2e/CMakeLists.txt)."""

import sys
import unittest
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here))


def ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from ids(test)
        else:
            yield test.id()


found = sorted(ids(unittest.defaultTestLoader.discover(str(here), pattern="test_*.py",
                                                         top_level_dir=str(here))))
broken = [test for test in found if test.startswith("unittest.loader.")]
if broken or not found:
    sys.exit(f"cannot load the end-to-end tests: {broken or 'none found'}")
print("\n".join(found))
