#include "vcl/Image.h"

#include <string>

namespace vcl {

void TImage::ReadProperty(const Property& property) {
    if (property.name == "Picture.Png") {
        const Text& file = TextValue(property);
        const std::string_view png = Host().FormFile(std::string(file.begin(), file.end()));
        picture_.LoadPng(png.data(), png.size());
    } else if (property.name == "Center") {
        center_ = BoolValue(property);
    } else {
        TControl::ReadProperty(property);
    }
}

void TImage::Paint(HDC dc) {
    const Rect& bounds = BoundsRect();
    const Point at = center_ ? CenteredOrigin(bounds, picture_.Width(), picture_.Height())
                             : Point{bounds.left, bounds.top};
    picture_.Draw(dc, at.x, at.y);
}

}  // namespace vcl
