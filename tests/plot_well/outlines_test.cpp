// SPDX-License-Identifier: Apache-2.0
// Hole and casing outlines, casing heads and hangers, read back from the written picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/csv.hpp"
#include "platform/numfmt.hpp"
#include "plot_well/plot_fixture.hpp"
#include "plot_well/plot_well.hpp"

namespace {

using core_function::ColorUtils;
using platform::csv::parse_table;
using platform::csv::Table;
using platform::numfmt::fixed;
using plot_fixture::Picture;
using plot_well::StratigraphyPlotter;
using test_support::CaptureStdout;
using test_support::WorkFolder;

using plot_fixture::Frame;

Picture::Rgb over_white(const std::string& color, double alpha) {
    const auto c = render::canvas::parse_color(color);
    auto channel = [&](double v) { return int(std::lround(255 * (v * alpha + (1 - alpha)))); };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

using plot_fixture::distance;

// Smallest colour distance to `want` among the pixels within `radius` of (x, y) cm.
int nearest(const Picture& picture, double x, double y, Picture::Rgb want, int radius = 3) {
    int best = 255;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            best = std::min(best, distance(picture.pixel(picture.px(x) + dx, picture.py(y) + dy), want));
    return best;
}

bool white(const Picture& picture, double x, double y) {
    return distance(picture.at(x, y), {255, 255, 255}) <= 8;
}

struct Wall {
    int layer;
    bool casing;
    double diameter, top, bottom;  // the wall exists at the points from top to bottom (cm)
};

// A vertical well at x 8.6, one point every 0.5 cm from the surface to y 6 (100 m per cm),
// direction (1, -0); the groups of columns follow the order of `walls`.
Table vertical_well(const std::vector<Wall>& walls) {
    std::string text = "序号,实际深度_m,方向向量横坐标,方向向量纵坐标";
    for (const Wall& w : walls) {
        const std::string n = "第" + std::to_string(w.layer) + "层" + (w.casing ? "套管" : "井筒");
        text += "," + n + "," + n + "外侧横坐标," + n + "外侧纵坐标," + n + "内侧横坐标," + n + "内侧纵坐标";
        if (w.casing) text += "," + n + "填充厚度";
    }
    text += "\n";
    for (int i = 0; i <= 12; ++i) {
        const double y = 0.5 * i;
        text += std::to_string(i + 1) + "," + fixed(y * 100, 2) + ",1.000000,-0.000000";
        for (const Wall& w : walls) {
            const bool inside = w.top <= y && y <= w.bottom;
            auto cell = [&](double v) { return inside ? fixed(v, 4) : std::string(); };
            text += "," + cell(w.diameter) + "," + cell(8.6 - w.diameter / 2) + "," + cell(y) + "," +
                    cell(8.6 + w.diameter / 2) + "," + cell(y);
            if (w.casing) text += ",";
        }
        text += "\n";
    }
    return parse_table(text);
}

const std::string kWallHeader =
    "序号,实际深度_m,方向向量横坐标,方向向量纵坐标,"
    "第1层井筒外侧横坐标,第1层井筒外侧纵坐标,第1层井筒内侧横坐标,第1层井筒内侧纵坐标,"
    "第1层套管外侧横坐标,第1层套管外侧纵坐标,第1层套管内侧横坐标,第1层套管内侧纵坐标";

class HoleAndCasingOutlines : public ::testing::Test {
 protected:
    WorkFolder dir;
    StratigraphyPlotter plotter;  // no document here: default legend, straight well

    struct Drawn {
        Picture picture;
        std::string printed;
    };
    Drawn draw(const Table& location, double area_width = 9.0) {
        Frame frame(plotter.layer_width_cm + plotter.drilling_fluid_width_cm + area_width, 10.0);
        CaptureStdout capture;
        plotter.draw_hole_and_casing(frame.figure, location);
        std::string printed = capture.text();
        return {frame.save(dir.file("outlines.png")), printed};
    }
};

using test_support::lines_of;

bool printed_line(const std::string& printed, const std::string& line) {
    const auto lines = lines_of(printed);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(HoleAndCasingOutlines, ACasingStringAndALinerShowTheirWallsHeadsAndHangerInTheirColours) {
    // A surface casing in its hole, and a liner hung inside it from 2.0 cm down to 5.5 cm.
    const Table location = vertical_well({{1, false, 2.2, 0, 3.0},
                                          {1, true, 1.6, 0, 3.0},
                                          {2, false, 1.2, 3.0, 6.0},
                                          {2, true, 0.8, 2.0, 5.5}});
    const auto [picture, printed] = draw(location);
    const auto colors = ColorUtils::get_casing_colors(2);
    const auto casing_edge = over_white(ColorUtils::darken_color(colors[0]), 0.8);
    const auto liner_edge = over_white(ColorUtils::darken_color(colors[1]), 0.8);

    EXPECT_LE(nearest(picture, 7.5, 1.5, over_white("gray", 0.8)), 8) << "hole wall";
    EXPECT_LE(nearest(picture, 7.8, 1.5, casing_edge), 8) << "casing wall";
    EXPECT_LE(nearest(picture, 9.0, 4.0, liner_edge), 8) << "liner wall";
    EXPECT_TRUE(white(picture, 8.6, 1.5)) << "outlines are not filled";

    // Hanger squares stand outside the liner above its top, their diagonals cross at the centre.
    EXPECT_LE(nearest(picture, 9.1, 1.9, liner_edge), 30) << "inner hanger";
    EXPECT_LE(nearest(picture, 8.1, 1.9, liner_edge), 30) << "outer hanger";
    // Head triangles at the liner's shoe, filled black at 0.8 and pointing away from the well.
    EXPECT_LE(distance(picture.at(9.04, 5.46), {51, 51, 51}), 25) << "inner head";
    EXPECT_LE(distance(picture.at(8.16, 5.46), {51, 51, 51}), 25) << "outer head";
    EXPECT_TRUE(white(picture, 9.04, 5.56)) << "nothing below the shoe";

    const std::vector<std::string> expected = {
        "✓ 绘制第1层井筒轮廓，共 7 个点",
        "✓ 绘制第1层套管头三角形",
        "✓ 第1层套管起始位置纵坐标为0，跳过悬挂器绘制",
        "✓ 绘制第1层套管轮廓，共 7 个点",
        "✓ 绘制第2层井筒轮廓，共 7 个点",
        "✓ 绘制第2层套管头三角形",
        "✓ 绘制第2层悬挂器",
        "✓ 绘制第2层套管轮廓，共 8 个点",
    };
    const auto lines = lines_of(printed);
    auto at = lines.begin();
    for (const std::string& line : expected) {
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << line << "\n" << printed;
    }
}

TEST_F(HoleAndCasingOutlines, ElevenCasingLayersAreDrawnInNumericOrderWithTheirRankColour) {
    // Columns in text order (1, 10, 11, 2, ...) so that only a numeric order gives 1 ... 11.
    std::vector<Wall> walls;
    for (int layer : {1, 10, 11, 2, 3, 4, 5, 6, 7, 8, 9})
        walls.push_back({layer, true, 0.2 + 0.4 * layer, 0, 3.0});
    const auto [picture, printed] = draw(vertical_well(walls));

    const auto colors = ColorUtils::get_casing_colors(11);
    std::size_t previous = 0;
    for (int layer = 1; layer <= 11; ++layer) {
        SCOPED_TRACE(layer);
        const std::size_t at = printed.find("✓ 绘制第" + std::to_string(layer) + "层套管轮廓，共 7 个点");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GE(at, previous);
        previous = at;
        const double outer_x = 8.6 - (0.2 + 0.4 * layer) / 2;
        const auto edge = over_white(ColorUtils::darken_color(colors[std::size_t(layer - 1)]), 0.8);
        EXPECT_LE(nearest(picture, outer_x, 1.5, edge), 8);
    }
}

TEST_F(HoleAndCasingOutlines, PointsAreJoinedInDepthOrderAndTiesGoToTheEndsOfAHorizontalStretch) {
    // A horizontal stretch at y 5 written out of depth order; every point shares the inner wall y.
    const Table location = parse_table(kWallHeader + "\n" +
                                       "2,1100.00,0.000000,-1.000000,11.0,5.5,11.0,4.5,11.0,5.3,11.0,4.7\n"
                                       "3,1200.00,0.000000,-1.000000,12.0,5.5,12.0,4.5,12.0,5.3,12.0,4.7\n"
                                       "1,1000.00,0.000000,-1.000000,10.0,5.5,10.0,4.5,10.0,5.3,10.0,4.7\n");
    const auto [picture, printed] = draw(location, 12.0);
    const auto edge = over_white(ColorUtils::darken_color(ColorUtils::get_casing_colors(1)[0]), 0.8);

    // The outline closes across the shallowest and the deepest point only.
    EXPECT_FALSE(white(picture, 10.0, 5.0));
    EXPECT_FALSE(white(picture, 12.0, 5.0));
    EXPECT_TRUE(white(picture, 11.0, 5.0));
    // Head triangles at the point farthest along the well, hanger at the one nearest its start.
    EXPECT_LE(distance(picture.at(11.95, 4.62), {51, 51, 51}), 30);
    EXPECT_LE(distance(picture.at(11.95, 5.38), {51, 51, 51}), 30);
    EXPECT_LE(nearest(picture, 9.9, 4.6, edge), 30);
    EXPECT_LE(nearest(picture, 9.9, 5.4, edge), 30);
    EXPECT_TRUE(printed_line(printed, "✓ 绘制第1层悬挂器")) << printed;
}

TEST_F(HoleAndCasingOutlines, AStringHungFromTheSurfaceHasNoHanger) {
    struct Case {
        const char* inner_y;
        const char* outer_y;
        bool hanger;
    };
    const Case cases[] = {{"0.0000", "0.0000", false},
                          {"-0.0000", "-0.0000", false},
                          {"0.0000", "0.5000", false},
                          {"0.5000", "-0.0000", false},
                          {"0.5000", "0.5000", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inner_y) + " / " + c.outer_y);
        const Table location =
            parse_table(kWallHeader + "\n1,0.00,1.0,-0.0,7.8,0.0,9.4,0.0,8.0," + c.outer_y + ",9.2," +
                        c.inner_y + "\n2,100.00,1.0,-0.0,7.8,2.0,9.4,2.0,8.0,2.0,9.2,2.0\n");
        const std::string printed = draw(location).printed;
        EXPECT_EQ(printed_line(printed, "✓ 绘制第1层悬挂器"), c.hanger) << printed;
        EXPECT_EQ(printed_line(printed, "✓ 第1层套管起始位置纵坐标为0，跳过悬挂器绘制"), !c.hanger)
            << printed;
    }
}

TEST_F(HoleAndCasingOutlines, ABadLayerIsReportedAndTheOthersAreStillDrawn) {
    struct Case {
        const char* name;
        std::string csv;
        std::vector<std::string> printed;                  // lines that must appear
        std::vector<std::string> not_printed;              // lines that must not
        std::vector<std::pair<double, double>> dark = {};  // head triangle interiors
    };
    const std::string two_casings =
        "序号,实际深度_m,方向向量横坐标,方向向量纵坐标,"
        "第1层套管外侧横坐标,第1层套管外侧纵坐标,第1层套管内侧横坐标,第1层套管内侧纵坐标,"
        "第2层套管外侧横坐标,第2层套管外侧纵坐标,第2层套管内侧横坐标,第2层套管内侧纵坐标\n";
    const Case cases[] = {
        {"wall cells all empty",
         two_casings + "1,0.00,1.0,-0.0,8.0,0.0,9.2,0.0,,,,\n2,100.00,1.0,-0.0,8.0,1.0,9.2,1.0,,,,\n",
         {"⚠️ 第2层套管没有有效的坐标数据", "✓ 绘制第1层套管轮廓，共 2 个点"},
         {}},
        {"a wall value that is not a number",
         kWallHeader + "\n1,0.00,1.0,-0.0,7.8,0.0,9.4,0.0,8.0,0.0,9.2,0.0\n"
                       "2,200.00,1.0,-0.0,abc,2.0,9.4,2.0,8.0,2.0,9.2,2.0\n",
         {"✓ 绘制第1层套管头三角形", "✓ 绘制第1层套管轮廓，共 2 个点"},
         {"✓ 绘制第1层井筒轮廓，共 2 个点"}},
        {"no hole columns: outline only",
         two_casings + "1,0.00,1.0,-0.0,8.0,0.0,9.2,0.0,8.2,1.0,9.0,1.0\n"
                       "2,100.00,1.0,-0.0,8.0,1.0,9.2,1.0,8.2,2.0,9.0,2.0\n",
         {"✓ 绘制第1层套管轮廓，共 2 个点", "✓ 绘制第2层套管轮廓，共 2 个点"},
         {"✓ 绘制第1层套管头三角形", "✓ 绘制第2层悬挂器"}},
        {"zero-length direction at the marks",
         kWallHeader + "\n1,100.00,0.0,0.0,7.8,1.0,9.4,1.0,8.0,1.0,9.2,1.0\n"
                       "2,200.00,0.0,0.0,7.8,2.0,9.4,2.0,8.0,2.0,9.2,2.0\n",
         {"✓ 绘制第1层套管头三角形", "✓ 绘制第1层悬挂器", "✓ 绘制第1层套管轮廓，共 2 个点"},
         {},
         // Both triangles turn to (1, 0): legs to the right and downward from each wall point.
         {{9.25, 2.05}, {8.05, 2.05}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [picture, printed] = draw(parse_table(c.csv));
        for (const std::string& line : c.printed)
            EXPECT_TRUE(printed_line(printed, line)) << line << "\n" << printed;
        for (const std::string& line : c.not_printed) EXPECT_FALSE(printed_line(printed, line)) << line;
        for (const auto& [x, y] : c.dark)
            EXPECT_LE(distance(picture.at(x, y), {51, 51, 51}), 25) << x << ", " << y;
    }
    // The conversion warning names the layer and the bad cell.
    const std::string printed = draw(parse_table(cases[1].csv)).printed;
    EXPECT_NE(printed.find("⚠️ 第1层井筒坐标转换失败: "), std::string::npos) << printed;
    EXPECT_NE(printed.find("abc"), std::string::npos);
}

TEST_F(HoleAndCasingOutlines, ATableWithoutDepthsOrWithABadLayerNumberEndsTheDrawing) {
    Frame frame(14.123, 10.0);
    CaptureStdout capture;
    EXPECT_THROW(
        plotter.draw_hole_and_casing(
            frame.figure, parse_table("方向向量横坐标,方向向量纵坐标,第1层套管外侧横坐标,第1层套管外侧纵坐标,"
                                      "第1层套管内侧横坐标,第1层套管内侧纵坐标\n1.0,0.0,8,1,9,1\n")),
        platform::KeyFailure);
    EXPECT_THROW(plotter.draw_hole_and_casing(frame.figure,
                                              parse_table("实际深度_m,第1.5层套管外侧横坐标\n100.0,8.0\n")),
                 platform::Failure);
}

}  // namespace

namespace {

// A path down x 8.6 to y 4, a quarter arc of radius 0.3 about (8.9, 4) and a horizontal
// stretch at y 4.3, with one hole layer 1.0 cm wide: wider than twice the radius, so its inner
// wall runs through a small reversed arc (about (9.04, 3.86)) and crosses itself.
Table tight_bend() {
    std::string text =
        "序号,横坐标,纵坐标,实际深度_m,圆心横坐标,圆心纵坐标,方向向量横坐标,方向向量纵坐标,第1层井筒,"
        "第1层井筒外侧横坐标,第1层井筒外侧纵坐标,第1层井筒内侧横坐标,第1层井筒内侧纵坐标\n";
    int row = 0;
    auto point = [&](double x, double y, double nx, double ny, bool on_arc) {
        const double half = 0.5;
        ++row;
        text += std::to_string(row) + "," + fixed(x, 4) + "," + fixed(y, 4) + "," + fixed(row * 10.0, 2) +
                "," + (on_arc ? "8.9000,4.0000," : ",,") + fixed(nx, 6) + "," + fixed(ny, 6) + ",1.0," +
                fixed(x - half * nx, 4) + "," + fixed(y - half * ny, 4) + "," + fixed(x + half * nx, 4) +
                "," + fixed(y + half * ny, 4) + "\n";
    };
    for (int i = 0; i < 8; ++i) point(8.6, 0.5 * i, 1, 0, false);
    for (int i = 0; i <= 18; ++i) {
        const double theta = M_PI / 2 * i / 18;
        point(8.9 - 0.3 * std::cos(theta), 4.0 + 0.3 * std::sin(theta), std::cos(theta), -std::sin(theta),
              true);
    }
    for (int i = 1; i <= 6; ++i) point(8.9 + 0.5 * i, 4.3, 0, -1, false);
    return parse_table(text);
}

}  // namespace

TEST_F(HoleAndCasingOutlines, ABendTighterThanHalfTheHoleIsWarnedOnceAndDrawnWithoutItsFold) {
    const Drawn drawn = draw(tight_bend());
    const auto lines = lines_of(drawn.printed);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.rfind("⚠️ 造斜段弯曲半径小于", 0) == 0;
                            }),
              1)
        << drawn.printed;
    EXPECT_TRUE(printed_line(drawn.printed,
                             "⚠️ "
                             "造斜段弯曲半径小于第1层井筒的半径，轮廓内侧会自相交叠，已截去交叠部分"));
    const Picture::Rgb gray = over_white("gray", 0.8);
    EXPECT_GT(nearest(drawn.picture, 9.0414, 3.8586, gray, 2), 40) << "the fold is cut away";
    EXPECT_LE(nearest(drawn.picture, 9.1, 3.7, gray), 40) << "the inner wall still comes down";
    EXPECT_LE(nearest(drawn.picture, 9.3, 3.8, gray), 40) << "and goes on along the stretch";
}

