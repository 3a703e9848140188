// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::RunResult;
using test_support::TempDir;
using test_support::write_file;

using test_support::run_program;

using test_support::expect_in_order;

void expect_no_crash(const RunResult& result) {
    EXPECT_LT(result.status, 128) << result.output;
    EXPECT_EQ(result.output.find("terminate called"), std::string::npos) << result.output;
}

// A straight well without a total depth: the stage fills it in and writes the document back.
const std::string kStraightWell =
    R"({"wellName": "测试井", "wellType": "straight well", "totalDepth_m": 0,)"
    R"( "stratigraphy": [{"name": "平原组", "topDepth_m": 0, "bottomDepth_m": 1000},)"
    R"( {"name": "明化镇组", "topDepth_m": 1000, "bottomDepth_m": 2500}],)"
    R"( "drillingFluidAndPressure": [{"topDepth_m": 0, "bottomDepth_m": 2500, "porePressure_gcm3": 1.05,)"
    R"( "pressureWindow_gcm3": {"min": 1.1, "max": 1.25}}],)"
    R"( "wellboreStructure": {"holeSections": [{"topDepth_m": 0, "bottomDepth_m": 2500, "diameter_mm": 215.9,)"
    R"( "note_in": "8 1/2\""}], "casingSections": [{"topDepth_m": 0, "bottomDepth_m": 2490.5, "od_mm": 177.8,)"
    R"( "note_in": "7\""}]}})";

const char* kMappedFiles[] = {"stratigraphy.csv", "drilling_fluid_pressure.csv", "deviationData.csv",
                              "hole_sections.csv", "casing_sections.csv"};

