/*
 * A control that draws a PNG stored with the form description, either centred in its bounds or at
 * their top left corner.
 */
#include "vcl/Image.h"

#include <string>

namespace vcl {

base::Status TImage::ReadProperty(const Property& property) {
    if (property.name == "Picture.Png") {
        TSU_ASSIGN(const Text file, TextValue(property));
        // The form hands out its files only while the description is read, so the picture is
        // loaded here and not at first paint.
        TSU_ASSIGN(const std::string_view png,
                   Host().FormFile(std::string(file.begin(), file.end())));
        return picture_.LoadPng(png.data(), png.size());
    }
    if (property.name == "Center") {
        TSU_ASSIGN(center_, BoolValue(property));
        return {};
    }
    return TControl::ReadProperty(property);
}

void TImage::Paint(HDC dc) {
    const Rect& bounds = BoundsRect();
    const Point at = center_ ? CenteredOrigin(bounds, picture_.Width(), picture_.Height())
                             : Point{bounds.left, bounds.top};
    picture_.Draw(dc, at.x, at.y);
}

}  // namespace vcl
