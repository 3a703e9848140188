// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "plot_fixture.hpp"
#include "plot_well/plot_well.hpp"
#include "render/canvas.hpp"
#include "support/test_support.hpp"

using plot_fixture::near;
using plot_fixture::Picture;
using plot_fixture::PlotInputs;
using plot_well::StratigraphyPlotter;
using test_support::CaptureStdout;

namespace {

using test_support::contains;

// Runs the whole stage in the current folder and gives what it printed.
std::string run_stage() {
    StratigraphyPlotter plotter;
    CaptureStdout out;
    plotter.process();
    return out.text();
}

// Share of the sampled points that are red.
template <class PointAt>
double red_share(const Picture& picture, int samples, PointAt point_at) {
    int red = 0;
    for (int i = 0; i < samples; ++i) {
        const auto [x, y] = point_at(static_cast<double>(i) / (samples - 1));
        red += plot_fixture::is_red(picture.at(x, y));
    }
    return static_cast<double>(red) / samples;
}

TEST(CombinedPlot, AStraightWellIsSizedFromTheStratigraphyAndDrawsColumnFluidAndPath) {
    PlotInputs inputs(plot_fixture::document("straight well"));
    const std::string text = run_stage();

    const char* const in_order[] = {
        "开始处理文件:\n  地层数据: stratigraphy.csv\n  钻井液数据: drilling_fluid_pressure.csv\n"
        "  井眼轨迹数据: deviationData.csv\n  井筒段数据: hole_sections.csv\n  套管段数据: "
        "casing_sections.csv\n"
        "  井数据: well_data.json\n  轨迹点数据: location.csv\n",
        "✓ 检测到井类型: straight well\n",
        "✓ 成功加载 2 个地层数据\n✓ 成功加载 1 个钻井液段数据\n✓ 直井模式：跳过井眼轨迹数据加载\n"
        "✓ 成功加载 0 个井筒段数据\n✓ 成功加载 0 个套管段数据\n",
        "✓ 从location.csv计算虚拟点坐标: (8.8000, 9.0000)cm\n",
        "✓ 未找到legendConfig，不绘制虚拟点但使用虚拟点进行窗口调整\n",
        "\n生成地层分层图、钻井液设计图、井眼轨迹图、井筒和套管...\n",
        "✓ 成功加载轨迹点数据，共 2 个点\n",
        "✓ 直井模式：造斜点设置为总井深 2500m (映射深度: 10.0000cm)\n",
        "✓ 虚拟点坐标: (8.8000, 9.0000)cm，但Key验证失败，不绘制虚拟点\n",
        "✓ 使用基础显示区域:\n  虚拟点坐标: (8.8000, 9.0000)cm\n  显示区域: X[0, 11.3084]cm, Y[0, "
        "10.1667]cm\n",
        "✓ 组合图已保存到 well_structure_plot.png\n  图形尺寸: 11.308cm × 10.000cm\n",
        "\n绘图完成！\n",
    };
    std::size_t position = 0;
    for (const char* part : in_order) {
        const std::size_t found = text.find(part, position);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << text;
        position = found;
    }
    EXPECT_FALSE(contains(text, "扩展宽度")) << text;

    const Picture picture(inputs.file("well_structure_plot.png"), 11.123, 10.0);
    EXPECT_NEAR(picture.image.dpi_x, 300.0, 0.5);
    EXPECT_NEAR(picture.image.dpi_y, 300.0, 0.5);
    // The visible area is about 1336 x 1201 pixels; only the texts outside it add to that.
    EXPECT_GE(picture.image.width, 1336);
    EXPECT_LE(picture.image.width, 1336 + 200);
    EXPECT_GE(picture.image.height, 1201);
    EXPECT_LE(picture.image.height, 1201 + 200);

    // The column's black outline stands where the anchor says x = 0 is.
    int outline_x = -1;
    for (int x = picture.px(-0.05); x <= picture.px(0.05); ++x) {
        const auto c = picture.pixel(x, picture.py(2.0));
        if (c.r < 90 && c.g < 90 && c.b < 90) outline_x = x;
    }
    EXPECT_NEAR(outline_x, picture.px(0.0), 3);

    EXPECT_TRUE(near(picture.at(0.3, 2.0), 247, 247, 227, 2)) << "first layer #F5F5DC at 0.8";
    EXPECT_TRUE(near(picture.at(2.623, 2.25), 230, 243, 247)) << "lightblue window at 0.3";
    EXPECT_TRUE(plot_fixture::is_red(picture.at(2.123, 2.25))) << "pore pressure line over the band edge";
    EXPECT_TRUE(near(picture.at(3.6, 6.0), 255, 255, 255)) << "fluid band below its intervals";
    EXPECT_TRUE(near(picture.at(10.5, 5.0), 255, 255, 255)) << "well structure background";
    EXPECT_GE(red_share(picture, 80,
                        [](double t) {
                            return std::pair{8.6, 0.3 + t * 8.4};
                        }),
              0.5)
        << "dashed vertical path at x = 8.6";
    EXPECT_LT(red_share(picture, 40, [](double t) { return std::pair{9.5, 0.3 + t * 9.4}; }), 0.05);
}

TEST(CombinedPlot, AVirtualPointBeyondTheAreaWidensItAndAVirtualPointBelowRaisesTheHeight) {
    PlotInputs inputs(plot_fixture::document("horizontal well", plot_fixture::kDeviationData));
    inputs.write("location.csv", plot_fixture::corner_location(18.0, 11.0));
    const std::string text = run_stage();
    EXPECT_TRUE(
        contains(text,
                 "✓ 虚拟点超出井身结构绘图区，扩展宽度 1.8770cm\n  原宽度: 12.0000cm\n  新宽度: 13.8770cm\n"
                 "  虚拟点X坐标: 18.0000cm\n  井身结构绘图区范围: [5.1230, 19.0000]cm\n"))
        << text;
    EXPECT_TRUE(contains(text, "  显示区域: X[0, 19.3167]cm, Y[0, 11.6917]cm\n")) << text;
    EXPECT_TRUE(contains(text, "  图形尺寸: 19.317cm × 11.500cm\n")) << text;

    const Picture picture(inputs.file("well_structure_plot.png"), 19.0, 11.5);
    EXPECT_GE(picture.image.width, static_cast<int>(19.3167 * plot_fixture::kPixelsPerCm) - 1);
    EXPECT_GE(picture.image.height, static_cast<int>(11.6917 * plot_fixture::kPixelsPerCm) - 1);
    // The area's outline runs at the new right edge and the raised bottom; the stratigraphic
    // column keeps its own 10 cm.
    auto dark = [](const Picture::Rgb& c) { return c.r < 90 && c.g < 90 && c.b < 90; };
    EXPECT_TRUE(dark(picture.at(19.0, 5.0)));
    EXPECT_TRUE(near(picture.at(18.9, 5.0), 255, 255, 255));
    EXPECT_TRUE(dark(picture.at(15.0, 11.5)));
    EXPECT_TRUE(dark(picture.at(3.6, 11.5))) << "fluid band drawn to the raised height";
    EXPECT_TRUE(near(picture.at(0.3, 10.8), 255, 255, 255)) << "no layer below 10 cm";
}

TEST(CombinedPlot, WithoutStratigraphyRowsThePictureCannotBeSized) {
    PlotInputs inputs(plot_fixture::document("straight well"));
    inputs.write("stratigraphy.csv", {plot_fixture::kStratigraphy[0]});
    const std::string text = run_stage();
    EXPECT_TRUE(contains(text, "❌ 绘图失败: ")) << text;
    EXPECT_FALSE(test_support::file_exists(inputs.file("well_structure_plot.png")));
}

struct LegendCase {
    const char* what;
    std::string extra;
    std::string real_kickoff_m;
    // Colour of the text line expected at H - 0.5, H - 0.8 and H - 1.1 ("" for none).
    std::string lines[3];
};

// Red, blue or black text pixels in a band of the depth legend, right-aligned at x = 7.123.
std::string text_colour(const Picture& picture, double y, double x0 = 5.3, double x1 = 7.12) {
    bool red = false, blue = false, black = false;
    for (int x = picture.px(x0); x <= picture.px(x1); ++x) {
        for (int py = picture.py(y - 0.1); py <= picture.py(y + 0.1); ++py) {
            const auto c = picture.pixel(x, py);
            red |= c.r > 200 && c.g < 80 && c.b < 80;
            blue |= c.b > 200 && c.r < 80 && c.g < 80;
            black |= c.r < 60 && c.g < 60 && c.b < 60;
        }
    }
    return red ? "red" : blue ? "blue" : black ? "black" : "";
}

TEST(DepthLegend, ReadsFromTheBottomBThenAThenTheKickoffWithoutGaps) {
    const LegendCase cases[] = {
        {"all lines", "", "1100.0", {"red", "red", "blue"}},
        {"side-tracked",
         "\"wellboreStructure\": {\"pilotHoleGuideLine\": {\"side_tracking\": true}}",
         "1100.0",
         {"red", "red", "black"}},
        {"no real kickoff", "", "null", {"red", "red", ""}},
        {"targets off", "\"legendConfig\": {\"targetPointsLegend\": false}", "1100.0", {"blue", "", ""}},
        {"kickoff off", "\"legendConfig\": {\"kickoffLegend\": false}", "1100.0", {"red", "red", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string extra = plot_fixture::kDeviationData;
        if (!c.extra.empty()) extra += ", " + c.extra;
        PlotInputs inputs(plot_fixture::document("deviated well", extra));
        plot_fixture::Deviation deviation;
        deviation.real_kickoff_m = c.real_kickoff_m;
        inputs.write("deviationData.csv", plot_fixture::deviation_lines(deviation));
        inputs.write("location.csv", plot_fixture::bare_location());
        const std::string text = run_stage();
        ASSERT_TRUE(contains(text, "绘图完成！")) << text;
        const Picture picture(inputs.file("well_structure_plot.png"), 14.123, 10.0);
        EXPECT_EQ(text_colour(picture, 9.5), c.lines[0]);
        EXPECT_EQ(text_colour(picture, 9.2), c.lines[1]);
        EXPECT_EQ(text_colour(picture, 8.9), c.lines[2]);
        // A kickoff line wider than the space left of x is moved right to start inside the area.
        if (c.lines[0] == "red")
            EXPECT_EQ(text_colour(picture, 9.5, 7.16, 8.2), "") << "nothing right of the legend's x";
        else
            EXPECT_EQ(text_colour(picture, 9.5, 4.9, 5.1), "") << "nothing left of the area";
    }
}

// A text the picture must show: its content, style and place. The place is the point its
// alignment refers to: the centre, the right end or the left end horizontally; the centre or
// the top edge vertically.
struct ExpectedText {
    std::string content;
    double size_pt;
    bool bold;
    const char* color;
    render::canvas::HAlign ha;
    double x;
    bool top;  // y is the top edge, else the vertical centre
    double y;
};

std::string describe(const render::canvas::TextRecord& t) {
    return "\"" + t.content + "\" " + std::to_string(t.style.size_pt) + "pt at [" +
           std::to_string(t.extent.x0) + ", " + std::to_string(t.extent.y0) + "]-[" +
           std::to_string(t.extent.x1) + ", " + std::to_string(t.extent.y1) + "]";
}

// Whether a recorded text is the expected one. Its extent may sit up to 0.4 of its height off
// the expected line (a text placed by its ink rather than its line box), never a band away.
bool matches(const render::canvas::TextRecord& t, const ExpectedText& e) {
    namespace canvas = render::canvas;
    // Texts are drawn in their colour darkened to be read on white.
    const canvas::Color want = plot_well::readable_on_white(canvas::parse_color(e.color));
    if (t.content != e.content || std::abs(t.style.size_pt - e.size_pt) > 1e-9 || t.style.bold != e.bold)
        return false;
    if (std::abs(t.style.color.r - want.r) > 1e-6 || std::abs(t.style.color.g - want.g) > 1e-6 ||
        std::abs(t.style.color.b - want.b) > 1e-6)
        return false;
    const double x = e.ha == canvas::HAlign::Center  ? (t.extent.x0 + t.extent.x1) / 2
                     : e.ha == canvas::HAlign::Right ? t.extent.x1
                                                     : t.extent.x0;
    const double y = e.top ? t.extent.y0 : (t.extent.y0 + t.extent.y1) / 2;
    const double height = t.extent.y1 - t.extent.y0;
    return height > 0 && std::abs(x - e.x) <= 0.05 && std::abs(y - e.y) <= 0.4 * height;
}

TEST(CombinedPlot, EveryTextOfTheColumnsTitlesAndLegendStandsAtItsPlaceInItsStyle) {
    namespace canvas = render::canvas;
    using canvas::HAlign;
    PlotInputs inputs(plot_fixture::document("deviated well", plot_fixture::kDeviationData));
    // Thicknesses 0.24, 4.0 and 7.5 cm give name sizes 6, 8 and 10; bottoms at the half metres
    // round to the even neighbour.
    inputs.write(
        "stratigraphy.csv",
        {plot_fixture::kStratigraphy[0], "1,薄层,0.0,1234.5,1234.5,0.24,0.0,0.24,x",
         "2,中层,1234.5,1235.5,1.0,4.0,0.24,4.24,x", "3,厚层,1235.5,2500.0,1264.5,7.5,4.24,11.74,x"});
    plot_fixture::Deviation deviation;
    deviation.real_kickoff_m = "1100.0";
    inputs.write("deviationData.csv", plot_fixture::deviation_lines(deviation));
    inputs.write("location.csv", plot_fixture::bare_location());

    StratigraphyPlotter plotter;
    std::vector<canvas::TextRecord> texts;
    plotter.on_figure_drawn = [&](const canvas::Figure& figure) { texts = figure.texts(); };
    std::string printed;
    {
        CaptureStdout out;
        plotter.process();
        printed = out.text();
    }
    ASSERT_TRUE(contains(printed, "绘图完成！")) << printed;

    const double h = 11.74, column_centre = 2.123 / 2, legend_x = 5.123 + 9.0 / 6 + 0.5;
    const ExpectedText expected[] = {
        {"薄层", 6, true, "black", HAlign::Center, column_centre, false, 0.12},
        {"中层", 8, true, "black", HAlign::Center, column_centre, false, 2.24},
        {"厚层", 10, true, "black", HAlign::Center, column_centre, false, 7.99},
        {"1234m", 7, true, "black", HAlign::Right, -0.1, false, 0.24},
        {"1236m", 7, true, "black", HAlign::Right, -0.1, false, 4.24},
        {"2500m", 7, true, "black", HAlign::Right, -0.1, false, 11.74},
        {"地层", 12, true, "black", HAlign::Center, column_centre, true, -0.5},
        {"井身结构", 12, true, "black", HAlign::Center, 5.123 + 9.0 / 2, true, -0.5},
        {"1.0", 8, false, "black", HAlign::Center, 2.123, true, -0.3},
        {"1.3", 8, false, "black", HAlign::Center, 2.873, true, -0.3},
        {"1.6", 8, false, "black", HAlign::Center, 3.623, true, -0.3},
        {"1.9", 8, false, "black", HAlign::Center, 4.373, true, -0.3},
        {"2.2", 8, false, "black", HAlign::Center, 5.123, true, -0.3},
        {"g/cm³", 8, false, "black", HAlign::Center, 3.623, true, -0.66},
        // Off the lines: the pore pressure on the band's edge has no room left of its line and
        // stands right of it, over the window; the window label then goes below it.
        {"1.0", 8, true, "red", HAlign::Left, 2.389, false, 2.5},
        {"1.1-1.3", 8, false, "black", HAlign::Left, 2.373, false, 3.18},
        {"B: 2300.0m", 9, true, "red", HAlign::Right, legend_x, false, h - 0.5},
        {"A: 1800.0m", 9, true, "red", HAlign::Right, legend_x, false, h - 0.8},
        // Too wide to end at the legend's right edge inside the area: it starts at the area's left edge.
        {"造斜点: 1100.0m", 9, true, "blue", HAlign::Left, 5.123, false, h - 1.1},
    };
    std::string all;
    for (const auto& t : texts) all += "  " + describe(t) + "\n";

    const Picture picture(inputs.file("well_structure_plot.png"), 5.123 + 9.0, h);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.content);
        const auto found = std::find_if(texts.begin(), texts.end(),
                                        [&](const canvas::TextRecord& t) { return matches(t, e); });
        ASSERT_NE(found, texts.end()) << "not at its place; the figure holds:\n" << all;
        // And the text's ink is in the picture, inside its extent.
        const canvas::Color want = plot_well::readable_on_white(canvas::parse_color(e.color));
        const Picture::Rgb ink{static_cast<int>(want.r * 255), static_cast<int>(want.g * 255),
                               static_cast<int>(want.b * 255)};
        int inked = 0;
        for (int px = picture.px(found->extent.x0); px <= picture.px(found->extent.x1); ++px)
            for (int py = picture.py(found->extent.y0); py <= picture.py(found->extent.y1); ++py)
                inked += plot_fixture::distance(picture.pixel(px, py), ink) <= 100;
        EXPECT_GE(inked, 8) << describe(*found);
    }
}

TEST(LayerColors, TwentyFixedColoursThenTheTwelveQualitativeColoursSpreadOverTheLayers) {
    namespace canvas = render::canvas;
    auto hex = [](const canvas::Color& c) {
        char out[8];
        auto channel = [](double v) { return static_cast<int>(std::lround(v * 255)); };
        std::snprintf(out, sizeof out, "#%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b));
        return std::string(out);
    };
    const char* const fixed[20] = {"#F5F5DC", "#DEB887", "#D2B48C", "#BC8F8F", "#F4A460",
                                   "#CD853F", "#D2691E", "#A0522D", "#8B4513", "#696969",
                                   "#778899", "#708090", "#2F4F4F", "#B0C4DE", "#87CEEB",
                                   "#87CEFA", "#ADD8E6", "#E0FFFF", "#F0FFFF", "#F8F8FF"};
    for (int count : {1, 3, 20}) {
        const auto colors = StratigraphyPlotter::get_layer_colors(count);
        ASSERT_EQ(colors.size(), static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < colors.size(); ++i)
            EXPECT_EQ(hex(colors[i]), fixed[i]) << count << " layers, layer " << i;
    }

    // ColorBrewer Set3, in its published order.
    const char* const set3[12] = {"#8DD3C7", "#FFFFB3", "#BEBADA", "#FB8072", "#80B1D3", "#FDB462",
                                  "#B3DE69", "#FCCDE5", "#D9D9D9", "#BC80BD", "#CCEBC5", "#FFED6F"};
    // With 24 layers every Set3 colour serves two neighbours in turn.
    const auto colors = StratigraphyPlotter::get_layer_colors(24);
    ASSERT_EQ(colors.size(), 24u);
    for (std::size_t i = 0; i < colors.size(); ++i) EXPECT_EQ(hex(colors[i]), set3[i / 2]) << "layer " << i;

    struct Case {
        int count, layer;
        std::size_t set3;
    };
    const Case cases[] = {{21, 0, 0}, {21, 20, 11}, {21, 1, 0}, {21, 2, 1}, {40, 10, 3}, {40, 39, 11}};
    for (const auto& c : cases) {
        const auto spread = StratigraphyPlotter::get_layer_colors(c.count);
        ASSERT_EQ(spread.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(hex(spread[static_cast<std::size_t>(c.layer)]), set3[c.set3])
            << c.count << " layers, layer " << c.layer;
    }
}

}  // namespace
