// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "data_process/data_process.hpp"
#include "platform/errors.hpp"
#include "support/test_support.hpp"

namespace {

using data_process::Json;
using data_process::MarkdownReportGenerator;
using test_support::WorkFolder;
using test_support::write_file;

// The report reads the sizes of the mapped files in the working folder.
class ReportTest : public ::testing::Test {
 protected:
    WorkFolder dir;
    MarkdownReportGenerator report;

    void SetUp() override { report.start_time = "2024-01-02 03:04:05"; }

    // The report with its generation time checked and replaced by a fixed text.
    std::string generated(const Json* data, bool detailed = true) {
        std::string text = report.generate_report(data, detailed);
        static const std::regex time_line(R"(\*\*生成时间:\*\* \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\n)");
        EXPECT_TRUE(std::regex_search(text, time_line)) << text;
        return std::regex_replace(text, time_line, "**生成时间:** NOW\n");
    }
};

const std::string kFileList =
    "## 生成文件\n"
    "- `stratigraphy.csv` (10 bytes)\n"
    "- `drilling_fluid_pressure.csv` (未生成)\n"
    "- `deviationData.csv` (未生成)\n"
    "- `hole_sections.csv` (0 bytes)\n"
    "- `casing_sections.csv` (未生成)\n"
    "---\n"
    "*报告生成完成*\n";

TEST_F(ReportTest, ConciseReportOfAStraightWellReadsLineByLine) {
    write_file("stratigraphy.csv", "0123456789");
    write_file("hole_sections.csv", "");
    report.add_success("地层原始数据提取: 文件生成成功");
    report.add_success("地层数据映射: 文件生成成功");
    report.add_warning("井眼轨迹原始数据文件 deviationData_raw.csv 未生成，跳过");
    report.add_coordinate_calculation("造斜点坐标 = (8.1230, 4.0000)cm");
    Json data = Json::parse(R"({"wellType": "straight well", "totalDepth_m": 3000.0,
        "stratigraphy": [{"name": "平原组", "topDepth_m": 0, "bottomDepth_m": 1500.5}, {"topDepth_m": 1500.5}],
        "deviationData": {"kickoffPoint_m": 3000.0, "deviationAngle_deg": 0, "targetPointA_m": null},
        "legendConfig": {"fill": true}})");

    EXPECT_EQ(generated(&data, false),
              "# 井身结构图生成报告\n"
              "**生成时间:** NOW\n"
              "---\n"
              "## 井数据摘要\n"
              "### 基本信息\n"
              "| 属性 | 值 |\n"
              "| --- | --- |\n"
              "| 井名 | N/A |\n"
              "| 总深度 | 3000.0 m |\n"
              "| 井型 | straight well |\n"
              "\n"
              "### 地层信息\n"
              "共 2 个地层\n"
              "| 序号 | 地层名称 | 顶部深度(m) | 底部深度(m) |\n"
              "| --- | --- | --- | --- |\n"
              "| 1 | 平原组 | 0 | 1500.5 |\n"
              "| 2 | N/A | 1500.5 | 0 |\n"
              "\n"
              "### 井眼轨迹信息\n"
              "| 参数 | 值 |\n"
              "| --- | --- |\n"
              "| 造斜点深度 | 3000.0 m |\n"
              "| 井斜角度 | 0° |\n"
              "| 目标点A深度 | None m |\n"
              "| 目标点B深度 | N/A m |\n"
              "\n"
              "---\n"
              "## 执行摘要\n"
              "| 项目 | 值 |\n"
              "| --- | --- |\n"
              "| 井名 | 未知 |\n"
              "| 总深度 | 3000.0 m |\n"
              "| 井型 | straight well |\n"
              "| 执行时间 | 2024-01-02 03:04:05 |\n"
              "| 执行状态 | 成功 |\n"
              "\n"
              "---\n"
              "## 处理步骤\n"
              "- 地层原始数据提取: 文件生成成功\n"
              "- 地层数据映射: 文件生成成功\n"
              "---\n" +
                  kFileList);
}

TEST_F(ReportTest, AnErrorEntryMakesTheRunPartlyFailed) {
    Json data =
        Json::parse(R"({"wellName": "华北油田 X-12井", "wellType": "deviated well", "totalDepth_m": 3600})");
    report.add_warning("a warning alone");
    EXPECT_NE(generated(&data).find("| 执行状态 | 成功 |\n"), std::string::npos);
    report.add_error("套管段原始数据提取: 'casingSections'");
    std::string text = generated(&data);
    EXPECT_NE(
        text.find(
            "## 执行摘要\n| 项目 | 值 |\n| --- | --- |\n| 井名 | 华北油田 X-12井 |\n| 总深度 | 3600 m |\n"
            "| 井型 | deviated well |\n| 执行时间 | 2024-01-02 03:04:05 |\n| 执行状态 | 部分失败 |\n"),
        std::string::npos)
        << text;
    // Error entries only decide the state; they are not listed.
    EXPECT_EQ(text.find("casingSections"), std::string::npos);
    EXPECT_NE(text.find("## 处理步骤\n---\n"), std::string::npos);
}