TEST(DataStage, AStraightWellIsNormalisedBackedUpAndReported) {
    TempDir dir;
    write_file(dir.file("well_data.json"), kStraightWell);
    RunResult result = run_program(dir, "");
    expect_no_crash(result);

    EXPECT_EQ(read_file(dir.file("well_data_backup.json")), kStraightWell);
    EXPECT_EQ(read_file(dir.file("well_data.json")), R"({
  "wellName": "测试井",
  "wellType": "straight well",
  "totalDepth_m": 2500,
  "stratigraphy": [
    {
      "name": "平原组",
      "topDepth_m": 0,
      "bottomDepth_m": 1000
    },
    {
      "name": "明化镇组",
      "topDepth_m": 1000,
      "bottomDepth_m": 2500
    }
  ],
  "drillingFluidAndPressure": [
    {
      "topDepth_m": 0,
      "bottomDepth_m": 2500,
      "porePressure_gcm3": 1.05,
      "pressureWindow_gcm3": {
        "min": 1.1,
        "max": 1.25
      }
    }
  ],
  "wellboreStructure": {
    "holeSections": [
      {
        "topDepth_m": 0,
        "bottomDepth_m": 2500,
        "diameter_mm": 215.9,
        "note_in": "8 1/2\""
      }
    ],
    "casingSections": [
      {
        "topDepth_m": 0,
        "bottomDepth_m": 2490.5,
        "od_mm": 177.8,
        "note_in": "7\""
      }
    ]
  },
  "deviationData": {
    "kickoffPoint_m": 2500,
    "deviationAngle_deg": 0,
    "targetPointA_m": null,
    "targetPointB_m": null,
    "targetPointA_verticalDepth_m": null,
    "DistanceAB_m": null
  }
})");
    for (const char* file : kMappedFiles) EXPECT_TRUE(fs::exists(dir.file(file))) << file;

    const std::string line70(70, '=');
    const std::string dash70(70, '-');
    expect_in_order(result.output, {"[执行] 模块: data_process (参数: well_data.json)\n" + line70 +
                                        "\n井身结构数据提取流水线启动（两步处理模式）\n" + line70 + "\n",
                                    "✓ 井数据加载成功: 测试井\n",
                                    "✓ 检测到直井类型，开始标准化处理...\n",
                                    "  ✓ 自动设置 totalDepth_m = 2500m (来自 wellboreStructure 最大深度)\n",
                                    "  ✓ 设置 kickoffPoint_m = 2500m\n",
                                    "  ✓ 设置 deviationAngle_deg = 0°\n",
                                    "  ✓ 设置其他井眼轨迹参数为 null\n",
                                    "✓ 直井数据标准化处理完成\n",
                                    "✓ 已创建备份文件: well_data_backup.json\n",
                                    "✓ 标准化后的数据已保存到: well_data.json\n",
                                    "✓ 检测到简洁报告生成条件，将生成简洁Markdown报告 (Key: 缺失)\n",
                                    "\n" + line70 + "\n【第一阶段】原始数据提取\n" + line70 + "\n\n" +
                                        dash70 + "\n步骤1.1：提取地层原始数据\n" + dash70 + "\n",
                                    "✅ 地层原始数据提取: 文件生成成功\n",
                                    "\n" + dash70 + "\n步骤1.2：提取其他原始数据\n",
                                    "\n提取井眼轨迹原始数据...\n",
                                    "✅ 井眼轨迹原始数据提取: 文件生成成功\n",
                                    "\n提取钻井液原始数据...\n",
                                    "✅ 钻井液原始数据提取: 文件生成成功\n",
                                    "\n提取井筒段原始数据...\n",
                                    "✅ 井筒段原始数据提取: 文件生成成功\n",
                                    "\n提取套管段原始数据...\n",
                                    "✅ 套管段原始数据提取: 文件生成成功\n",
                                    "【第一阶段完成】所有原始数据已提取\n",
                                    "【第二阶段】数据映射\n",
                                    "步骤2.1：映射地层数据\n",
                                    "✅ 地层数据映射: 文件生成成功\n",
                                    "步骤2.2：映射其他数据\n",
                                    "\n映射钻井液数据...\n",
                                    "✅ 钻井液数据映射: 文件生成成功\n",
                                    "\n映射井眼轨迹数据...\n",
                                    "✅ 井眼轨迹数据映射: 文件生成成功\n",
                                    "\n映射井筒段数据...\n",
                                    "✅ 井筒段数据映射: 文件生成成功\n",
                                    "\n映射套管段数据...\n",
                                    "✅ 套管段数据映射: 文件生成成功\n",
                                    "\n" + line70 + "\n【第二阶段完成】所有数据已映射\n" + line70 + "\n",
                                    "✓ 简洁Markdown报告已保存: well_structure_report.md\n",
                                    "\n" + line70 + "\n流水线执行完成！\n" + line70 +
                                        "\n\n生成的文件:\n"
                                        "  - stratigraphy.csv (地层数据)\n"
                                        "  - drilling_fluid_pressure.csv (钻井液数据)\n"
                                        "  - deviationData.csv (井眼轨迹数据)\n"
                                        "  - hole_sections.csv (井筒段数据)\n"
                                        "  - casing_sections.csv (套管段数据)\n"
                                        "[成功] 模块 data_process 执行成功\n"});

    std::string report = read_file(dir.file("well_structure_report.md"));
    expect_in_order(report, {"# 井身结构图生成报告\n", "| 井名 | 测试井 |\n| 总深度 | 2500 m |\n",
                             "| 目标点A深度 | None m |\n| 目标点B深度 | None m |\n", "| 执行状态 | 成功 |\n",
                             "## 处理步骤\n"
                             "- 地层原始数据提取: 文件生成成功\n"
                             "- 井眼轨迹原始数据提取: 文件生成成功\n"
                             "- 钻井液原始数据提取: 文件生成成功\n"
                             "- 井筒段原始数据提取: 文件生成成功\n"
                             "- 套管段原始数据提取: 文件生成成功\n"
                             "- 地层数据映射: 文件生成成功\n"
                             "- 钻井液数据映射: 文件生成成功\n"
                             "- 井眼轨迹数据映射: 文件生成成功\n"
                             "- 井筒段数据映射: 文件生成成功\n"
                             "- 套管段数据映射: 文件生成成功\n---\n",
                             "- `stratigraphy.csv` (" +
                                 std::to_string(fs::file_size(dir.file("stratigraphy.csv"))) + " bytes)\n",
                             "*报告生成完成*\n"});
    EXPECT_EQ(report.find("关键坐标计算过程"), std::string::npos);
}

TEST(DataStage, ASecondRunKeepsTheBackupOfTheOriginal) {
    TempDir dir;
    write_file(dir.file("well_data.json"), kStraightWell);
    run_program(dir, "");
    std::string normalised = read_file(dir.file("well_data.json"));
    ASSERT_NE(normalised, kStraightWell);
    RunResult second = run_program(dir, "");
    expect_no_crash(second);
    EXPECT_EQ(read_file(dir.file("well_data_backup.json")), kStraightWell);
    EXPECT_EQ(read_file(dir.file("well_data.json")), normalised);
    EXPECT_NE(second.output.find("  ✓ totalDepth_m 已存在: 2500m\n"), std::string::npos);
    EXPECT_NE(second.output.find("✓ 文档已是标准化形式，无需备份和改写\n"), std::string::npos);
    EXPECT_EQ(second.output.find("✓ 已创建备份文件"), std::string::npos);
}

struct BrokenDocument {
    const char* what;
    std::string document;
    std::vector<std::string> expected;  // in order
    bool report;                        // whether a (partly failed) report is written
};

