// SPDX-License-Identifier: Apache-2.0
// What the window shows of a picture as the user zooms and pans.
#include "render/viewer_view.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using render::viewer::View;

// The picture point under a window point.
double picture_x(const View& view, double x) { return (x - view.origin_x()) / view.scale(); }
double picture_y(const View& view, double y) { return (y - view.origin_y()) / view.scale(); }

TEST(ViewerView, OpensFittedAndCentredNeverLargerThanThePicturesOwnPixels) {
    struct Case {
        int picture_width, picture_height, window_width, window_height;
        double scale;
        int origin_x, origin_y, shown_width, shown_height;
    };
    const Case cases[] = {
        {2400, 1800, 1260, 945, 0.525, 0, 0, 1260, 945},
        {2400, 1800, 1260, 1200, 0.525, 0, 127, 1260, 945},  // wider than tall: bands above and below
        {24000, 16000, 1260, 840, 0.0525, 0, 0, 1260, 840},
        {300, 200, 1000, 800, 1, 350, 300, 300, 200},  // small: shown at its own size, centred
    };
    for (const Case& c : cases) {
        const View view(c.picture_width, c.picture_height, c.window_width, c.window_height);
        EXPECT_DOUBLE_EQ(view.scale(), c.scale);
        EXPECT_TRUE(view.fitted());
        EXPECT_EQ(view.origin_x(), c.origin_x);
        EXPECT_EQ(view.origin_y(), c.origin_y);
        EXPECT_EQ(view.shown_width(), c.shown_width);
        EXPECT_EQ(view.shown_height(), c.shown_height);
    }
}

TEST(ViewerView, ZoomKeepsThePointUnderThePointerAndStopsAtThePicturesOwnPixelsAndAtTheFit) {
    View view(2400, 1800, 1260, 945);
    const double x = 300, y = 200;
    int steps = 0;
    while (true) {
        const double px = picture_x(view, x), py = picture_y(view, y);
        if (!view.zoom_at(View::kStep, x, y)) break;
        ++steps;
        // On whole window pixels: the point moves by half a pixel at most.
        EXPECT_LE(std::abs(view.origin_x() + px * view.scale() - x), 0.5 + 1e-9);
        EXPECT_LE(std::abs(view.origin_y() + py * view.scale() - y), 0.5 + 1e-9);
    }
    EXPECT_EQ(steps, 3);  // 0.525, 0.656, 0.820, then 1
    EXPECT_EQ(view.scale(), 1);
    EXPECT_FALSE(view.fitted());
    EXPECT_EQ(view.visible().x1 - view.visible().x0, 1260);

    // About a corner, the corner stays where it is.
    View corner(2400, 1800, 1260, 945);
    corner.zoom_at(4, 1260, 945);
    EXPECT_EQ(corner.origin_x(), 1260 - 2400);
    EXPECT_EQ(corner.origin_y(), 945 - 1800);
    corner.zoom_at(1 / 100.0, 5, 5);
    EXPECT_TRUE(corner.fitted());
    EXPECT_FALSE(corner.zoom_at(1 / View::kStep, 5, 5));
}

TEST(ViewerView, PanningFollowsTheDragUntilThePicturesEdgeAndFitComesBack) {
    View view(2400, 1800, 1260, 945);
    view.zoom_at(10, 630, 472);  // own pixels, about the middle
    ASSERT_EQ(view.scale(), 1);
    const int x = view.origin_x(), y = view.origin_y();
    view.pan(-120, 80);
    EXPECT_EQ(view.origin_x(), x - 120);
    EXPECT_EQ(view.origin_y(), y + 80);
    view.pan(-100000, -100000);
    EXPECT_EQ(view.origin_x(), 1260 - 2400);
    EXPECT_EQ(view.origin_y(), 945 - 1800);
    EXPECT_EQ(view.visible().x0, 2400 - 1260);
    EXPECT_EQ(view.visible().x1, 2400);
    // What is decoded reaches half a window around what is seen, inside the picture.
    EXPECT_EQ(view.wanted().x0, 2400 - 1260 - 630);
    EXPECT_EQ(view.wanted().x1, 2400);

    view.fit();
    EXPECT_TRUE(view.fitted());
    EXPECT_EQ(view.origin_x(), 0);
    // A fitted view stays fitted when the window changes; another keeps its scale.
    view.resize(630, 945);
    EXPECT_DOUBLE_EQ(view.scale(), 0.2625);
    view.zoom_at(2, 0, 0);
    view.resize(1260, 945);
    EXPECT_DOUBLE_EQ(view.scale(), 0.525);
}

}  // namespace
