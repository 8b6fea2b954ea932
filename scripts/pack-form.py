#!/usr/bin/env python3
"""Packs the form description and the files it names into one resource.

    pack-form.py OUT FORM FILE...

The resource is the description's text, a NUL, then each file as its base
name, a NUL, a 32-bit little-endian size and its bytes, in the order given.
"""
import os
import struct
import sys


def main(out, form, files):
    with open(form, "rb") as f:
        text = f.read()
    if b"\0" in text:
        sys.exit(f"{form}: the description holds a NUL")
    parts = [text, b"\0"]
    for path in files:
        with open(path, "rb") as f:
            data = f.read()
        parts += [os.path.basename(path).encode("ascii"), b"\0", struct.pack("<I", len(data)), data]
    with open(out, "wb") as f:
        f.write(b"".join(parts))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
