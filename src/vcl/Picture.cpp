#include "vcl/Picture.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/Reports.h"
#include "vcl/Graphics.h"

namespace vcl {
namespace {

// Rows of an opaque picture copied at a time. GDI converts its 24-bit pixels
// to the DC's format through a copy of the area drawn (Wine as one block); a
// band's copy is small enough to be reused, not mapped anew at every paint.
constexpr int kBandRows = 32;

// A bitmap's rows take whole 32-bit words.
std::size_t Stride(const png::Header& header) {
    return (std::size_t{header.width} * header.PixelBytes() + 3) / 4 * 4;
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

base::Status TPicture::LoadPng(const void* data, std::size_t size) {
    TSU_ASSIGN(const png::Header header, png::Check(data, size));

    // The bitmap now; its pages are written when the pixels are decoded.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(header.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(header.height);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = header.alpha ? 32 : 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win::UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) return base::reports::OutOfSystemResources();

    dc_.reset();
    bitmap_ = std::move(bitmap);
    dc_.reset(CreateCompatibleDC(nullptr));
    SelectObject(dc_.get(), bitmap_.get());
    bits_ = bits;
    header_ = header;
    decoded_ = false;
    pending_ = data;
    pendingSize_ = size;
    return {};
}

void TPicture::Decode() {
    // Once, whatever comes of it.
    const void* const data = std::exchange(pending_, nullptr);
    decoded_ = static_cast<bool>(png::Decode(data, pendingSize_, header_,
                                             static_cast<std::uint8_t*>(bits_), Stride(header_)));
}

void TPicture::Draw(HDC dc, int x, int y) {
    // Only the rows the DC lets through: a window is painted a band at a
    // time, and each call costs even when the clipping leaves nothing of it.
    RECT clip{};
    if (GetClipBox(dc, &clip) == NULLREGION) return;
    const int width = Width(), height = Height();
    const int first = std::max(0, static_cast<int>(clip.top) - y);
    const int end = std::min(height, static_cast<int>(clip.bottom) - y);
    if (first >= end || clip.right <= x || clip.left >= x + width) return;
    if (pending_) Decode();
    if (!decoded_) return;
    if (header_.alpha) {
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(dc, x, y + first, width, end - first, dc_.get(), 0, first, width,
                      end - first, blend);
    } else {
        for (int top = first; top < end; top += kBandRows) {
            const int rows = std::min(kBandRows, end - top);
            BitBlt(dc, x, y + top, width, rows, dc_.get(), 0, top, SRCCOPY);
        }
    }
}

}  // namespace vcl