TEST(DataStage, DocumentsOfTheWrongShapeEndTheProgramWithStatusOne) {
    const std::string strata = R"("stratigraphy": [{"name": "L", "topDepth_m": 0, "bottomDepth_m": 100}])";
    const std::string failed = "❌ 流水线执行失败: ";
    const BrokenDocument cases[] = {
        {"well type a number",
         R"({"wellType": 5, )" + strata + "}",
         {failed + "wellType 应为文本，实际为整数\n"},
         false},
        {"legend configuration a list",
         R"({"wellType": "deviated well", "legendConfig": ["fill"], )" + strata + "}",
         {failed + "legendConfig 应为字典，实际为列表\n",
          "❌ 流水线执行: legendConfig 应为字典，实际为列表\n"},
         true},
        {"wellbore structure a text",
         R"({"wellType": "straight well", "wellboreStructure": "deep", )" + strata + "}",
         {failed + "wellboreStructure 应为字典，实际为文本\n"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir.file("well_data.json"), c.document);
        RunResult result = run_program(dir, "");
        EXPECT_EQ(result.status, 1) << result.output;
        expect_no_crash(result);
        expect_in_order(result.output, c.expected);
        EXPECT_NE(result.output.find("诊断跟踪"), std::string::npos);
        // The stage ends the whole run: the driver adds nothing.
        EXPECT_EQ(result.output.find("流水线执行总结"), std::string::npos);
        EXPECT_EQ(result.output.find("[失败] 执行模块"), std::string::npos);
        EXPECT_EQ(result.output.find("井身结构图生成失败"), std::string::npos);
        EXPECT_EQ(fs::exists(dir.file("well_structure_report.md")), c.report);
        if (c.report) {
            std::string report = read_file(dir.file("well_structure_report.md"));
            EXPECT_NE(report.find("| 执行状态 | 部分失败 |"), std::string::npos) << report;
        }
        // The user's document is never rewritten on a failed run.
        EXPECT_EQ(read_file(dir.file("well_data.json")), c.document);
    }
}

TEST(DataStage, TheDetailedReportNeedsTheKeyAndNeverShowsIt) {
    const std::string key = "probe-key-5150";
    std::string document = read_file(test_support::example("deviated_well.json"));
    std::size_t at = document.find("\"Key\": \"\"");
    ASSERT_NE(at, std::string::npos);
    document.replace(at, 9, "\"Key\": \"" + key + "\"");

    TempDir dir;
    write_file(dir.file("well_data.json"), document);
    RunResult result = run_program(dir, "", "DETAIL_ACCESS_KEY=" + key);
    expect_no_crash(result);
    expect_in_order(result.output,
                    {"✓ 检测到详细报告生成条件，将生成详细Markdown报告\n", "✓ 坐标计算完成并添加到报告中\n",
                     "✓ 详细Markdown报告已保存: well_structure_report.md\n"});
    std::string report = read_file(dir.file("well_structure_report.md"));
    expect_in_order(report,
                    {"## 处理步骤\n", "---\n## 关键坐标计算过程\n以下是井眼轨迹关键坐标的计算过程：\n",
                     "- 辅助圆半径 R = (", "- 辅助圆圆心坐标 = (", "- A点坐标 = (", "- B点坐标 = (",
                     "- 虚拟点坐标: (", "- 造斜点坐标 = (8.1230, ", "---\n## 生成文件\n"});
    EXPECT_EQ(result.output.find(key), std::string::npos);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename() == "well_data.json") continue;
        EXPECT_EQ(read_file(entry.path().string()).find(key), std::string::npos) << entry.path();
    }

    // The same document under another setting gets the concise report.
    TempDir other;
    write_file(other.file("well_data.json"), document);
    RunResult concise = run_program(other, "", "DETAIL_ACCESS_KEY=another-key");
    EXPECT_NE(concise.output.find("✓ 检测到简洁报告生成条件，将生成简洁Markdown报告 (Key: " + key + ")\n"),
              std::string::npos);
    EXPECT_EQ(read_file(other.file("well_structure_report.md")).find("关键坐标计算过程"), std::string::npos);
}

TEST(DataStage, AMissingTopicIsLoggedAndTheStageGoesOn) {
    std::string document = kStraightWell;
    std::size_t from = document.find("\"holeSections\"");
    std::size_t to = document.find("\"casingSections\"");
    document.erase(from, to - from);

    TempDir dir;
    write_file(dir.file("well_data.json"), document);
    RunResult result = run_program(dir, "");
    expect_no_crash(result);
    expect_in_order(result.output,
                    {"\n提取井筒段原始数据...\n", "❌ 井筒段原始数据提取: ",
                     "✅ 套管段原始数据提取: 文件生成成功\n", "\n映射井筒段数据...\n",
                     "⚠️ 原始文件 hole_sections_raw.csv 不存在，跳过井筒段数据映射\n",
                     "✅ 套管段数据映射: 文件生成成功\n", "流水线执行完成！\n"});
    EXPECT_FALSE(fs::exists(dir.file("hole_sections.csv")));
    std::string report = read_file(dir.file("well_structure_report.md"));
    EXPECT_NE(report.find("| 执行状态 | 部分失败 |"), std::string::npos);
    EXPECT_NE(report.find("- `hole_sections.csv` (未生成)\n"), std::string::npos);
    EXPECT_EQ(report.find("井筒段数据映射"), std::string::npos);
}

}  // namespace
