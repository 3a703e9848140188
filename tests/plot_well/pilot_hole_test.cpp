// SPDX-License-Identifier: Apache-2.0
// The pilot hole guide line: its fall-backs, its mapping and the two dashed lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/csv.hpp"
#include "platform/json.hpp"
#include "plot_well/plot_fixture.hpp"
#include "plot_well/plot_well.hpp"

namespace {

using platform::csv::parse_table;
using plot_fixture::Picture;
using plot_fixture::write_csv;
using plot_well::StratigraphyPlotter;
using test_support::CaptureStdout;
using test_support::WorkFolder;

using plot_fixture::Frame;

using test_support::lines_of;

// `pattern` matches a line exactly, or with "{*}" standing for any text.
bool matches(const std::string& line, const std::string& pattern) {
    const std::size_t star = pattern.find("{*}");
    if (star == std::string::npos) return line == pattern;
    const std::string head = pattern.substr(0, star), tail = pattern.substr(star + 3);
    return line.size() >= head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// Scale: 0-1000 m on 0-4 cm, 1000-2500 m on 4-10 cm.
const std::vector<std::string> kKickoff1800 = {
    "参数名称,数值_m,直接映射_cm,映射值_cm,单位,备注", "井斜角度,30.0,30.0,30.0,deg,x",
    "造斜点深度,1800.0,7.2,7.2,m,x", "造斜点深度,1000.0,4.0,4.0,m,later rows do not count"};
const std::vector<std::string> kRawHoles = {"序号,顶部深度_m,底部深度_m,直径_mm,备注_in",
                                            "1,0,1500,444.5,17 1/2", "2,1500,2500,311.1,12 1/4"};

class PilotHoleGuideLine : public ::testing::Test {
 protected:
    WorkFolder dir;
    StratigraphyPlotter plotter;

    void SetUp() override {
        write_csv(dir.file("stratigraphy.csv"), plot_fixture::kStratigraphy);
        write_csv(dir.file("deviationData.csv"), kKickoff1800);
        write_csv(dir.file("hole_sections_raw.csv"), kRawHoles);
        use("deviated well", "{\"display\": true}", "2300");
    }
    // The document's pilotHoleGuideLine ("" leaves it out) and totalDepth_m, as read by the stage.
    void use(const std::string& type, const std::string& settings, const std::string& total_depth) {
        std::string text = "{\"wellType\": \"" + type + "\", \"totalDepth_m\": " + total_depth;
        if (!settings.empty()) text += ", \"wellboreStructure\": {\"pilotHoleGuideLine\": " + settings + "}";
        plotter.well_data = platform::json::parse(text + "}");
        plotter.total_depth_m = plotter.well_data["totalDepth_m"];
        plotter.well_type = type;
    }
};

TEST_F(PilotHoleGuideLine, SettingsAreFilledInFromTheKickoffTheTotalDepthAndTheRawHoleSections) {
    struct Case {
        const char* name;
        std::string type = "deviated well";
        std::string settings = "{\"display\": true}";
        std::string total_depth = "2300";
        std::vector<std::string> deviation = kKickoff1800;
        std::vector<std::string> stratigraphy = plot_fixture::kStratigraphy;
        bool raw_holes = true;
        std::vector<std::string> holes = kRawHoles;
        bool deviation_file = true;
        std::vector<std::string> printed{};           // in order; other lines may stand between them
        std::optional<std::vector<double>> mapped{};  // top, bottom, diameter (cm)
    };
    const std::vector<std::string> kickoff_1800_line = {
        "✓ 导眼辅助线topDepth_m缺失，使用造斜点深度: 1800.0m",
        "✓ 导眼辅助线bottomDepth_m缺失，使用totalDepth_m: 2300m",
        "✓ 导眼辅助线diameter_mm缺失，从井段数据中获取: 311.1mm (造斜点深度1800.0m所在井段)",
        "✓ 导眼辅助线数据已加载并映射:",
        "  起始深度: 1800.0m -> 7.2000cm",
        "  结束深度: 2300m -> 9.2000cm",
        "  直径: 311.1mm -> 1.5555cm (映射后)",
        "  高亮显示: False",
    };
    const Case cases[] = {
        {.name = "every setting filled in", .printed = kickoff_1800_line, .mapped = {{7.2, 9.2, 1.5555}}},
        {.name = "a straight well never has one", .type = "straight well"},
        {.name = "no settings", .settings = "", .printed = {"✓ 未找到导眼辅助线数据，跳过绘制"}},
        {.name = "empty settings", .settings = "{}", .printed = {"✓ 未找到导眼辅助线数据，跳过绘制"}},
        {.name = "display off",
         .settings = "{\"display\": false, \"topDepth_m\": 100}",
         .printed = {"✓ 导眼辅助线display为false，跳过绘制"}},
        {.name = "all given",
         .type = "horizontal well",
         .settings =
             "{\"display\": 1, \"topDepth_m\": 1500, \"bottomDepth_m\": 2000.5, \"diameter_mm\": 215.9, "
             "\"highlight\": true}",
         .printed = {"✓ 导眼辅助线数据已加载并映射:", "  起始深度: 1500m -> 6.0000cm",
                     "  结束深度: 2000.5m -> 8.0020cm", "  直径: 215.9mm -> 1.0795cm (映射后)",
                     "  高亮显示: True"},
         .mapped = {{6.0, 8.002, 1.0795}}},
        {.name = "a top on a section boundary takes the deeper section",
         .settings = "{\"display\": true, \"topDepth_m\": 1500}",
         .printed = {"✓ 导眼辅助线diameter_mm缺失，从井段数据中获取: 311.1mm (造斜点深度1500m所在井段)"},
         .mapped = {{6.0, 9.2, 1.5555}}},
        {.name = "only the kickoff's mapped value",
         .deviation = {"参数名称,数值_m,直接映射_cm,映射值_cm,单位,备注", "造斜点深度,null,7.2,7.2,m,x"},
         .printed = {"✓ 导眼辅助线topDepth_m缺失，使用造斜点映射值: 7.2cm",
                     "✓ 导眼辅助线diameter_mm缺失，从井段数据中获取: 444.5mm (造斜点深度0m所在井段)",
                     "  起始深度: 使用造斜点映射值 -> 7.2000cm"},
         .mapped = {{7.2, 9.2, 2.2225}}},
        {.name = "no total depth: the deepest stratigraphic bottom",
         .total_depth = "0",
         .printed = {"✓ 导眼辅助线bottomDepth_m和totalDepth_m均缺失，使用地层最大深度: 2500.0m",
                     "  结束深度: 2500.0m -> 10.0000cm"},
         .mapped = {{7.2, 10.0, 1.5555}}},
        {.name = "no kickoff row",
         .deviation = {"参数名称,数值_m,直接映射_cm,映射值_cm,单位,备注", "井斜角度,30.0,30.0,30.0,deg,x"},
         .printed = {"⚠️ 导眼辅助线topDepth_m缺失且无法从造斜点获取，跳过绘制"}},
        {.name = "a kickoff row without mapped value",
         .deviation = {"参数名称,数值_m,直接映射_cm,映射值_cm,单位,备注", "造斜点深度,1800.0,null,null,m,x"},
         .printed = {"⚠️ 导眼辅助线topDepth_m缺失且无法从造斜点获取，跳过绘制"}},
        {.name = "no deviation file",
         .deviation_file = false,
         .printed = {"⚠️ 读取造斜点深度失败: {*}，跳过导眼辅助线绘制"}},
        {.name = "no section holds the top",
         .settings = "{\"display\": true, \"topDepth_m\": 3000}",
         .printed = {"⚠️ "
                     "导眼辅助线diameter_mm缺失，且无法从井段数据中找到造斜点深度3000m对应的井段，跳过绘制"}},
        {.name = "a whole-number diameter past a signed 64-bit integer",
         .holes = {"序号,顶部深度_m,底部深度_m,直径_mm,备注_in", "1,0,2500,18446744073709551615,x"},
         .printed = {"✓ 导眼辅助线diameter_mm缺失，从井段数据中获取: 1.8446744073709552e+19mm "
                     "(造斜点深度1800.0m所在井段)"},
         .mapped = {{7.2, 9.2, 18446744073709551615.0 / 200}}},
        {.name = "no raw hole file",
         .raw_holes = false,
         .printed = {"⚠️ 读取井段数据失败: {*}，跳过导眼辅助线绘制"}},
        {.name = "no total depth and an empty stratigraphy",
         .total_depth = "0",
         .stratigraphy = {plot_fixture::kStratigraphy[0]},
         .printed = {"⚠️ 无法获取导眼辅助线bottomDepth_m的默认值，跳过绘制"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_csv(dir.file("deviationData.csv"), c.deviation);
        write_csv(dir.file("stratigraphy.csv"), c.stratigraphy);
        write_csv(dir.file("hole_sections_raw.csv"), c.holes);
        if (!c.raw_holes) std::remove(dir.file("hole_sections_raw.csv").c_str());
        if (!c.deviation_file) std::remove(dir.file("deviationData.csv").c_str());
        use(c.type, c.settings, c.total_depth);

        CaptureStdout capture;
        const auto line = plotter.load_and_map_pilot_hole_guide_line();
        const std::string printed = capture.text();
        if (c.type == "straight well") {
            EXPECT_EQ(printed, "");
        }
        const auto lines = lines_of(printed);
        auto at = lines.begin();
        for (const std::string& pattern : c.printed) {
            at = std::find_if(at, lines.end(), [&](const std::string& l) { return matches(l, pattern); });
            ASSERT_NE(at, lines.end()) << "missing or out of order: " << pattern << "\n" << printed;
        }
        ASSERT_EQ(line.has_value(), c.mapped.has_value()) << printed;
        if (line) {
            EXPECT_NEAR(line->mapped_top_cm, (*c.mapped)[0], 1e-9);
            EXPECT_NEAR(line->mapped_bottom_cm, (*c.mapped)[1], 1e-9);
            EXPECT_NEAR(line->mapped_diameter_cm, (*c.mapped)[2], 1e-12);
        }
    }
}

TEST_F(PilotHoleGuideLine, SettingsOfTheWrongKindEndTheStage) {
    for (const char* settings : {"{\"display\": true, \"topDepth_m\": \"1800\"}", "[1]",
                                 "{\"display\": true, \"diameter_mm\": \"wide\"}"}) {
        SCOPED_TRACE(settings);
        use("deviated well", settings, "2300");
        CaptureStdout capture;
        EXPECT_THROW(plotter.load_and_map_pilot_hole_guide_line(), platform::Failure);
    }
}

// Run lengths of the marked pixels down one pixel column, between two depths.
std::vector<int> dash_runs(const Picture& picture, double x, double top, double bottom,
                           bool (*marked)(Picture::Rgb)) {
    std::vector<int> runs;
    int run = 0;
    for (int y = picture.py(top); y <= picture.py(bottom); ++y) {
        if (marked(picture.pixel(picture.px(x), y))) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

TEST_F(PilotHoleGuideLine, TwoDashedLinesStandOneMappedDiameterApartAroundTheVerticalPart) {
    struct Case {
        bool highlight;
        bool (*marked)(Picture::Rgb);
        double dash_px;  // on-length of a dash
        const char* printed;
    };
    const Case cases[] = {
        // Black, 7.2 pt dashes.
        {true, [](Picture::Rgb c) { return c.r < 60 && c.g < 60 && c.b < 60; }, 7.2 * 300 / 72,
         "✓ 导眼辅助线已绘制（竖直垂线，黑色粗长虚线）"},
        // Gray at opacity 0.7 (166 over white), 5 pt dashes.
        {false, [](Picture::Rgb c) { return std::abs(c.r - 166) < 20 && c.r == c.g && c.g == c.b; },
         5.0 * 300 / 72, "✓ 导眼辅助线已绘制（竖直垂线，灰色细虚线）"},
    };
    // A small hole outline near the surface, so the guide line comes at the end of the layers.
    const auto location = parse_table(
        "序号,实际深度_m,方向向量横坐标,方向向量纵坐标,第1层井筒外侧横坐标,第1层井筒外侧纵坐标,"
        "第1层井筒内侧横坐标,"
        "第1层井筒内侧纵坐标\n1,0.0,1.0,-0.0,8.4,0.0,8.8,0.0\n2,100.0,1.0,-0.0,8.4,1.0,8.8,1.0\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        use("deviated well",
            std::string("{\"display\": true, \"highlight\": ") + (c.highlight ? "true" : "false") + "}",
            "2300");
        Frame frame(14.123, 10.0);
        CaptureStdout capture;
        plotter.draw_hole_and_casing(frame.figure, location);
        const std::string printed = capture.text();
        const Picture picture = frame.save(dir.file("pilot.png"));

        // 311.1 mm maps to 1.5555 cm: lines at 8.6 -/+ 0.77775 from 7.2 to 9.2 cm.
        for (const double x : {8.6 - 0.77775, 8.6 + 0.77775}) {
            SCOPED_TRACE(x);
            const auto runs = dash_runs(picture, x, 7.25, 9.15, c.marked);
            ASSERT_GE(runs.size(), 3u);
            std::vector<int> inner(runs.begin() + 1, runs.end() - 1);  // whole dashes only
            std::sort(inner.begin(), inner.end());
            EXPECT_NEAR(inner[inner.size() / 2], c.dash_px, 3);
            EXPECT_TRUE(dash_runs(picture, x, 6.5, 7.1, c.marked).empty()) << "nothing above the top";
            EXPECT_TRUE(dash_runs(picture, x, 9.3, 9.9, c.marked).empty()) << "nothing below the bottom";
        }
        EXPECT_TRUE(dash_runs(picture, 8.6, 7.25, 9.15, c.marked).empty()) << "nothing on the axis";
        const std::size_t outline = printed.find("✓ 绘制第1层井筒轮廓");
        const std::size_t guide = printed.find(c.printed);
        ASSERT_NE(guide, std::string::npos) << printed;
        EXPECT_LT(outline, guide);
    }
}

}  // namespace
