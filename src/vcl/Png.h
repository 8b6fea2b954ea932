#pragma once

// PNG pictures read without a window system: 8-bit truecolour, with or
// without alpha, not interlaced. Anything else fails, as does damaged or
// truncated data; nothing is read outside the bytes given. Portable.

#include <cstddef>
#include <cstdint>

#include "base/Error.h"

namespace vcl::png {

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool alpha = false;

    // Bytes of one of Decode's pixels.
    int PixelBytes() const { return alpha ? 4 : 3; }
    bool operator==(const Header&) const = default;
};

// The header, when the bytes are a whole picture of the kind Decode reads:
// the signature, every chunk within the bytes with its CRC right, IHDR first,
// the IDAT chunks together, IEND last. The pixel data is not decompressed.
base::Result<Header> Check(const void* data, std::size_t size);

// The pixels of a picture with this header, the top row first, stride bytes
// from one row to the next (at least width * PixelBytes()): blue, green, red,
// and with alpha the colours premultiplied by it, rounded to the nearest, then
// alpha. Fails on damaged compressed data and on more or fewer pixels than
// the header gives; rows already written then stay.
base::Status Decode(const void* data, std::size_t size, const Header& header, std::uint8_t* pixels,
                    std::size_t stride);

#if defined(TSU_PNG_STAMPS)
// Built so by bench/decode.cpp alone: the time-stamp counter's ticks that the
// decodings so far spent in each step besides the inflation itself.
struct Stamps {
    std::uint64_t adler = 0;    // the stream's checksum
    std::uint64_t filters = 0;  // the rows unfiltered
    std::uint64_t pixels = 0;   // the rows written out as the bitmap's pixels
    std::uint64_t window = 0;   // the decompressed bytes moved down to make room
};
extern Stamps stamps;
#endif

}  // namespace vcl::png
