#pragma once

#include <cstddef>

#include "vcl/Graphics.h"
#include "vcl/Png.h"
#include "win/Win.h"

namespace vcl {

// A PNG picture: checked when it is loaded, its pixels decoded when it is
// first drawn. With alpha it becomes a premultiplied 32-bit bitmap, blended
// pixel by pixel; an opaque one a 24-bit bitmap, copied.
class TPicture {
public:
    TPicture();
    ~TPicture();

    // Fails when the bytes are not a picture the decoder reads. The bytes
    // stay in use until the picture is first drawn.
    base::Status LoadPng(const void* data, std::size_t size);

    int Width() const { return static_cast<int>(header_.width); }
    int Height() const { return static_cast<int>(header_.height); }

    // At its own size, top-left corner at (x, y); what the DC clips is cut off.
    // Pixels that cannot be decoded draw nothing.
    void Draw(HDC dc, int x, int y);

private:
    void Decode();

    const void* pending_ = nullptr;  // the PNG's bytes, until decoded
    std::size_t pendingSize_ = 0;
    png::Header header_;
    win::UniqueBitmap bitmap_;
    win::UniqueDC dc_;  // holds bitmap_ selected, for drawing; released first
    void* bits_ = nullptr;
    bool decoded_ = false;
};

}  // namespace vcl
