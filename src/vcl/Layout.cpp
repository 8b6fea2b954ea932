/*
 * Computes positions from plain rectangles and keeps no state: AlignItems rewrites the docked
 * items' bounds in place, the other functions return their answer.
 */
#include "vcl/Layout.h"

#include <algorithm>

namespace vcl {

void AlignItems(const Rect& client, std::vector<LayoutItem>& items) {
    Rect free = client;
    for (LayoutItem& item : items) {
        if (item.align != Align::Bottom || !item.visible) continue;
        const int height = item.bounds.Height();
        item.bounds = {free.left, free.bottom - height, free.right, free.bottom};
        free.bottom -= height;
    }
    // A second pass, so a client item gets what the bottom ones left, wherever it stands in the
    // list: of 100 rows, bottoms of 20 and 10 leave 70.
    for (LayoutItem& item : items) {
        if (item.align == Align::Client && item.visible) item.bounds = free;
    }
}

Point CenteredOrigin(const Rect& bounds, int width, int height) {
    return {bounds.left + (bounds.Width() - width) / 2,
            bounds.top + (bounds.Height() - height) / 2};
}

Point PlaceInWorkArea(const Rect& workArea, int width, int height) {
    return {workArea.left + std::max(0, (workArea.Width() - width) / 2),
            workArea.top + std::max(0, (workArea.Height() - height) / 2)};
}

std::optional<std::size_t> TopmostAt(const std::vector<HitItem>& items, Point point) {
    // Tested before it is lowered, so an empty list ends without wrapping.
    for (std::size_t i = items.size(); i-- > 0;) {
        if (items[i].visible && items[i].bounds.Contains(point.x, point.y)) return i;
    }
    return std::nullopt;
}

}  // namespace vcl
