// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "core_function/core_function.hpp"
#include "platform/argv.hpp"
#include "platform/errors.hpp"
#include "plot_fixture.hpp"
#include "plot_well/plot_well.hpp"
#include "support/test_support.hpp"

using plot_fixture::PlotInputs;
using plot_well::StratigraphyPlotter;
using test_support::CaptureStdout;

namespace {

using test_support::contains;

const std::string kAllDefaults =
    "'casingLegend': True, 'holeLegend': True, 'kickoffLegend': True, 'targetPointsLegend': True, "
    "'fill': False";

struct LegendCase {
    const char* what;
    std::string document_extra;
    std::string expected_line;
    bool fill, hole_legend;
};

TEST(PlotterLegendConfig, DocumentEntriesComeFirstThenTheMissingDefaultsAndTheKeyIsNeverShown) {
    const LegendCase cases[] = {
        {"no legendConfig", "", "✓ 图例配置加载完成: {" + kAllDefaults + "}", false, true},
        {"only fill", "\"legendConfig\": {\"fill\": true}",
         "✓ 图例配置加载完成: {'fill': True, 'casingLegend': True, 'holeLegend': True, 'kickoffLegend': "
         "True, "
         "'targetPointsLegend': True}",
         true, true},
        {"a key and a number switch", "\"legendConfig\": {\"Key\": \"secret-x\", \"holeLegend\": 0}",
         "✓ 图例配置加载完成: {'holeLegend': 0, 'casingLegend': True, 'kickoffLegend': True, "
         "'targetPointsLegend': True, 'fill': False}",
         false, false},
        {"not a mapping", "\"legendConfig\": [1]",
         "⚠️ 加载图例配置失败，使用默认配置: ", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlotInputs inputs(plot_fixture::document("straight well", c.document_extra));
        CaptureStdout out;
        StratigraphyPlotter plotter;
        const std::string text = out.text();
        EXPECT_TRUE(contains(text, c.expected_line)) << text;
        EXPECT_FALSE(contains(text, "secret-x"));
        EXPECT_EQ(plotter.legend_on("fill"), c.fill);
        EXPECT_EQ(plotter.legend_on("holeLegend"), c.hole_legend);
        EXPECT_TRUE(plotter.legend_on("casingLegend"));
        EXPECT_TRUE(plotter.legend_on("targetPointsLegend"));
    }
}

TEST(PlotterLegendConfig, AMissingDocumentWarnsAndGivesTheDefaults) {
    test_support::TempDir dir;
    test_support::ChangeDir cd(dir.path());
    CaptureStdout out;
    StratigraphyPlotter plotter;
    const std::string text = out.text();
    EXPECT_TRUE(contains(text, "⚠️ 读取井数据失败: ")) << text;
    EXPECT_TRUE(contains(text, "✓ 图例配置加载完成: {" + kAllDefaults + "}")) << text;
    EXPECT_FALSE(plotter.legend_on("fill"));
}

struct SideCase {
    const char* what;
    std::string extra;
    bool side_tracking;
    std::string expected_line;
};

TEST(PlotterSideTracking, TheGuideLineSwitchDecidesAndAnythingElseMeansKickoff) {
    const SideCase cases[] = {
        {"switch on", "\"wellboreStructure\": {\"pilotHoleGuideLine\": {\"side_tracking\": true}}", true,
         "✓ 检测到侧钻状态: 侧钻"},
        {"text switch", "\"wellboreStructure\": {\"pilotHoleGuideLine\": {\"side_tracking\": \"yes\"}}", true,
         "✓ 检测到侧钻状态: 侧钻"},
        {"switch absent", "\"wellboreStructure\": {\"pilotHoleGuideLine\": {\"display\": true}}", false,
         "✓ 检测到侧钻状态: 造斜"},
        {"guide line empty", "\"wellboreStructure\": {\"pilotHoleGuideLine\": {}}", false,
         "✓ pilotHoleGuideLine 缺失或 side_tracking 缺失，默认侧钻状态: 造斜"},
        {"no structure", "", false, "✓ pilotHoleGuideLine 缺失或 side_tracking 缺失，默认侧钻状态: 造斜"},
        {"structure not a mapping", "\"wellboreStructure\": 5", false, "⚠️ 检测侧钻状态失败: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlotInputs inputs(plot_fixture::document("straight well", c.extra));
        StratigraphyPlotter plotter;
        plotter.is_side_tracking = !c.side_tracking;
        CaptureStdout out;
        plotter.detect_well_type(plotter.load_well_data());
        const std::string text = out.text();
        EXPECT_EQ(plotter.is_side_tracking, c.side_tracking);
        EXPECT_TRUE(contains(text, c.expected_line)) << text;
    }
}

struct TypeCase {
    const char* what;
    std::string document;
    std::string mapped_angle;  // "" leaves the 井斜角度 row out of deviationData.csv
    std::string well_type;
    double width;
    bool horizontal;
    std::vector<std::string> expected_lines;
    std::string absent;
};

TEST(PlotterWellType, TypeAndMappedAngleDecideTheWidthOfTheWellStructureArea) {
    using plot_fixture::document;
    using plot_fixture::kDeviationData;
    const TypeCase cases[] = {
        {"horizontal with capitals and blanks",
         document("  Horizontal Well ", kDeviationData),
         "45.0",
         "horizontal well",
         12.0,
         true,
         {"✓ 总井深: 2500m"},
         "≥89"},
        {"deviated at 89",
         document("deviated well", kDeviationData),
         "89.0",
         "deviated well",
         12.0,
         true,
         {"✓ 检测到deviated well井斜角度≥89° (89.0°)，按horizontal well处理"},
         ""},
        {"deviated at 88.99",
         document("deviated well", kDeviationData),
         "88.99",
         "deviated well",
         9.0,
         false,
         {},
         "≥89"},
        {"deviated without an angle value",
         document("deviated well", kDeviationData),
         "null",
         "deviated well",
         9.0,
         false,
         {},
         "井斜角度"},
        {"deviated without the angle row",
         document("deviated well", kDeviationData),
         "",
         "deviated well",
         9.0,
         false,
         {},
         "井斜角度"},
        {"deviated without deviationData",
         document("deviated well"),
         "45.0",
         "straight well",
         6.0,
         false,
         {"✓ kickoffPoint_m为空，使用totalDepth_m: 2500m",
          "❌ deviated well 缺少必要的deviationData字段: ['deviationAngle_deg', 'targetPointA_m']"},
         ""},
        {"deviated with an empty kickoff and a real one",
         document("deviated well",
                  "\"deviationData\": {\"kickoffPoint_m\": \"NULL\", \"REAL_kickoffPoint_m\": 1200.5, "
                  "\"deviationAngle_deg\": 30, \"targetPointA_m\": 1800, \"targetPointB_m\": 2300}"),
         "30.0",
         "deviated well",
         9.0,
         false,
         {"✓ kickoffPoint_m为空，使用REAL_kickoffPoint_m: 1200.5m"},
         ""},
        {"unknown type",
         document("Vertical Well"),
         "45.0",
         "straight well",
         6.0,
         false,
         {"⚠️ 未知的井类型: vertical well，默认为straight well"},
         ""},
        {"straight",
         document("straight well"),
         "0.0",
         "straight well",
         6.0,
         false,
         {"✓ 直井模式：设置deviationData默认值\n  井斜角度: 0度\n  造斜点深度: 2500m\n  目标点A深度: 2500m\n"
          "  A点垂深: 2500m\n  真实造斜点深度: 2500m\n  目标点B深度: 2500m\n  AB点距离: 0m\n"},
         ""},
        {"no type",
         "{\"totalDepth_m\": 3500.0}",
         "0.0",
         "straight well",
         6.0,
         false,
         {"✓ 总井深: 3500.0m"},
         "未知"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlotInputs inputs(c.document);
        std::vector<std::string> rows = plot_fixture::deviation_lines({});
        if (c.mapped_angle.empty()) {
            rows.erase(rows.begin() + 2);
        } else {
            rows[2] = "井斜角度,45.0,45.0," + c.mapped_angle + ",deg,x";
        }
        inputs.write("deviationData.csv", rows);
        StratigraphyPlotter plotter;
        CaptureStdout out;
        plotter.well_type = plotter.detect_well_type(plotter.load_well_data());
        plotter.adjust_trajectory_width();
        const std::string text = out.text();
        EXPECT_EQ(plotter.well_type, c.well_type);
        EXPECT_EQ(plotter.trajectory_width_cm, c.width);
        EXPECT_EQ(plotter.is_horizontal_well, c.horizontal);
        for (const auto& line : c.expected_lines) EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
        if (!c.absent.empty()) {
            EXPECT_FALSE(contains(text, c.absent)) << text;
        }
    }
}

TEST(PlotterWellType, AnUnreadableDeviationTableKeepsTheDeviatedLayout) {
    PlotInputs inputs(plot_fixture::document("deviated well", plot_fixture::kDeviationData));
    test_support::write_file(inputs.file("deviationData.csv"), "");
    StratigraphyPlotter plotter;
    CaptureStdout out;
    plotter.well_type = plotter.detect_well_type(plotter.load_well_data());
    plotter.adjust_trajectory_width();
    EXPECT_TRUE(contains(out.text(), "⚠️ 读取井斜角度失败: ")) << out.text();
    EXPECT_TRUE(contains(out.text(), "，按常规deviated well处理"));
    EXPECT_EQ(plotter.trajectory_width_cm, 9.0);
    EXPECT_FALSE(plotter.is_horizontal_well);
}

TEST(PlotterLoaders, OptionalTablesWarnAndComeBackEmptyWhileRequiredOnesRaise) {
    test_support::TempDir dir;
    test_support::ChangeDir cd(dir.path());
    StratigraphyPlotter plotter;
    plotter.well_type = "deviated well";
    CaptureStdout out;
    EXPECT_EQ(plotter.load_location_data().rows(), 0u);
    EXPECT_TRUE(plotter.load_hole_sections_data().columns().empty());
    EXPECT_EQ(plotter.load_casing_sections_data().rows(), 0u);
    auto message_of = [](auto load) {
        try {
            load();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message_of([&] { plotter.load_stratigraphy_data(); }).rfind("读取地层数据失败: ", 0), 0u);
    EXPECT_EQ(message_of([&] { plotter.load_drilling_fluid_data(); }).rfind("读取钻井液数据失败: ", 0), 0u);
    EXPECT_EQ(message_of([&] { plotter.load_deviation_data(); }).rfind("读取井眼轨迹数据失败: ", 0), 0u);
    const std::string text = out.text();
    for (const char* line : {"⚠️ 读取轨迹点数据失败: ", "⚠️ 读取井筒段数据失败: ",
                             "⚠️ 读取套管段数据失败: "})
        EXPECT_TRUE(contains(text, line)) << line;
}

TEST(PlotterLoaders, ALoadedTableReportsItsRowCount) {
    PlotInputs inputs(plot_fixture::document("deviated well", plot_fixture::kDeviationData));
    StratigraphyPlotter plotter;
    plotter.well_type = "deviated well";
    CaptureStdout out;
    EXPECT_EQ(plotter.load_stratigraphy_data().rows(), 2u);
    EXPECT_EQ(plotter.load_deviation_data().rows(), 7u);
    EXPECT_EQ(plotter.load_location_data().rows(), 2u);
    const std::string text = out.text();
    EXPECT_TRUE(
        contains(text, "✓ 成功加载 2 个地层数据\n✓ 成功加载井眼轨迹数据\n✓ 成功加载轨迹点数据，共 2 个点\n"))
        << text;
}

TEST(PlotterProcess, AStraightWellNeverReadsTheDeviationTable) {
    PlotInputs inputs(plot_fixture::document("straight well"));
    test_support::write_file(inputs.file("deviationData.csv"), "");  // unreadable if it were read
    StratigraphyPlotter plotter;
    CaptureStdout out;
    plotter.process();
    const std::string text = out.text();
    EXPECT_TRUE(contains(text, "✓ 直井模式：跳过井眼轨迹数据加载")) << text;
    EXPECT_TRUE(contains(text, "\n绘图完成！\n")) << text;
    EXPECT_TRUE(test_support::file_exists(inputs.file("well_structure_plot.png")));
}

TEST(PlotterProcess, AMissingStratigraphyEndsTheStageWithoutAPicture) {
    PlotInputs inputs(plot_fixture::document("straight well"));
    std::remove(inputs.file("stratigraphy.csv").c_str());
    StratigraphyPlotter plotter;
    CaptureStdout out;
    plotter.process();
    const std::string text = out.text();
    EXPECT_TRUE(contains(text, "❌ 绘图失败: 读取地层数据失败: ")) << text;
    EXPECT_FALSE(contains(text, "绘图完成！"));
    EXPECT_FALSE(test_support::file_exists(inputs.file("well_structure_plot.png")));
}

TEST(PlotterProcess, AMissingLocationTableWarnsAndStillSavesThePicture) {
    PlotInputs inputs(plot_fixture::document("straight well"));
    std::remove(inputs.file("location.csv").c_str());
    StratigraphyPlotter plotter;
    CaptureStdout out;
    plotter.process();
    const std::string text = out.text();
    EXPECT_TRUE(contains(text, "⚠️ 计算虚拟点坐标失败: ")) << text;
    EXPECT_TRUE(contains(text, "⚠️ 读取轨迹点数据失败: ")) << text;
    EXPECT_FALSE(contains(text, "使用基础显示区域")) << text;
    EXPECT_TRUE(contains(text, "\n绘图完成！\n")) << text;
    EXPECT_TRUE(test_support::file_exists(inputs.file("well_structure_plot.png")));
}

TEST(PlotterProcess, ErrorsOfTheDocumentEndTheStageWithItsFailureLine) {
    const std::string documents[] = {
        plot_fixture::document("straight well", "\"legendConfig\": \"on\""),
        "{\"wellType\": 3}",
        plot_fixture::document("deviated well", "\"deviationData\": [1]"),
        "[1, 2]",
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document);
        PlotInputs inputs(document);
        StratigraphyPlotter plotter;
        CaptureStdout out;
        plotter.process();
        const std::string text = out.text();
        EXPECT_TRUE(contains(text, "❌ 绘图失败: ")) << text;
        EXPECT_FALSE(test_support::file_exists(inputs.file("well_structure_plot.png")));
    }
}

struct KeyCase {
    const char* what;
    std::string legend;  // "" for no legendConfig
    std::string expected_line;
    bool drawn;
};

TEST(PlotterProcess, OnlyTheExactAccessKeyDrawsTheVirtualPointAndNoLineShowsIt) {
    const std::string& key = core_function::detail_access_key();
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const KeyCase cases[] = {
        {"exact key", "\"legendConfig\": {\"Key\": \"" + key + "\"}", "✓ 检测到有效的访问密钥，将绘制虚拟点",
         true},
        {"key with blanks", "\"legendConfig\": {\"Key\": \" " + key + " \"}",
         "✓ Key为'******'，不绘制虚拟点但使用虚拟点进行窗口调整", false},
        {"key in capitals", "\"legendConfig\": {\"Key\": \"" + upper + "\"}", "✓ Key为'******'", false},
        {"number", "\"legendConfig\": {\"Key\": 12}", "✓ Key为'12'，不绘制虚拟点但使用虚拟点进行窗口调整",
         false},
        {"null", "\"legendConfig\": {\"Key\": null}", "✓ Key为'None'，不绘制虚拟点但使用虚拟点进行窗口调整",
         false},
        {"no key", "\"legendConfig\": {}", "✓ Key为'None'", false},
        {"no legendConfig", "", "✓ 未找到legendConfig，不绘制虚拟点但使用虚拟点进行窗口调整", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlotInputs inputs(plot_fixture::document("straight well", c.legend));
        StratigraphyPlotter plotter;
        CaptureStdout out;
        plotter.process();
        const std::string text = out.text();
        EXPECT_TRUE(contains(text, c.expected_line)) << text;
        EXPECT_FALSE(contains(text, key)) << text;
        EXPECT_FALSE(contains(text, upper)) << text;
        EXPECT_EQ(contains(text, "✓ 绘制虚拟点: (8.8000, 9.0000)cm"), c.drawn) << text;
        EXPECT_EQ(contains(text, "✓ 虚拟点坐标: (8.8000, 9.0000)cm，但Key验证失败，不绘制虚拟点"), !c.drawn);
        EXPECT_TRUE(contains(text, "\n绘图完成！\n")) << text;
    }
}

TEST(PlotterEntry, AMissingDocumentPrintsTheUsageAndEndsTheProgram) {
    test_support::TempDir dir;
    test_support::ChangeDir cd(dir.path());
    platform::argv::set({"prog", "absent.json"});
    CaptureStdout out;
    int status = -1;
    try {
        plot_well::main();
    } catch (const platform::ProgramExit& exit) {
        status = exit.status;
    }
    platform::argv::set({});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(
        out.text(),
        "错误: 输入文件 'absent.json' 不存在\n用法: prog <well_data.json>\n示例: prog well_data.json\n");
}

}  // namespace
