// SPDX-License-Identifier: Apache-2.0
// The stage as a whole: document, well type, key depths, sections and its failure paths.
#include <gtest/gtest.h>

#include "Location/Location.hpp"
#include "Location/fixture.hpp"
#include "platform/argv.hpp"
#include "platform/errors.hpp"
#include "support/test_support.hpp"

namespace {

using Location::WellTrajectoryGenerator;
using location_fixture::DeviationRow;
using location_fixture::kDeviatedExample;
using location_fixture::sections_csv;
using test_support::file_exists;
using test_support::read_file;
using test_support::write_file;

const char* const kCompleteDeviation =
    R"("deviationData": {"kickoffPoint_m": 1000, "deviationAngle_deg": 30, "targetPointA_m": 1500,
        "targetPointB_m": 2000})";

// A working folder holding the three tables of the data stage and a document.
class StageFolder {
 public:
    explicit StageFolder(const std::string& document,
                         const std::vector<DeviationRow>& deviation = kDeviatedExample)
        : in_dir_(dir_.path()) {
        write_file("well_data.json", document);
        write_file("deviationData.csv", location_fixture::deviation_csv(deviation));
        write_file("hole_sections.csv",
                   sections_csv(false, {{"0.0", "500.0", "2.2225"}, {"500.0", "1000.0", "1.5555"}}));
        write_file("casing_sections.csv", sections_csv(true, {{"0.0", "500.0", "1.6985"}}));
    }
    // Runs the stage and gives what it printed.
    std::string run(WellTrajectoryGenerator& generator) {
        test_support::CaptureStdout capture;
        generator.process();
        return capture.text();
    }

 private:
    test_support::TempDir dir_;
    test_support::ChangeDir in_dir_;
};

bool has_line(const std::string& out, const std::string& line) {
    return out.find(line + "\n") != std::string::npos;
}

TEST(TrajectoryStage, WellTypeDecidesTheLayoutAndTheWidth) {
    struct Case {
        const char* title;
        std::string document;
        const char* type;
        bool horizontal;
        double width;
        std::vector<std::string> lines;  // printed in this order
        std::vector<DeviationRow> deviation = kDeviatedExample;
    };
    std::vector<DeviationRow> steep = kDeviatedExample;
    steep[1].mapped = "89.5";
    const std::vector<Case> cases = {
        {"horizontal with blanks",
         std::string(R"({"wellType": "  Horizontal Well ", "totalDepth_m": 2000, )") + kCompleteDeviation +
             "}",
         "horizontal well",
         true,
         12.0,
         {"✓ 总井深: 2000m", "✓ 检测到井类型: horizontal well",
          "✓ horizontal well模式：井身结构绘图区宽度调整为 12.0cm", "✓ 成功加载井眼轨迹数据"}},
        {"deviated lacking target B",
         R"({"wellType": "deviated well", "deviationData": {"kickoffPoint_m": 1000, "deviationAngle_deg": 30,
             "targetPointA_m": 1500}})",
         "deviated well",
         false,
         9.0,
         {"✓ 检测到井类型: deviated well", "✓ deviated well模式：井身结构绘图区宽度调整为 9.0cm"}},
        {"deviated with target A by its vertical depth alone",
         R"({"wellType": "deviated well", "deviationData": {"kickoffPoint_m": 1000, "deviationAngle_deg": 30,
             "targetPointA_verticalDepth_m": 1400, "targetPointB_m": 2000}})",
         "deviated well",
         false,
         9.0,
         {"✓ 检测到井类型: deviated well", "✓ deviated well模式：井身结构绘图区宽度调整为 9.0cm"}},
        {"deviated without trajectory parameters",
         R"({"wellType": "deviated well", "totalDepth_m": 3500})",
         "straight well",
         false,
         6.0,
         {"✓ kickoffPoint_m为空，使用totalDepth_m: 3500m",
          "❌ deviated well 缺少必要的deviationData字段: ['deviationAngle_deg', 'targetPointA_m']"}},
        {"text NULL kickoff with a real kickoff",
         R"({"wellType": "deviated well", "totalDepth_m": 3500, "deviationData": {"kickoffPoint_m": "NULL",
             "REAL_kickoffPoint_m": 1800, "deviationAngle_deg": 30, "targetPointA_m": 1500, "targetPointB_m": 2000}})",
         "deviated well",
         false,
         9.0,
         {"✓ kickoffPoint_m为空，使用REAL_kickoffPoint_m: 1800m",
          "✓ deviated well模式：井身结构绘图区宽度调整为 9.0cm"}},
        {"text NULL kickoff with a null real kickoff",
         R"({"wellType": "deviated well", "totalDepth_m": 3500, "deviationData": {"kickoffPoint_m": "NULL",
             "REAL_kickoffPoint_m": null, "deviationAngle_deg": 30, "targetPointA_m": 1500, "targetPointB_m": 2000}})",
         "deviated well",
         false,
         9.0,
         {"✓ kickoffPoint_m为空，使用totalDepth_m: 3500m"}},
        {"steep deviated well stays deviated",
         std::string(R"({"wellType": "deviated well", )") + kCompleteDeviation + "}",
         "deviated well",
         false,
         9.0,
         {"✓ 总井深: 0m", "✓ deviated well模式：井身结构绘图区宽度调整为 9.0cm"},
         steep},
        {"unknown type",
         R"({"wellType": "Spiral Well"})",
         "straight well",
         false,
         6.0,
         {"⚠️ 未知的井类型: spiral well，默认为straight well"}},
        {"empty type",
         R"({"wellType": "   "})",
         "straight well",
         false,
         6.0,
         {"✓ 检测到井类型: straight well"}},
        {"not a document",
         "{ not json",
         "straight well",
         false,
         6.0,
         {"✓ 总井深: 0m", "✓ 检测到井类型: straight well",
          "✓ 直井模式：造斜点设置为 10.0000cm (来自deviationData.csv)",
          "✓ 轨迹点已保存到 location.csv，共 322 个点", "轨迹点生成完成！"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        StageFolder folder(c.document, c.deviation);
        WellTrajectoryGenerator generator;
        const std::string out = folder.run(generator);
        EXPECT_EQ(generator.well_type, c.type);
        EXPECT_EQ(generator.is_horizontal_well, c.horizontal);
        EXPECT_EQ(generator.trajectory_width_cm, c.width);
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = out.find(line + "\n", at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << out;
            if (found != std::string::npos) at = found;
        }
        if (c.width == 6.0) {
            EXPECT_EQ(out.find("井身结构绘图区宽度调整为"), std::string::npos);
        }
        EXPECT_EQ(out.find("❌ 轨迹点生成失败"), std::string::npos) << out;
        EXPECT_TRUE(file_exists("location.csv"));
    }
}

