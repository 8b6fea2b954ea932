#include "vcl/Png.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Reports.h"

namespace vcl::png {

#if defined(TSU_PNG_STAMPS)
Stamps stamps;
#define TSU_PNG_STAMP(part, statement)                      \
    do {                                                    \
        const std::uint64_t begun = __builtin_ia32_rdtsc(); \
        statement;                                          \
        stamps.part += __builtin_ia32_rdtsc() - begun;      \
    } while (0)
#else
#define TSU_PNG_STAMP(part, statement) statement
#endif

namespace {

using Byte = std::uint8_t;

constexpr Byte kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
// A bound that keeps every size below within 32 bits: 1 GiB of 32-bit pixels.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

constexpr std::uint32_t Tag(const char (&name)[5]) {
    return std::uint32_t(Byte(name[0])) << 24 | std::uint32_t(Byte(name[1])) << 16 |
           std::uint32_t(Byte(name[2])) << 8 | Byte(name[3]);
}
constexpr std::uint32_t kIHDR = Tag("IHDR"), kPLTE = Tag("PLTE"), kIDAT = Tag("IDAT"),
                        kIEND = Tag("IEND");

std::uint32_t BigEndian32(const Byte* at) {
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 |
           at[3];
}

std::uint32_t Crc32(const Byte* data, std::size_t size) {
    // Made at the first call rather than stored: 1 KiB less in the file.
    static std::uint32_t table[256];
    if (!table[1]) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    while (size--) crc = table[(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t Adler32(std::uint32_t adler, const Byte* data, std::size_t size) {
    constexpr std::uint32_t kBase = 65521;
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size) {
        // The most bytes before b could pass 32 bits.
        std::size_t run = size < 5552 ? size : 5552;
        size -= run;
        for (; run >= 4; run -= 4, data += 4) {
            a += data[0];
            b += a;
            a += data[1];
            b += a;
            a += data[2];
            b += a;
            a += data[3];
            b += a;
        }
        while (run--) {
            a += *data++;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return b << 16 | a;
}

struct Chunk {
    std::uint32_t type = 0;
    const Byte* data = nullptr;
    std::uint32_t size = 0;

    bool CrcRight() const { return Crc32(data - 4, size + 4) == BigEndian32(data + size); }
    // Its type's first letter is a capital: a decoder must know it.
    bool Critical() const { return !(type & 0x20000000u); }
};

// The chunks after the signature, each whole within the bytes.
class Chunks {
public:
    Chunks(const Byte* png, std::size_t size) : at_(png + 8), end_(png + size) {}

    // The next chunk; false at the end of the bytes or at a chunk that does
    // not fit in them.
    bool Next(Chunk& chunk) {
        const std::size_t left = static_cast<std::size_t>(end_ - at_);
        if (left < 12) return false;
        const std::uint32_t size = BigEndian32(at_);
        if (size > left - 12) return false;
        chunk = {BigEndian32(at_ + 4), at_ + 8, size};
        at_ += 12 + std::size_t{size};
        return true;
    }
    bool AtEnd() const { return at_ == end_; }

private:
    const Byte* at_;
    const Byte* end_;
};

// The signature and the header chunk, of a kind Decode reads; chunks then
// stands after it.
bool ReadHeader(const Byte* png, std::size_t size, Chunks& chunks, Chunk& chunk, Header& header) {
    if (size < 8 || std::memcmp(png, kSignature, 8) != 0) return false;
    if (!chunks.Next(chunk) || chunk.type != kIHDR || chunk.size != 13) return false;
    const Byte* fields = chunk.data;
    header.width = BigEndian32(fields);
    header.height = BigEndian32(fields + 4);
    header.alpha = fields[9] == 6;
    // Depth 8, truecolour (2) or with alpha (6), compression, filter method
    // and interlace 0.
    const bool kind = fields[8] == 8 && (fields[9] == 2 || fields[9] == 6) && fields[10] == 0 &&
                      fields[11] == 0 && fields[12] == 0;
    return kind && header.width && header.height &&
           std::uint64_t{header.width} * header.height <= kMaxPixels;
}

// The compressed stream: the data of the IDAT chunks, one after another.
class Source {
public:
    explicit Source(Chunks chunks) : chunks_(chunks) {}

    // The next byte, or -1 after the last IDAT chunk.
    int Next() { return at_ != end_ ? *at_++ : NextChunk(); }

private:
    int NextChunk() {
        while (at_ == end_) {
            Chunk chunk;
            if (ended_ || !chunks_.Next(chunk)) return -1;
            if (chunk.type != kIDAT) {
                ended_ = started_;
                continue;
            }
            started_ = true;
            at_ = chunk.data;
            end_ = chunk.data + chunk.size;
        }
        return *at_++;
    }

    Chunks chunks_;
    const Byte* at_ = nullptr;
    const Byte* end_ = nullptr;
    bool started_ = false;
    bool ended_ = false;
};

// The stream's bits, the lowest of each byte first.
class Bits {
public:
    explicit Bits(Source& source) : source_(source) {}

    // n (at most 16) bits as a number, their first bit lowest; -1 when the
    // stream ends first.
    int Take(int n) {
        if (count_ < n) {
            Fill();
            if (count_ < n) return -1;
        }
        const int value = static_cast<int>(buffer_ & ((1u << n) - 1));
        Drop(n);
        return value;
    }
    // The next bits without taking them: zeros past the stream's end.
    std::uint32_t Peek() {
        if (count_ < 16) Fill();
        return buffer_;
    }
    int Count() const { return count_; }
    void Drop(int n) {
        buffer_ >>= n;
        count_ -= n;
    }
    void ToByte() { Drop(count_ % 8); }
    // Nothing is left: no bit held, no byte to come.
    bool Done() { return count_ == 0 && source_.Next() < 0; }

private:
    void Fill() {
        while (count_ <= 24) {
            const int next = source_.Next();
            if (next < 0) return;
            buffer_ |= std::uint32_t(next) << count_;
            count_ += 8;
        }
    }

    Source& source_;
    std::uint32_t buffer_ = 0;
    int count_ = 0;
};

constexpr int kMaxCodeBits = 15;
constexpr int kFastBits = 10;

// A canonical Huffman code: the codes of up to kFastBits bits looked up from
// the next bits at once, longer ones walked one bit at a time.
class Huffman {
public:
    // From each symbol's code length (0: none). False for lengths that need
    // more codes than there are; a code with some left over is kept, and those
    // left over fail when read.
    bool Build(const Byte* lengths, int symbols) {
        counts_.fill(0);
        fast_.fill(0);
        for (int s = 0; s < symbols; ++s) ++counts_[lengths[s]];
        counts_[0] = 0;
        std::array<std::uint16_t, kMaxCodeBits + 2> offsets{};
        int left = 1;
        for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
            left = 2 * left - counts_[bits];
            if (left < 0) return false;
            offsets[bits + 1] = static_cast<std::uint16_t>(offsets[bits] + counts_[bits]);
        }
        std::array<std::uint16_t, kMaxCodeBits + 2> next = offsets;
        for (int s = 0; s < symbols; ++s) {
            if (lengths[s]) symbols_[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
        }
        // The short codes into the table, by their bits as they arrive.
        unsigned code = 0;
        int index = 0;
        for (int bits = 1; bits <= kFastBits; ++bits) {
            for (int n = 0; n < counts_[bits]; ++n, ++code, ++index) {
                unsigned reversed = 0;
                for (int b = 0; b < bits; ++b) reversed |= ((code >> b) & 1) << (bits - 1 - b);
                for (unsigned at = reversed; at < fast_.size(); at += 1u << bits) {
                    fast_[at] = static_cast<std::uint16_t>(symbols_[index] << 4 | bits);
                }
            }
            code <<= 1;
        }
        return true;
    }

    // The next symbol, or -1 for bits that are no code or not all there.
    int Read(Bits& bits) const {
        const std::uint32_t next = bits.Peek();
        if (const unsigned entry = fast_[next & (fast_.size() - 1)]) {
            const int length = static_cast<int>(entry & 15);
            if (length > bits.Count()) return -1;
            bits.Drop(length);
            return static_cast<int>(entry >> 4);
        }
        int code = 0, first = 0, index = 0;
        for (int length = 1; length <= kMaxCodeBits && length <= bits.Count(); ++length) {
            code |= static_cast<int>((next >> (length - 1)) & 1);
            const int count = counts_[length];
            if (code - first < count) {
                bits.Drop(length);
                return symbols_[index + code - first];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::array<std::uint16_t, kMaxCodeBits + 1> counts_{};
    std::array<std::uint16_t, 288> symbols_{};
    std::array<std::uint16_t, 1u << kFastBits> fast_{};
};

// The decompressed bytes: the last 32 KiB of them kept for the copies, and
// each row, once complete, unfiltered against the one above it and written
// out as the bitmap's pixels.
class Rows {
public:
    static constexpr std::size_t kWindow = 32768;
    static constexpr std::size_t kLongest = 258;  // bytes of one copy

    Rows(const Header& header, Byte* pixels, std::size_t stride)
        : header_(header),
          pixels_(pixels),
          stride_(stride),
          pixelBytes_(static_cast<std::size_t>(header.PixelBytes())),
          rowBytes_(1 + header.width * pixelBytes_),
          bytes_(2 * kWindow + rowBytes_),
          line_(rowBytes_ - 1),
          above_(line_.size()) {}

    // Room for one copy or literal at bytes()[end()] on; false when the rows
    // have no room for what came.
    bool Reserve() { return end_ <= bytes_.size() - kLongest || Flush(); }
    Byte* bytes() { return bytes_.data(); }
    std::size_t& end() { return end_; }

    // Every byte in the rows and all of them there.
    bool Finish() { return Flush() && row_ == header_.height && start_ == end_; }
    std::uint32_t Adler() const { return adler_; }

private:
    // The complete rows out, then all but the last 32 KiB and the row begun
    // dropped.
    bool Flush() {
        for (; end_ - start_ >= rowBytes_; start_ += rowBytes_) {
            if (row_ == header_.height || !EndRow(bytes_.data() + start_)) return false;
        }
        const std::size_t keep = end_ - std::min(start_, end_ > kWindow ? end_ - kWindow : 0);
        TSU_PNG_STAMP(window, std::memmove(bytes_.data(), bytes_.data() + end_ - keep, keep));
        start_ -= end_ - keep;
        end_ = keep;
        return true;
    }

    bool EndRow(const Byte* raw) {
        TSU_PNG_STAMP(adler, adler_ = Adler32(adler_, raw, rowBytes_));
        if (*raw > 4) return false;
        Byte* row = line_.data();
        TSU_PNG_STAMP(filters, Unfilter(*raw, raw + 1, row, above_.data()));
        TSU_PNG_STAMP(pixels, Emit(row, pixels_ + row_ * stride_));
        ++row_;
        line_.swap(above_);
        return true;
    }

    // Of left, up and corner, the nearest to left + up - corner; ties in
    // that order. Written to choose without branches.
    static Byte Paeth(Byte left, Byte up, Byte corner) {
        const int toLeft = std::abs(up - corner), toUp = std::abs(left - corner),
                  toCorner = std::abs(left + up - 2 * corner);
        const int nearer = toUp <= toCorner ? up : corner;
        const int distance = toUp <= toCorner ? toUp : toCorner;
        return static_cast<Byte>(toLeft <= distance ? left : nearer);
    }

    // Paeth's filter, pixel by pixel; above is the row before (zeros for the
    // first). The pixel to the left stays in registers: most rows have this
    // filter, and this loop is most of the decoding's time.
    template <int kBytes>
    static void UnfilterPaeth(const Byte* raw, Byte* row, const Byte* above, std::uint32_t width) {
        Byte left[kBytes] = {};
        for (std::uint32_t x = 0; x < width; ++x) {
#pragma GCC unroll 4
            for (int c = 0; c < kBytes; ++c) {
                const Byte corner = x ? above[c - kBytes] : 0;
                left[c] = row[c] = static_cast<Byte>(raw[c] + Paeth(left[c], above[c], corner));
            }
            raw += kBytes;
            row += kBytes;
            above += kBytes;
        }
    }

    // raw into row by its filter; above is the row before (zeros for the first).
    void Unfilter(Byte filter, const Byte* raw, Byte* row, const Byte* above) const {
        if (filter == 4) {
            (header_.alpha ? UnfilterPaeth<4> : UnfilterPaeth<3>)(raw, row, above, header_.width);
            return;
        }
        for (std::size_t i = 0; i < rowBytes_ - 1; ++i) {
            const int left = i >= pixelBytes_ ? row[i - pixelBytes_] : 0;
            const int predicted = filter == 1   ? left
                                  : filter == 2 ? above[i]
                                  : filter == 3 ? (left + above[i]) >> 1
                                                : 0;
            row[i] = static_cast<Byte>(raw[i] + predicted);
        }
    }

    // colour * alpha / 255, rounded to the nearest: for every v below 65536,
    // v / 255 is (v + 1 + v / 256) / 256, without the division a loop of
    // small code would compile to.
    static Byte Premultiplied(unsigned colour, unsigned alpha) {
        const unsigned v = colour * alpha + 127;
        return static_cast<Byte>((v + 1 + (v >> 8)) >> 8);
    }

    void Emit(const Byte* from, Byte* to) const {
        const Byte* const end = from + header_.width * pixelBytes_;
        if (header_.alpha) {
            for (; from != end; from += 4, to += 4) {
                to[0] = Premultiplied(from[2], from[3]);
                to[1] = Premultiplied(from[1], from[3]);
                to[2] = Premultiplied(from[0], from[3]);
                to[3] = from[3];
            }
        } else {
            for (; from != end; from += 3, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
    }

    const Header header_;
    Byte* const pixels_;
    const std::size_t stride_;
    const std::size_t pixelBytes_;
    const std::size_t rowBytes_;
    std::vector<Byte> bytes_;
    std::size_t start_ = 0;  // of the row begun
    std::size_t end_ = 0;
    std::vector<Byte> line_, above_;
    std::uint32_t row_ = 0;  // rows done
    std::uint32_t adler_ = 1;
};

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr Byte kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr Byte kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The zlib stream of the IDAT chunks, decompressed into the rows.
class Inflater {
public:
    Inflater(Source& source, Rows& rows) : bits_(source), rows_(rows) {}

    bool Run() {
        const int method = bits_.Take(8), flags = bits_.Take(8);
        // Deflate with a window of at most 32 KiB, no preset dictionary.
        if (method < 0 || flags < 0 || (method & 15) != 8 || (method >> 4) > 7 ||
            (method << 8 | flags) % 31 != 0 || (flags & 0x20)) {
            return false;
        }
        for (bool last = false; !last;) {
            last = bits_.Take(1) == 1;
            const int type = bits_.Take(2);
            const bool read = type == 0   ? Stored()
                              : type == 1 ? FixedCodes() && Compressed()
                              : type == 2 ? DynamicCodes() && Compressed()
                                          : false;
            if (!read) return false;
        }
        bits_.ToByte();
        std::uint32_t adler = 0;
        for (int i = 0; i < 4; ++i) {
            const int next = bits_.Take(8);
            if (next < 0) return false;
            adler = adler << 8 | static_cast<std::uint32_t>(next);
        }
        return rows_.Finish() && adler == rows_.Adler() && bits_.Done();
    }

private:
    bool Stored() {
        bits_.ToByte();
        const int length = bits_.Take(16), complement = bits_.Take(16);
        if (length < 0 || complement < 0 || (length ^ complement) != 0xFFFF) return false;
        for (int i = 0; i < length; ++i) {
            const int next = bits_.Take(8);
            if (next < 0 || !rows_.Reserve()) return false;
            rows_.bytes()[rows_.end()++] = static_cast<Byte>(next);
        }
        return true;
    }

    bool FixedCodes() {
        Byte lengths[288 + 30];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        std::memset(lengths + 288, 5, 30);
        return literals_.Build(lengths, 288) && distances_.Build(lengths + 288, 30);
    }

    bool DynamicCodes() {
        static constexpr Byte kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
        const int moreLiterals = bits_.Take(5), moreDistances = bits_.Take(5),
                  moreLengthCodes = bits_.Take(4);
        const int literals = moreLiterals + 257, distances = moreDistances + 1,
                  lengthCodes = moreLengthCodes + 4;
        if (moreLiterals < 0 || moreDistances < 0 || moreLengthCodes < 0 || literals > 286 ||
            distances > 30) {
            return false;
        }
        Byte lengths[286 + 30] = {};
        for (int i = 0; i < lengthCodes; ++i) {
            const int length = bits_.Take(3);
            if (length < 0) return false;
            lengths[kOrder[i]] = static_cast<Byte>(length);
        }
        Huffman lengthCode;
        if (!lengthCode.Build(lengths, 19)) return false;
        std::memset(lengths, 0, 19);
        const int total = literals + distances;
        for (int i = 0; i < total;) {
            const int symbol = lengthCode.Read(bits_);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[i++] = static_cast<Byte>(symbol);
                continue;
            }
            // 16: the last length 3-6 times; 17: 3-10 zeros; 18: 11-138 zeros.
            const int extra = symbol == 16   ? bits_.Take(2)
                              : symbol == 17 ? bits_.Take(3)
                                             : bits_.Take(7);
            const int repeat = extra + (symbol == 18 ? 11 : 3);
            if (extra < 0 || (symbol == 16 && i == 0) || i + repeat > total) return false;
            const Byte value = symbol == 16 ? lengths[i - 1] : 0;
            for (int n = 0; n < repeat; ++n) lengths[i++] = value;
        }
        return lengths[256] != 0 && literals_.Build(lengths, literals) &&
               distances_.Build(lengths + literals, distances);
    }

    bool Compressed() {
        for (;;) {
            int symbol = literals_.Read(bits_);
            if (symbol < 0 || !rows_.Reserve()) return false;
            Byte* const bytes = rows_.bytes();
            std::size_t& end = rows_.end();
            if (symbol < 256) {
                bytes[end++] = static_cast<Byte>(symbol);
                continue;
            }
            if (symbol == 256) return true;
            symbol -= 257;
            if (symbol >= 29) return false;
            const int lengthExtra = bits_.Take(kLengthExtra[symbol]);
            const int code = distances_.Read(bits_);
            if (lengthExtra < 0 || code < 0 || code >= 30) return false;
            const int distanceExtra = bits_.Take(kDistanceExtra[code]);
            const std::size_t distance = std::size_t{kDistanceBase[code]} + distanceExtra;
            if (distanceExtra < 0 || distance > end) return false;
            Byte* to = bytes + end;
            const Byte* from = to - distance;
            const int length = kLengthBase[symbol] + lengthExtra;
            end += static_cast<std::size_t>(length);
            if (distance >= static_cast<std::size_t>(length)) {
                std::memcpy(to, from, static_cast<std::size_t>(length));
            } else {
                // The copy overlaps what it writes: byte by byte, in order.
                for (int n = 0; n < length; ++n) *to++ = *from++;
            }
        }
    }

    Bits bits_;
    Rows& rows_;
    Huffman literals_, distances_;
};

}  // namespace

base::Result<Header> Check(const void* data, std::size_t size) {
    const auto* png = static_cast<const Byte*>(data);
    Chunks chunks(png, size);
    Chunk chunk;
    Header header;
    if (!ReadHeader(png, size, chunks, chunk, header) || !chunk.CrcRight()) {
        return base::reports::PictureUnreadable();
    }
    enum { kBefore, kWithin, kAfter } idat = kBefore;
    while (chunks.Next(chunk) && chunk.CrcRight()) {
        if (chunk.type == kIEND) {
            if (chunk.size == 0 && idat != kBefore && chunks.AtEnd()) return header;
            break;
        }
        if (chunk.type == kIDAT) {
            if (idat == kAfter) break;
            idat = kWithin;
        } else {
            if (idat == kWithin) idat = kAfter;
            // A suggested palette may come; no other chunk we do not know.
            if (chunk.Critical() && chunk.type != kPLTE) break;
        }
    }
    return base::reports::PictureUnreadable();
}

base::Status Decode(const void* data, std::size_t size, const Header& header, Byte* pixels,
                    std::size_t stride) {
    const auto* png = static_cast<const Byte*>(data);
    Chunks chunks(png, size);
    Chunk first;
    Header read;
    if (!ReadHeader(png, size, chunks, first, read) || !(read == header) ||
        stride < std::size_t{header.width} * header.PixelBytes()) {
        return base::reports::PictureUnreadable();
    }
    Source source(chunks);
    Rows rows(header, pixels, stride);
    if (!Inflater(source, rows).Run()) return base::reports::PictureUnreadable();
    return {};
}

}  // namespace vcl::png
