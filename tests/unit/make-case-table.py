#!/usr/bin/env python3
"""Writes the fake file system's case folding: every character of the Basic
Multilingual Plane with a simple uppercase form of one character whose own
lowercase form it is, and that form, from Python's Unicode database. Variants
that only fold one way (final sigma, long s, dotless i, the title-case
digraphs, the Greek symbol forms) stay themselves, as the system's upcase
table keeps them.

    make-case-table.py OUT

OUT holds one "{0xLOWER, 0xUPPER}," pair a line, sorted by the first."""
import sys
import unicodedata
from pathlib import Path

pairs = []
for code in range(0x10000):
    if 0xD800 <= code <= 0xDFFF:
        continue
    upper = chr(code).upper()
    if len(upper) == 1 and ord(upper) != code and upper.lower() == chr(code):
        pairs.append((code, ord(upper)))

out = Path(sys.argv[1])
out.parent.mkdir(parents=True, exist_ok=True)
lines = [f"// Unicode {unicodedata.unidata_version}: {len(pairs)} pairs, made by make-case-table.py."]
lines += [f"{{0x{lower:04X}, 0x{upper:04X}}}," for lower, upper in pairs]
out.write_text("\n".join(lines) + "\n")
