#!/usr/bin/env python3
"""Writes the PNG decoder's test pictures and what each must give.

    make-png-cases.py OUT PICTURE...

For each case OUT holds NAME.png and a line of OUT/cases.txt:

    NAME ok WIDTH HEIGHT ALPHA   decodes; NAME.pixels holds the rows, packed
    NAME check                   the check refuses it
    NAME decode                  the check passes it, decoding fails

The expected pixels come from elsewhere than the decoder: the given pictures
through Pillow, the made ones from the pixels they were made of. They are
blue, green, red (and alpha), the colours premultiplied by alpha rounded to
the nearest, as the system's codecs under Wine give them.
"""
import random
import struct
import sys
import zlib
from pathlib import Path

from PIL import Image

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def ihdr(width, height, alpha=False, depth=8, colour=None, compression=0, filtering=0,
         interlace=0) -> bytes:
    colour = (6 if alpha else 2) if colour is None else colour
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, compression,
                                      filtering, interlace))


def png(header: bytes, stream: bytes, parts=1, before=b"") -> bytes:
    """The stream in parts IDAT chunks (some may be empty), after header and before."""
    cuts = sorted(random.Random(len(stream)).randrange(len(stream) + 1) for _ in range(parts - 1))
    pieces = [stream[a:b] for a, b in zip([0] + cuts, cuts + [len(stream)])]
    return (SIGNATURE + header + before + b"".join(chunk(b"IDAT", p) for p in pieces)
            + chunk(b"IEND", b""))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filtered(rows: list, bpp: int, filters: list) -> bytes:
    """The rows, each behind its filter type and filtered by it."""
    out = bytearray()
    above = bytes(len(rows[0]))
    for row, kind in zip(rows, filters):
        line = bytearray([kind])
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = above[i]
            c = above[i - bpp] if i >= bpp else 0
            predicted = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
            line.append((x - predicted) & 0xFF)
        out += line
        above = row
    return bytes(out)


