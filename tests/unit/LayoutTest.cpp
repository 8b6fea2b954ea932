/*
 * Checks the window's geometry on plain rectangles of left, top, right and bottom: docking,
 * centring a picture, placing the window and finding the item under a point.
 */
#include <gtest/gtest.h>

#include "vcl/Layout.h"

namespace {

using vcl::Align;
using vcl::Rect;

TEST(Layout, BarDocksToTheBottomAndTheBackgroundTakesTheRest) {
    const Rect client{0, 0, 1035, 615};
    std::vector<vcl::LayoutItem> items{
        {Align::Client, true, {0, 0, 1035, 565}},
        {Align::Bottom, true, {0, 565, 1035, 615}},
    };
    vcl::AlignItems(client, items);
    EXPECT_EQ(items[0].bounds, (Rect{0, 0, 1035, 565}));
    EXPECT_EQ(items[1].bounds, (Rect{0, 565, 1035, 615}));

    // A hidden item gives up its space: the 50 rows of the bar, 565 to 615, go to the client item.
    items[1].visible = false;
    vcl::AlignItems(client, items);
    EXPECT_EQ(items[0].bounds, (Rect{0, 0, 1035, 615}));
}

TEST(Layout, BackgroundPictureIsCentredWithHalvesRoundedTowardZero) {
    // (1035 - 1036) / 2 is -0.5 and becomes 0, not -1; in the last line (100 - 51) / 2 = 24.5
    // becomes 24, added to the top of 20.
    EXPECT_EQ(vcl::CenteredOrigin({0, 0, 1035, 565}, 1036, 617), (vcl::Point{0, -26}));
    EXPECT_EQ(vcl::CenteredOrigin({0, 0, 1035, 615}, 1036, 617), (vcl::Point{0, -1}));
    EXPECT_EQ(vcl::CenteredOrigin({10, 20, 110, 120}, 50, 51), (vcl::Point{35, 44}));
}

TEST(Layout, WindowIsCentredInTheWorkAreaButNeverLeftOrAboveIt) {
    struct Case {
        Rect work;
        vcl::Point expected;
    };
    // 1280 - 1035 = 245 gives 122 and 800 - 615 = 185 gives 92. An area of 1024 by 600 is too
    // small, so its own left and top are taken, as in the last case.
    const Case cases[] = {
        {{0, 0, 1280, 800}, {122, 92}},      {{0, 0, 1920, 1040}, {442, 212}},
        {{0, 0, 1036, 616}, {0, 0}},         {{0, 0, 1024, 600}, {0, 0}},
        {{100, 40, 1380, 840}, {222, 132}},  {{-1920, 0, 0, 1080}, {-1478, 232}},
        {{1920, 30, 2944, 630}, {1920, 30}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vcl::PlaceInWorkArea(c.work, 1035, 615), c.expected) << c.work.left;
    }
}

TEST(Layout, TopmostVisibleItemTakesThePoint) {
    const std::vector<vcl::HitItem> items{
        {{0, 0, 1035, 565}, true},      // background
        {{872, 41, 1019, 85}, true},    // picture behind the close label
        {{872, 41, 1019, 81}, true},    // close label
        {{535, 310, 705, 337}, false},  // hidden link
    };
    // Later items lie above earlier ones, so the highest visible index that contains the point
    // wins.
    EXPECT_EQ(vcl::TopmostAt(items, {900, 50}), 2u);
    EXPECT_EQ(vcl::TopmostAt(items, {900, 82}), 1u);  // the picture's bottom rows
    EXPECT_EQ(vcl::TopmostAt(items, {600, 320}), 0u);
    EXPECT_EQ(vcl::TopmostAt(items, {1018, 80}), 2u);
    EXPECT_EQ(vcl::TopmostAt(items, {1019, 80}), 0u);  // right edges are outside
    EXPECT_FALSE(vcl::TopmostAt(items, {10, 600}).has_value());
}

}  // namespace