TEST(TrajectoryStage, KickoffFallsBackToTheRealKickoffThenTwoThirdsOfA) {
    struct Case {
        const char* title;
        const char* kickoff_metres;
        const char* real_kickoff;
        const char* target_a_metres;
        std::string message;  // empty: none
        std::string kickoff_line;
    };
    const std::vector<Case> cases = {
        {"table value", "1000.0", "1800", "1500.0", "", "  造斜点: 1000.0m"},
        {"document real kickoff", "null", "1800", "1500.0", "✓ 使用实际造斜点井深: 1800m", "  造斜点: 1800m"},
        {"two thirds of A", "null", "null", "3000.0", "✓ 使用A点井深的2/3作为造斜点井深: 2000.00m",
         "  造斜点: 2000.0m"},
        {"nothing to go by", "null", "null", "null", "⚠️ 无法确定造斜点井深", "  造斜点: 0.0m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        test_support::TempDir dir;
        write_file(dir.file("deviationData.csv"),
                   location_fixture::deviation_csv({{"造斜点深度", c.kickoff_metres, "null"},
                                                    {"目标点A深度", c.target_a_metres, "null"},
                                                    {"目标点B深度", "4000.0", "null"}}));
        WellTrajectoryGenerator generator(dir.file("deviationData.csv"));
        generator.well_type = "deviated well";
        generator.well_data = platform::json::parse(
            std::string(R"({"deviationData": {"REAL_kickoffPoint_m": )") + c.real_kickoff + "}}");
        test_support::CaptureStdout capture;
        generator.load_key_depths();
        const std::string out = capture.text();
        if (!c.message.empty()) {
            EXPECT_TRUE(has_line(out, c.message)) << out;
        }
        EXPECT_TRUE(has_line(out, "✓ 关键点深度加载完成:\n  起始点: 0.0m\n" + c.kickoff_line)) << out;
        EXPECT_TRUE(has_line(out, "  B点: 4000.0m")) << out;
    }
}

TEST(TrajectoryStage, StraightWellDoesNotLookForAStandByKickoff) {
    test_support::TempDir dir;
    write_file(dir.file("deviationData.csv"),
               location_fixture::deviation_csv({{"造斜点深度", "null", "null"}}));
    WellTrajectoryGenerator generator(dir.file("deviationData.csv"));
    generator.well_data = platform::json::parse(R"({"deviationData": {"REAL_kickoffPoint_m": 1800}})");
    test_support::CaptureStdout capture;
    generator.load_key_depths();
    EXPECT_TRUE(has_line(capture.text(), "  造斜点: 0.0m"));
}

TEST(TrajectoryStage, RowsWithoutATopDepthAreCountedButNotLoaded) {
    StageFolder folder(R"({"wellType": "straight well"})");
    write_file("hole_sections.csv",
               sections_csv(
                   false, {{"0.0", "500.0", "2.2225"}, {"", "600.0", "2.0"}, {"500.0", "3000.0", "1.5555"}}));
    WellTrajectoryGenerator generator;
    const std::string out = folder.run(generator);
    EXPECT_TRUE(has_line(out, "✓ 井筒数据加载完成: 2 个井筒段"));
    EXPECT_TRUE(has_line(out, "✓ 套管数据加载完成: 1 个套管段"));
    EXPECT_TRUE(has_line(out, "✓ 成功加载 3 个井筒段数据"));
    EXPECT_EQ(generator.hole_sections.size(), 2u);
    EXPECT_EQ(generator.hole_sections[1].top_depth_m, 500.0);
}

TEST(TrajectoryStage, UnusableSectionFilesLeaveBothSequencesEmpty) {
    struct Case {
        const char* title;
        std::string casing_file;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"missing note column", "序号,顶部深度_m,底部深度_m,映射外径_cm\r\n1,0.0,500.0,1.6985\r\n",
         "⚠️ 加载井筒和套管数据失败: '备注_in'"},
        {"bottom not a number", "顶部深度_m,底部深度_m,映射外径_cm,备注_in\r\n0.0,深,1.6985,\r\n",
         "⚠️ 加载井筒和套管数据失败: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        StageFolder folder(R"({"wellType": "straight well"})");
        write_file("casing_sections.csv", c.casing_file);
        WellTrajectoryGenerator generator;
        const std::string out = folder.run(generator);
        EXPECT_NE(out.find(c.warning), std::string::npos) << out;
        EXPECT_TRUE(generator.hole_sections.empty());
        EXPECT_TRUE(generator.casing_sections.empty());
        // The stage goes on: the file has the fixed columns only.
        EXPECT_EQ(test_support::csv_lines("location.csv")[0],
                  "序号,是否为关键点,详细说明,横坐标,纵坐标,实际深度_m,偏移角,圆心横坐标,圆心纵坐标,"
                  "方向向量横坐标,方向向量纵坐标");
    }
}

TEST(TrajectoryStage, FailuresEndTheStageAndKeepAnEarlierPointFile) {
    struct Case {
        const char* title;
        std::string document;
        std::vector<std::string> remove;
        std::vector<DeviationRow> deviation;
        std::vector<std::string> lines;
    };
    std::vector<DeviationRow> no_distance(kDeviatedExample.begin(), kDeviatedExample.end() - 1);
    const std::string deviated = std::string(R"({"wellType": "deviated well", )") + kCompleteDeviation + "}";
    const std::vector<Case> cases = {
        {"no trajectory table",
         deviated,
         {"deviationData.csv"},
         kDeviatedExample,
         {"⚠️ 加载关键点深度失败: ", "❌ 轨迹点生成失败: 读取井眼轨迹数据失败: "}},
        {"no hole file",
         deviated,
         {"hole_sections.csv"},
         kDeviatedExample,
         {"⚠️ 加载井筒和套管数据失败: ", "❌ 轨迹点生成失败: 读取井筒段数据失败: "}},
        {"no casing file",
         deviated,
         {"casing_sections.csv"},
         kDeviatedExample,
         {"⚠️ 加载井筒和套管数据失败: ", "❌ 轨迹点生成失败: 读取套管段数据失败: "}},
        {"table lacking a required row", deviated, {}, no_distance, {"❌ 轨迹点生成失败: "}},
        {"well type not text", R"({"wellType": 3})", {}, kDeviatedExample, {"❌ 轨迹点生成失败: "}},
        {"trajectory parameters not a mapping",
         R"({"wellType": "deviated well", "deviationData": [1000]})",
         {},
         kDeviatedExample,
         {"❌ 轨迹点生成失败: "}},
        {"real kickoff not a number",
         R"({"wellType": "deviated well", "deviationData": {"kickoffPoint_m": 1000, "REAL_kickoffPoint_m": "深",
             "deviationAngle_deg": 30, "targetPointA_m": 1500, "targetPointB_m": 2000}})",
         {},
         [] {
             auto rows = kDeviatedExample;
             rows[0].metres = "null";
             return rows;
         }(),
         {"✓ 使用实际造斜点井深: 深m", "❌ 轨迹点生成失败: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        StageFolder folder(c.document, c.deviation);
        for (const std::string& name : c.remove) std::remove(name.c_str());
        write_file("location.csv", "earlier run\r\n");
        WellTrajectoryGenerator generator;
        const std::string out = folder.run(generator);
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = out.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << out;
            if (found != std::string::npos) at = found;
        }
        EXPECT_EQ(out.find("轨迹点生成完成！"), std::string::npos);
        EXPECT_EQ(read_file("location.csv"), "earlier run\r\n");
    }
}

TEST(TrajectoryStageEntry, MissingDocumentEndsTheProgramWithUsage) {
    test_support::TempDir dir;
    test_support::ChangeDir in_dir(dir.path());
    const auto saved = platform::argv::list();
    platform::argv::set({"well_structure", "absent.json"});
    test_support::CaptureStdout capture;
    int status = -1;
    try {
        Location::main();
    } catch (const platform::ProgramExit& exit) {
        status = exit.status;
    }
    const std::string out = capture.text();
    const std::string command = platform::argv::program_command();
    platform::argv::set(saved);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "错误: 输入文件 'absent.json' 不存在\n用法: " + command +
                       " <well_data.json>\n示例: " + command + " well_data.json\n");
    EXPECT_FALSE(file_exists("location.csv"));
}

}  // namespace