def expected(rows: list, alpha: bool) -> bytes:
    out = bytearray()
    step = 4 if alpha else 3
    for row in rows:
        for i in range(0, len(row), step):
            r, g, b = row[i:i + 3]
            if alpha:
                a = row[i + 3]
                out += bytes(((b * a + 127) // 255, (g * a + 127) // 255, (r * a + 127) // 255, a))
            else:
                out += bytes((b, g, r))
    return bytes(out)


def pixels(width, height, alpha, seed) -> list:
    """Rows of noise, gradients and repeats: literals, short and far matches."""
    rng = random.Random(seed)
    step = 4 if alpha else 3
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            kind = (x // 7 + y // 5) % 3
            if kind == 0:
                pixel = [rng.randrange(256) for _ in range(step)]
            elif kind == 1:
                pixel = [(x * 3 + y) & 255, (x + y * 2) & 255, (x * y) & 255, 255 - x % 256]
            else:
                pixel = [40, 200, 90, (0, 255, 128)[y % 3]]
            row += bytes(pixel[:step])
        rows.append(bytes(row))
    return rows


def compress(data: bytes, how: str) -> bytes:
    if how == "stored":
        packer = zlib.compressobj(0)
    elif how == "fixed":
        packer = zlib.compressobj(9, zlib.DEFLATED, 15, 9, zlib.Z_FIXED)
    else:
        packer = zlib.compressobj(9)
    return packer.compress(data) + packer.flush()


class Bits:
    """A deflate stream written by hand, for what no compressor writes."""

    def __init__(self):
        self.bits = []

    def put(self, value, count):  # a number, lowest bit first
        self.bits += [(value >> i) & 1 for i in range(count)]
        return self

    def code(self, value, count):  # a Huffman code, highest bit first
        self.bits += [(value >> i) & 1 for i in reversed(range(count))]
        return self

    def fixed(self, symbol):
        if symbol < 144:
            return self.code(0x30 + symbol, 8)
        if symbol < 256:
            return self.code(0x190 + symbol - 144, 9)
        if symbol < 280:
            return self.code(symbol - 256, 7)
        return self.code(0xC0 + symbol - 280, 8)

    def zlib(self, adler=1) -> bytes:
        bits = self.bits + [0] * (-len(self.bits) % 8)
        body = bytes(sum(bits[i + k] << k for k in range(8)) for i in range(0, len(bits), 8))
        return b"\x78\x01" + body + struct.pack(">I", adler)


def flip_compressed(stream: bytes) -> bytes:
    """The stream with one byte of its compressed data changed, where zlib
    itself then fails."""
    for at in range(len(stream) // 2, len(stream) - 4):
        broken = stream[:at] + bytes([stream[at] ^ 0x10]) + stream[at + 1:]
        try:
            zlib.decompress(broken)
        except zlib.error:
            return broken
    raise SystemExit("no byte to flip")


def good_cases(pictures):
    for path in pictures:
        image = Image.open(path)
        alpha = image.mode == "RGBA"
        if image.mode not in ("RGB", "RGBA"):
            raise SystemExit(f"{path}: mode {image.mode}")
        data = image.tobytes()
        step = 4 if alpha else 3
        rows = [data[y * image.width * step:(y + 1) * image.width * step]
                for y in range(image.height)]
        yield Path(path).stem, Path(path).read_bytes(), (image.width, image.height, alpha), \
            expected(rows, alpha)

    for how in ("stored", "fixed", "dynamic"):
        for alpha in (False, True):
            width, height = (37, 23) if how != "stored" else (211, 120)
            rows = pixels(width, height, alpha, seed=len(how) * 2 + alpha)
            filters = [y % 5 for y in range(height)]
            step = 4 if alpha else 3
            stream = compress(filtered(rows, step, filters), how)
            name = f"{how}-{'rgba' if alpha else 'rgb'}"
            yield name, png(ihdr(width, height, alpha), stream, parts=3), \
                (width, height, alpha), expected(rows, alpha)

    # Each filter alone over a whole picture, with matches reaching nearly
    # the whole window back.
    block = pixels(40, 200, True, seed=9)
    rows = block + block[:25] + pixels(40, 10, True, seed=10) + block[25:]
    for kind in range(5):
        stream = compress(filtered(rows, 4, [kind] * len(rows)), "dynamic")
        yield f"filter-{kind}", png(ihdr(40, len(rows), True), stream), \
            (40, len(rows), True), expected(rows, True)

    one = [bytes((200, 100, 50, 128))]
    yield "one-pixel", png(ihdr(1, 1, True), compress(filtered(one, 4, [4]), "fixed"),
                           before=chunk(b"tEXt", b"Comment\0made for the test")
                           + chunk(b"PLTE", bytes(range(6)))), (1, 1, True), expected(one, True)


def damaged_cases():
    """Each broken one way: (name, bytes, where it fails)."""
    rows = pixels(9, 7, False, seed=1)
    raw = filtered(rows, 3, [y % 5 for y in range(7)])
    stream = compress(raw, "dynamic")
    head = ihdr(9, 7)
    whole = png(head, stream)
    idat = whole.index(b"IDAT") - 4

    yield "signature", b"\x88" + whole[1:], "check"
    yield "signature-only", SIGNATURE, "check"
    yield "empty", b"", "check"
    yield "header-crc", whole[:29] + bytes([whole[29] ^ 1]) + whole[30:], "check"
    yield "data-crc", whole[:idat + 9] + bytes([whole[idat + 9] ^ 1]) + whole[idat + 10:], "check"
    yield "chunk-too-long", whole[:idat] + struct.pack(">I", 1 << 20) + whole[idat + 4:], "check"
    for name, header in [
        ("palette", ihdr(9, 7, colour=3)), ("grey", ihdr(9, 7, colour=0)),
        ("grey-alpha", ihdr(9, 7, colour=4)), ("depth-16", ihdr(9, 7, depth=16)),
        ("depth-16-alpha", ihdr(9, 7, alpha=True, depth=16)), ("depth-4", ihdr(9, 7, depth=4)),
        ("interlaced", ihdr(9, 7, interlace=1)), ("compression-1", ihdr(9, 7, compression=1)),
        ("filter-method-1", ihdr(9, 7, filtering=1)), ("zero-width", ihdr(0, 7)),
        ("zero-height", ihdr(9, 0)), ("huge", ihdr(0x7FFFFFFF, 0x7FFFFFFF)),
        ("overflowing", ihdr(0x10000, 0x10001)), ("header-size",
                                                   chunk(b"IHDR", head[8:21] + b"\0")),
    ]:
        yield name, png(header, stream), "check"
    text = chunk(b"tEXt", b"Comment\0x")
    yield "header-not-first", SIGNATURE + text + whole[8:], "check"
    yield "no-data", SIGNATURE + head + chunk(b"IEND", b""), "check"
    yield "no-end", whole[:-12], "check"
    yield "after-end", whole + b"\0", "check"
    yield "chunk-after-end", whole + text, "check"
    yield "end-with-data", whole[:-12] + chunk(b"IEND", b"x"), "check"
    yield "data-split", SIGNATURE + head + chunk(b"IDAT", stream[:20]) + text \
        + chunk(b"IDAT", stream[20:]) + chunk(b"IEND", b""), "check"
    yield "unknown-critical", png(head, stream, before=chunk(b"ABCD", b"")), "check"
    yield "second-header", png(head, stream, before=head), "check"

    # The chunks whole; the compressed data or what it holds is not.
    def bad(name, body):
        return name, png(head, body), "decode"

    yield bad("flipped", flip_compressed(stream))
    yield bad("adler", stream[:-1] + bytes([stream[-1] ^ 1]))
    yield bad("cut-stream", stream[:len(stream) // 2])
    yield bad("cut-adler", stream[:-2])
    yield bad("trailing", stream + b"\0")
    yield bad("header-check", bytes([0x78, 0x9D]) + stream[2:])
    yield bad("method-7", bytes([0x77, 0x85]) + stream[2:])
    yield bad("window-64k", bytes([0x88, 0x98]) + stream[2:])
    yield bad("dictionary", bytes([0x78, 0xBB]) + stream[2:])
    yield bad("short-by-a-row", compress(raw[:-(1 + 9 * 3)], "dynamic"))
    yield bad("short-by-a-byte", compress(raw[:-1], "dynamic"))
    yield bad("long-by-a-byte", compress(raw + b"\0", "dynamic"))
    yield bad("filter-5", compress(raw[:28] + b"\x05" + raw[29:], "dynamic"))
    stored = compress(raw, "stored")
    yield bad("stored-length", stored[:5] + bytes([stored[5] ^ 1]) + stored[6:])
    yield bad("cut-stored", stored[:len(stored) // 2])
    adler = zlib.adler32(raw)
    yield bad("block-type-3", Bits().put(1, 1).put(3, 2).zlib(adler))
    yield bad("before-start", Bits().put(1, 1).put(1, 2).fixed(257).code(0, 5).zlib(adler))
    yield bad("literal-286", Bits().put(1, 1).put(1, 2).fixed(65).fixed(286).zlib(adler))
    yield bad("distance-30", Bits().put(1, 1).put(1, 2).fixed(65).fixed(257).code(30, 5)
              .zlib(adler))
    yield bad("no-last-block", Bits().put(0, 1).put(1, 2).fixed(256).zlib(adler))

    def dynamic(literals, distances, lengths):
        """A dynamic block's header: code length codes of these lengths, in
        the format's order."""
        bits = Bits().put(1, 1).put(2, 2).put(literals - 257, 5).put(distances - 1, 5)
        bits.put(len(lengths) - 4, 4)
        for length in lengths:
            bits.put(length, 3)
        return bits

    yield bad("literals-287", dynamic(287, 1, [2] * 4).put(0, 8).zlib(adler))
    yield bad("distances-31", dynamic(257, 31, [2] * 4).put(0, 8).zlib(adler))
    yield bad("lengths-oversubscribed", dynamic(257, 1, [1] * 19).put(0, 8).zlib(adler))
    # The code length codes 16 and 0 (one bit each: 0 is 0, 16 is 1), 18 and 0.
    yield bad("repeat-first", dynamic(257, 1, [1, 0, 0, 1]).code(1, 1).put(0, 2).zlib(adler))
    zeros = dynamic(257, 1, [0, 0, 1, 1])
    yield bad("repeat-past-end", zeros.code(1, 1).put(127, 7).code(1, 1).put(127, 7)
              .zlib(adler))
    no_end = dynamic(257, 1, [0, 0, 1, 1])
    yield bad("no-end-code", no_end.code(1, 1).put(127, 7).code(1, 1).put(109, 7).zlib(adler))


def main(out: Path, pictures) -> None:
    out.mkdir(parents=True, exist_ok=True)
    lines = []
    for name, data, (width, height, alpha), rows in good_cases(pictures):
        (out / f"{name}.png").write_bytes(data)
        (out / f"{name}.pixels").write_bytes(rows)
        lines.append(f"{name} ok {width} {height} {int(alpha)}")
    for name, data, stage in damaged_cases():
        (out / f"bad-{name}.png").write_bytes(data)
        lines.append(f"bad-{name} {stage}")
    (out / "cases.txt").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(Path(sys.argv[1]), sys.argv[2:])
