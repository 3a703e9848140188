// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "platform/csv.hpp"
#include "plot_fixture.hpp"
#include "plot_well/plot_well.hpp"
#include "support/test_support.hpp"

using plot_fixture::near;
using plot_fixture::Picture;
using plot_well::StratigraphyPlotter;

namespace {

constexpr double kWidth = 8.0, kHeight = 6.0;

bool dark(const Picture::Rgb& c) { return c.r < 90 && c.g < 90 && c.b < 90; }
bool red(const Picture::Rgb& c) { return plot_fixture::is_red(c); }

// Whether any pixel of the box [x0, x1] x [y0, y1] (cm) passes `test`.
template <class Test>
bool any_in(const Picture& picture, double x0, double x1, double y0, double y1, Test test) {
    for (int x = picture.px(x0); x <= picture.px(x1); ++x)
        for (int y = picture.py(y0); y <= picture.py(y1); ++y)
            if (test(picture.pixel(x, y))) return true;
    return false;
}

Picture draw(const std::vector<std::string>& rows, const test_support::TempDir& dir) {
    std::string text = "\xEF\xBB\xBF" + plot_fixture::kFluidHeader + "\r\n";
    for (const auto& row : rows) text += row + "\r\n";
    const auto table = platform::csv::parse_table(text);
    StratigraphyPlotter plotter;
    auto figure = plot_fixture::frame(kWidth, kHeight);
    plotter.draw_drilling_fluid_design(figure, table, 5.0);
    return plot_fixture::saved(figure, dir.file("fluid.png"), kWidth, kHeight);
}

TEST(DensityScale, OneToTwoPointTwoSpansTheBandAndOtherDensitiesAreNotClamped) {
    test_support::TempDir dir;
    test_support::ChangeDir cd(dir.path());
    StratigraphyPlotter plotter;
    const std::pair<double, double> cases[] = {{1.0, 2.123}, {1.3, 2.873}, {1.6, 3.623}, {2.2, 5.123},
                                               {0.9, 1.873}, {2.5, 5.873}, {1.4, 3.123}};
    for (const auto& [density, x] : cases) EXPECT_NEAR(plotter.density_to_x(density), x, 1e-12) << density;
}

TEST(DrillingFluidColumn, AnEmptyTableGivesTheWhiteBandWithItsOutlineAndScale) {
    test_support::TempDir dir;
    test_support::ChangeDir cd(dir.path());
    const Picture picture = draw({}, dir);
    EXPECT_TRUE(dark(picture.at(2.123, 2.5)));
    EXPECT_TRUE(dark(picture.at(5.123, 2.5)));
    EXPECT_TRUE(dark(picture.at(3.6, 5.0)));
    EXPECT_TRUE(near(picture.at(3.6, 2.5), 255, 255, 255));
    // The scale labels stand above the band, so the picture grows upward only.
    EXPECT_GT(picture.image.height, static_cast<int>(kHeight * plot_fixture::kPixelsPerCm) + 20);
    EXPECT_FALSE(any_in(picture, 2.2, 5.0, 0.1, 4.9, red));
}

TEST(DrillingFluidColumn, PorePressureLineWindowAndLabelsSitAtTheirDensities) {
    test_support::TempDir dir;
    test_support::ChangeDir cd(dir.path());
    const Picture picture = draw({"1,500.0,750.0,250.0,1.0,1.1,1.3,2.0,3.0,x"}, dir);
    // Pore pressure 1.0 on the band's left edge, from 2.0 to 3.0 cm only.
    EXPECT_TRUE(red(picture.at(2.123, 2.1)));
    EXPECT_TRUE(red(picture.at(2.123, 2.9)));
    EXPECT_FALSE(red(picture.at(2.123, 1.9)));
    EXPECT_FALSE(red(picture.at(2.123, 3.1)));
    // Window 1.1 to 1.3: x 2.373 to 2.873, lightblue at 0.3 inside, opaque lightblue edges.
    EXPECT_TRUE(near(picture.at(2.623, 2.2), 230, 243, 247));
    EXPECT_TRUE(near(picture.at(2.3, 2.2), 255, 255, 255));
    EXPECT_TRUE(near(picture.at(2.95, 2.2), 255, 255, 255));
    EXPECT_TRUE(near(picture.at(2.373, 2.2), 173, 216, 230, 30));
    EXPECT_TRUE(near(picture.at(2.873, 2.2), 173, 216, 230, 30));
    // The labels stand in the band near mid-depth 2.5: the pore pressure, with no room left of its
    // line on the band's edge, right of it; the window label where it is free of both.
    EXPECT_TRUE(any_in(picture, 2.15, 3.6, 2.2, 2.8, red));
    EXPECT_FALSE(any_in(picture, 1.0, 2.07, 2.0, 3.0, red));
    EXPECT_TRUE(any_in(picture, 2.2, 5.1, 2.0, 3.6, dark));
    EXPECT_FALSE(any_in(picture, 1.0, 2.07, 2.0, 3.6, dark));
}

TEST(DrillingFluidColumn, DensitiesOutsideTheScaleAndReversedWindowsAreDrawnAsGiven) {
    test_support::TempDir dir;
    test_support::ChangeDir cd(dir.path());
    const Picture picture = draw({"1,0,1,1,0.9,1.9,1.6,0.5,1.5,x", "2,1,2,1,2.5,1.1,1.2,3.5,4.5,x"}, dir);
    EXPECT_TRUE(red(picture.at(1.873, 1.0))) << "0.9 over the stratigraphic column";
    EXPECT_TRUE(red(picture.at(5.873, 4.0))) << "2.5 in the well structure area";
    EXPECT_TRUE(near(picture.at(4.0, 0.7), 230, 243, 247)) << "window between 1.9 and 1.6";
}

}  // namespace
