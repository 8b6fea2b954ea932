#pragma once

#include <cstddef>

#include "vcl/Graphics.h"
#include "win/Win.h"

namespace vcl {

// A PNG picture decoded by the system's codecs into a premultiplied 32-bit
// bitmap. Pictures with alpha are blended pixel by pixel; opaque ones copied.
class TPicture {
public:
    // Fails when the bytes are not a picture the codecs read.
    base::Status LoadPng(const void* data, std::size_t size);

    int Width() const { return width_; }
    int Height() const { return height_; }

    // At its own size, top-left corner at (x, y); what the DC clips is cut off.
    void Draw(HDC dc, int x, int y) const;

private:
    win::UniqueBitmap bitmap_;
    win::UniqueDC dc_;  // holds bitmap_ selected, for drawing; released first
    int width_ = 0;
    int height_ = 0;
    bool hasAlpha_ = false;
};

}  // namespace vcl