TEST_F(HoleAndCasingOutlines, AWallEndsAtItsSectionsBottomWhereThePredictedBottomRowRunsOn) {
    // The points of vertical_well lie at 100 m per cm; a last row 2 cm deeper stands for the
    // predicted bottom, and the hole's bottom lies at 6.5 cm (650 m) between them.
    Table location = vertical_well({{1, false, 1.0, 0.0, 6.0}});
    std::string text =
        "序号,实际深度_m,方向向量横坐标,方向向量纵坐标,第1层井筒,第1层井筒外侧横坐标,"
        "第1层井筒外侧纵坐标,第1层井筒内侧横坐标,第1层井筒内侧纵坐标\n";
    for (std::size_t r = 0; r < location.rows(); ++r) {
        for (std::size_t c = 0; c < location.columns().size(); ++c)
            text += (c ? "," : "") + location.raw(r, c);
        text += "\n";
    }
    text += "14,800.00,1.000000,-0.000000,1.0,8.1000,8.0000,9.1000,8.0000\n";
    plotter.hole_bottom_m = {{1, 650.0}};
    const Drawn drawn = draw(parse_table(text));
    const Picture::Rgb gray = over_white("gray", 0.8);
    EXPECT_LE(nearest(drawn.picture, 8.1, 6.4, gray), 40) << "the wall reaches its bottom";
    EXPECT_LE(nearest(drawn.picture, 8.6, 6.5, gray), 40) << "and closes across it";
    EXPECT_GT(nearest(drawn.picture, 8.1, 6.8, gray), 40) << "not past it";
    EXPECT_GT(nearest(drawn.picture, 9.1, 7.5, gray), 40);
}