TEST_F(ReportTest, OnlyTheFirstFiveLayersAreListed) {
    Json data = Json::parse(R"({"wellName": "W", "stratigraphy": [
        {"name": "L1", "topDepth_m": 0, "bottomDepth_m": 10}, {"name": "L2", "topDepth_m": 10, "bottomDepth_m": 20},
        {"name": "L3", "topDepth_m": 20, "bottomDepth_m": 30}, {"name": "L4", "topDepth_m": 30, "bottomDepth_m": 40},
        {"name": "L5", "topDepth_m": 40, "bottomDepth_m": 50}, {"name": "L6", "topDepth_m": 50, "bottomDepth_m": 60},
        {"name": "L7", "topDepth_m": 60, "bottomDepth_m": 70}]})");
    std::string text = generated(&data);
    EXPECT_NE(
        text.find("### 地层信息\n共 7 个地层\n| 序号 | 地层名称 | 顶部深度(m) | 底部深度(m) |\n| --- | --- | "
                  "--- | --- |\n"
                  "| 1 | L1 | 0 | 10 |\n| 2 | L2 | 10 | 20 |\n| 3 | L3 | 20 | 30 |\n| 4 | L4 | 30 | 40 |\n"
                  "| 5 | L5 | 40 | 50 |\n| ... | ... | ... | ... |\n\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("L6"), std::string::npos);
}

TEST_F(ReportTest, AnEmptyLayerListHasACountButNoTable) {
    Json data = Json::parse(R"({"wellName": "W", "stratigraphy": []})");
    EXPECT_NE(generated(&data).find("### 地层信息\n共 0 个地层\n---\n"), std::string::npos);
}

TEST_F(ReportTest, DetailedReportPlacesTheCoordinatesBeforeTheFileList) {
    write_file("stratigraphy.csv", "0123456789");
    write_file("hole_sections.csv", "");
    Json data = Json::parse(R"({"wellName": "W", "wellType": "deviated well"})");
    report.add_success("井眼轨迹数据映射: 文件生成成功");
    report.add_coordinate_calculation("辅助圆半径 R = (5.5000 - 4.0000) / sin(35.0°) = 2.6152cm");
    report.add_coordinate_calculation("造斜点坐标 = (8.1230, 4.0000)cm");
    std::string text = generated(&data, true);
    const std::string tail =
        "## 处理步骤\n"
        "- 井眼轨迹数据映射: 文件生成成功\n"
        "---\n"
        "## 关键坐标计算过程\n"
        "以下是井眼轨迹关键坐标的计算过程：\n"
        "- 辅助圆半径 R = (5.5000 - 4.0000) / sin(35.0°) = 2.6152cm\n"
        "- 造斜点坐标 = (8.1230, 4.0000)cm\n"
        "---\n" +
        kFileList;
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(generated(&data, false).find("关键坐标计算过程"), std::string::npos);
}

TEST_F(ReportTest, WithoutADocumentOnlyStepsAndFilesAreReported) {
    write_file("stratigraphy.csv", "0123456789");
    write_file("hole_sections.csv", "");
    Json empty = Json::object();
    for (const Json* data : std::vector<const Json*>{nullptr, &empty}) {
        EXPECT_EQ(generated(data),
                  "# 井身结构图生成报告\n**生成时间:** NOW\n---\n## 处理步骤\n---\n" + kFileList);
    }
}

TEST_F(ReportTest, ValuesShowInTheirTextForm) {
    Json data = Json::parse(R"({"wellName": true, "totalDepth_m": null, "wellType": 3,
        "deviationData": {"kickoffPoint_m": 1e-05, "deviationAngle_deg": 35.5, "targetPointA_m": false,
                          "targetPointB_m": "深部"}})");
    std::string text = generated(&data);
    for (const char* row :
         {"| 井名 | True |\n", "| 总深度 | None m |\n", "| 井型 | 3 |\n", "| 造斜点深度 | 1e-05 m |\n",
          "| 井斜角度 | 35.5° |\n", "| 目标点A深度 | False m |\n", "| 目标点B深度 | 深部 m |\n"})
        EXPECT_NE(text.find(row), std::string::npos) << row << text;
}

TEST_F(ReportTest, AVerticalBarOrALineBreakInANameStaysInsideItsCell) {
    Json data = Json::parse(R"({"wellName": "A|B井", "stratigraphy": [{"name": "上|下\n组", "topDepth_m": 0,
        "bottomDepth_m": 100}]})");
    const std::string text = generated(&data);
    EXPECT_NE(text.find("| 井名 | A\\|B井 |\n"), std::string::npos) << text;
    EXPECT_NE(text.find("| 上\\|下<br>组 |"), std::string::npos) << text;
}

TEST_F(ReportTest, ValuesOfTheWrongKindFailTheReport) {
    for (const char* document :
         {R"({"stratigraphy": "L1"})", R"({"stratigraphy": {"name": "L1"}})", R"({"stratigraphy": [5]})",
          R"({"deviationData": []})", R"({"deviationData": null})", R"([1])"}) {
        Json data = Json::parse(document);
        EXPECT_THROW(report.generate_report(&data), platform::Failure) << document;
    }
}

TEST_F(ReportTest, BuildingBlocksWriteMarkdown) {
    report.add_header("标题", 3);
    const std::string content = "内容";
    report.add_section("节", &content);
    report.add_subsection("小节");
    report.add_list_item("项", 2);
    report.add_table({"a"}, {});
    report.add_table({}, {{"x"}});
    std::string joined;
    for (const auto& piece : report.report_content) joined += piece;
    EXPECT_EQ(joined, "### 标题\n## 节\n内容\n### 小节\n    - 项\n");
}

}  // namespace
