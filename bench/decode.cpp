// The background's decoding on its own, with the decoder's stamps: the PNG
// decoder (src/vcl/Png.cpp) built with TSU_PNG_STAMPS, as the executable's
// is built otherwise.
//
//   bench-decode FILE ROUNDS
//
// One JSON line a round: the decoding's time and the part of it each stamped
// step took, in microseconds; the inflation is the rest.

#include <cstdio>
#include <vector>

#include "vcl/Png.h"
#include "win/Win.h"

namespace {

using vcl::png::stamps;

long long Micros(long long ticks, long long perSecond) { return ticks * 1000000 / perSecond; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: bench-decode FILE ROUNDS\n", stderr);
        return 2;
    }
    std::FILE* file = _wfopen(argv[1], L"rb");
    if (!file) return 1;
    std::vector<unsigned char> png;
    unsigned char chunk[65536];
    for (std::size_t read; (read = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        png.insert(png.end(), chunk, chunk + read);
    std::fclose(file);
    const auto header = vcl::png::Check(png.data(), png.size());
    if (!header) return 1;
    const std::size_t stride = (std::size_t{header->width} * header->PixelBytes() + 3) / 4 * 4;
    std::vector<unsigned char> pixels(stride * header->height);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (int round = 0, rounds = _wtoi(argv[2]); round < rounds; ++round) {
        stamps = {};
        LARGE_INTEGER start, end;
        const unsigned long long ticksBefore = __builtin_ia32_rdtsc();
        QueryPerformanceCounter(&start);
        const bool decoded = static_cast<bool>(
            vcl::png::Decode(png.data(), png.size(), *header, pixels.data(), stride));
        QueryPerformanceCounter(&end);
        const unsigned long long ticks = __builtin_ia32_rdtsc() - ticksBefore;
        if (!decoded) return 1;
        const long long us = Micros(end.QuadPart - start.QuadPart, frequency.QuadPart);
        // The stamps' counter, in microseconds by this round's own rate.
        auto part = [&](unsigned long long stamp) {
            return ticks ? static_cast<long long>(stamp * us / ticks) : 0;
        };
        std::printf(
            "{\"us\":%lld,\"adler_us\":%lld,\"filters_us\":%lld,\"pixels_us\":%lld,"
            "\"window_us\":%lld}\n",
            us, part(stamps.adler), part(stamps.filters), part(stamps.pixels),
            part(stamps.window));
    }
    return 0;
}
