// SPDX-License-Identifier: Apache-2.0
// The dotted fill of the casing annuli, read back from the written picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/csv.hpp"
#include "plot_well/plot_fixture.hpp"
#include "plot_well/plot_well.hpp"

namespace {

using core_function::ColorUtils;
using platform::csv::parse_table;
using platform::csv::Table;
using plot_fixture::Picture;
using plot_well::StratigraphyPlotter;
using test_support::CaptureStdout;
using test_support::WorkFolder;

using plot_fixture::Frame;

using plot_fixture::distance;

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

const std::string kHeader =
    "序号,实际深度_m,方向向量横坐标,方向向量纵坐标,"
    "第1层井筒外侧横坐标,第1层井筒外侧纵坐标,第1层井筒内侧横坐标,第1层井筒内侧纵坐标,"
    "第1层套管外侧横坐标,第1层套管外侧纵坐标,第1层套管内侧横坐标,第1层套管内侧纵坐标,第1层套管填充厚度";

// Hole walls at 7.6 and 9.6, casing walls at 7.9 and 9.3: an annulus 0.3 thick on each side.
// The direction (2, 0) is not of unit length; the row at y 3 has a thickness too thin to use.
const std::string kVerticalCasing = kHeader +
                                    "\n"
                                    "1,100.00,2.000000,0.000000,7.6,1.0,9.6,1.0,7.9,1.0,9.3,1.0,0.3\n"
                                    "2,200.00,2.000000,0.000000,7.6,2.0,9.6,2.0,7.9,2.0,9.3,2.0,0.3\n"
                                    "3,300.00,2.000000,0.000000,7.6,3.0,9.6,3.0,7.9,3.0,9.3,3.0,0.0005\n"
                                    "4,400.00,2.000000,0.000000,7.6,4.0,9.6,4.0,7.9,4.0,9.3,4.0,0.3\n";

class CasingFill : public ::testing::Test {
 protected:
    WorkFolder dir;
    StratigraphyPlotter plotter;

    struct Drawn {
        Picture picture;
        std::string printed;
    };
    Drawn draw(const Table& location) {
        Frame frame(14.123, 10.0);
        CaptureStdout capture;
        plotter.draw_hole_and_casing(frame.figure, location);
        std::string printed = capture.text();
        return {frame.save(dir.file("fill.png")), printed};
    }
};

TEST_F(CasingFill, WithFillOnDotsOfTheLightenedColourRunFromEachCasingWallToTheHoleWall) {
    const auto dot = [] {
        const auto c = render::canvas::parse_color(
            ColorUtils::lighten_color(ColorUtils::get_casing_colors(1)[0], 0.4));
        auto channel = [](double v) { return int(std::lround(255 * (v * 0.6 + 0.4))); };
        return Picture::Rgb{channel(c.r), channel(c.g), channel(c.b)};
    }();
    const Picture::Rgb white{255, 255, 255};
    for (const bool fill : {true, false}) {
        SCOPED_TRACE(fill ? "fill on" : "fill off");
        plotter.legend_config["fill"] = fill;
        const auto [picture, printed] = draw(parse_table(kVerticalCasing));
        const Picture::Rgb expected = fill ? dot : white;
        // Thickness 0.3: dots 0.1 apart from the inner wall to the right, the outer wall to the left.
        for (const double x : {9.4, 9.5, 7.8, 7.7}) {
            SCOPED_TRACE(x);
            EXPECT_LE(distance(picture.at(x, 2.0), expected), 10);
        }
        EXPECT_LE(distance(picture.at(9.45, 2.0), white), 10) << "dots stand apart";
        EXPECT_LE(distance(picture.at(9.75, 2.0), white), 10) << "nothing beyond the hole wall";
        // The thin row falls back to the default thickness: its outermost dots stand 0.1333 out.
        EXPECT_LE(distance(picture.at(9.3 + 0.13333, 3.0), expected), 10);
        EXPECT_LE(distance(picture.at(7.9 - 0.13333, 3.0), expected), 10);

        EXPECT_EQ(count_of(printed, "✓ 第1层套管选中 4 个点进行散装点填充\n"), fill ? 1 : 0);
        EXPECT_EQ(count_of(printed, "✓ 第1层套管散装点填充完成\n"), fill ? 1 : 0);
        EXPECT_EQ(count_of(printed, "✓ 使用默认套管填充厚度: 0.1333cm\n"), fill ? 1 : 0);
    }
}

TEST_F(CasingFill, ThicknessesThatCannotBeUsedFallBackToTheDefault) {
    struct Case {
        const char* cell;
        double thickness;
    };
    const double fallback = 0.13333333333333333;
    const Case cases[] = {{"0.3", 0.3},       {"0.0011", 0.0011}, {"0.001", fallback}, {"0.0005", fallback},
                          {"-0.2", fallback}, {"", fallback},     {"null", fallback},  {"Null", fallback},
                          {"nan", fallback},  {"abc", fallback}};
    std::string csv = "实际深度_m,第1层套管填充厚度\n";
    for (const Case& c : cases) csv += "100.0," + std::string(c.cell) + "\n";
    const Table location = parse_table(csv);
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(cases[row].cell);
        CaptureStdout capture;
        EXPECT_EQ(plotter._get_casing_fill_thickness_for_point(location, row, 1), cases[row].thickness);
        EXPECT_EQ(capture.text(),
                  cases[row].thickness == fallback ? "✓ 使用默认套管填充厚度: 0.1333cm\n" : "");
    }
    CaptureStdout capture;
    EXPECT_EQ(plotter._get_casing_fill_thickness_for_point(location, 0, 2), fallback)
        << "no column for layer 2";
    EXPECT_EQ(capture.text(), "✓ 使用默认套管填充厚度: 0.1333cm\n");
}

TEST_F(CasingFill, OnlyStringsWithAHoleOfTheirNumberAndCompletePointsAreDotted) {
    plotter.legend_config["fill"] = true;
    // Casing 1 has its hole but no direction anywhere; casing 2 has no hole of its number.
    const Table location = parse_table(
        "序号,实际深度_m,方向向量横坐标,方向向量纵坐标,"
        "第1层井筒外侧横坐标,第1层井筒外侧纵坐标,第1层井筒内侧横坐标,第1层井筒内侧纵坐标,"
        "第1层套管外侧横坐标,第1层套管外侧纵坐标,第1层套管内侧横坐标,第1层套管内侧纵坐标,第1层套管填充厚度,"
        "第2层套管外侧横坐标,第2层套管外侧纵坐标,第2层套管内侧横坐标,第2层套管内侧纵坐标,第2层套管填充厚度\n"
        "1,100.00,,,7.6,1.0,9.6,1.0,7.9,1.0,9.3,1.0,0.3,8.1,1.0,9.1,1.0,0.2\n"
        "2,200.00,,,7.6,2.0,9.6,2.0,7.9,2.0,9.3,2.0,0.3,8.1,2.0,9.1,2.0,0.2\n");
    const auto [picture, printed] = draw(location);
    EXPECT_NE(printed.find("⚠️ 第1层套管数据不完整，跳过散装点填充\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("第2层套管选中"), std::string::npos);
    EXPECT_EQ(printed.find("第2层套管数据不完整"), std::string::npos);
    EXPECT_NE(printed.find("✓ 绘制第2层套管轮廓，共 2 个点"), std::string::npos) << "outline still drawn";
    EXPECT_LE(distance(picture.at(9.4, 1.5), {255, 255, 255}), 10);
}

}  // namespace
