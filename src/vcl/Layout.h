#pragma once

// Geometry of the form with no window system: docking, picture centring,
// placement on the work area and hit-testing. Portable.

#include <optional>
#include <vector>

namespace vcl {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

enum class Align { None, Bottom, Client };

struct LayoutItem {
    Align align = Align::None;
    bool visible = true;
    Rect bounds;  // as designed; the docked ones are recomputed
};

// Docks the visible items in order: alBottom ones take rows from the bottom of
// what is left, at their designed height; alClient ones take the rest.
void AlignItems(const Rect& client, std::vector<LayoutItem>& items);

// Top-left corner of a picture of the given size centred in bounds, each half
// of the difference rounded toward zero.
Point CenteredOrigin(const Rect& bounds, int width, int height);

// Top-left corner of a window centred in the work area, never left of or
// above it.
Point PlaceInWorkArea(const Rect& workArea, int width, int height);

struct HitItem {
    Rect bounds;
    bool visible = true;
};

// Index of the topmost (latest) visible item under the point.
std::optional<std::size_t> TopmostAt(const std::vector<HitItem>& items, Point point);

}  // namespace vcl
