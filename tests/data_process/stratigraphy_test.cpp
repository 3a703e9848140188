// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_process/data_process.hpp"
#include "data_process/extract_fixture.hpp"
#include "platform/json.hpp"

namespace {

using data_process::StratigraphyExtractor;
using extract_test::lines;
using platform::json::Json;
using test_support::file_exists;
using test_support::run_capturing;
using test_support::WorkFolder;
using Lines = std::vector<std::string>;

// The worked example, listed out of order.
const Json kWorkedDocument = Json::parse(R"({"stratigraphy": [
    {"name": "L4", "topDepth_m": 1510, "bottomDepth_m": 3000},
    {"name": "L1", "topDepth_m": 0, "bottomDepth_m": 500},
    {"name": "L3", "topDepth_m": 1500, "bottomDepth_m": 1510},
    {"name": "L2", "topDepth_m": 500, "bottomDepth_m": 1500}]})");

TEST(StratigraphyExtractor, TheWorkedExampleSharesTenCentimetresWithTheMinimumRaise) {
    WorkFolder work;
    StratigraphyExtractor extractor("well_data.json");
    auto phase1 = run_capturing([&] { extractor.process_step1_extract_with_data(kWorkedDocument); });
    ASSERT_EQ(phase1.failure, "");
    EXPECT_EQ(phase1.printed,
              "【第一步】提取原始地层数据: 使用标准化后的数据\n✓ 数据已提供\n✓ 提取到 4 个地层\n"
              "✓ 原始地层数据已导出到 stratigraphy_raw.csv\n  总共导出 4 个地层\n✓ 第一步完成！\n\n");
    EXPECT_EQ(lines("stratigraphy_raw.csv"), (Lines{"序号,地层名称,顶部深度_m,底部深度_m", "1,L1,0,500",
                                                    "2,L2,500,1500", "3,L3,1500,1510", "4,L4,1510,3000"}));

    auto phase2 = run_capturing([&] { extractor.process_step2_map(); });
    ASSERT_EQ(phase2.failure, "");
    EXPECT_EQ(phase2.printed,
              "【第二步】映射地层数据: stratigraphy_raw.csv -> stratigraphy.csv\n"
              "\n开始从 stratigraphy_raw.csv 读取原始数据...\n✓ 读取到 4 个地层\n"
              "总实际厚度: 3000.0m\n总映射厚度: 10.0cm\n初始映射厚度分配完成\n"
              "  调整地层 'L3': 0.0333cm -> 0.24cm\n✓ 共调整了 1 个地层的映射厚度到最小值 0.24cm\n"
              "计算映射顶部和底部深度...\n✓ 映射深度计算完成\n"
              "\n✓ 映射后的地层数据已导出到 stratigraphy.csv\n  总共导出 4 个地层\n"
              "  实际映射厚度总计: 10.2067cm\n✓ 第二步完成！\n\n");
    EXPECT_EQ(
        lines("stratigraphy.csv"),
        (Lines{"序号,地层名称,顶部深度_m,底部深度_m,厚度_m,映射厚度_cm,映射顶部_cm,映射底部_cm,备注",
               "1,L1,0.0,500.0,500.0,1.6667,0.0,1.6667,映射厚度 = 500.0m / 3000.0m × 10.0cm = 1.6667cm",
               "2,L2,500.0,1500.0,1000.0,3.3333,1.6667,5.0,映射厚度 = 1000.0m / 3000.0m × 10.0cm = 3.3333cm",
               "3,L3,1500.0,1510.0,10.0,0.24,5.0,5.24,原映射厚度 = 0.0333cm，调整至最小值 0.24cm",
               "4,L4,1510.0,3000.0,1490.0,4.9667,5.24,10.2067,映射厚度 = 1490.0m / 3000.0m × 10.0cm = "
               "4.9667cm"}));
}

TEST(StratigraphyExtractor, RawRowsKeepDocumentFormsAndPositionNumbers) {
    WorkFolder work;
    const Json document = Json::parse(R"({"stratigraphy": [
        {"name": "Sand, shale", "topDepth_m": 800.0, "bottomDepth_m": 1200},
        {"topDepth_m": 500, "bottomDepth_m": 800.0},
        {"name": "", "topDepth_m": 600, "bottomDepth_m": 700},
        {"name": "Open", "topDepth_m": 1200, "bottomDepth_m": null},
        {"name": "Top", "topDepth_m": 0, "bottomDepth_m": 500}]})");
    StratigraphyExtractor extractor("well_data.json");
    auto phase1 = run_capturing([&] { extractor.process_step1_extract_with_data(document); });
    ASSERT_EQ(phase1.failure, "");
    EXPECT_NE(phase1.printed.find("  总共导出 5 个地层\n"), std::string::npos);  // left-out layers count
    EXPECT_EQ(lines("stratigraphy_raw.csv"),
              (Lines{"序号,地层名称,顶部深度_m,底部深度_m", "1,Top,0,500", "4,\"Sand, shale\",800.0,1200"}));

    ASSERT_EQ(run_capturing([&] { extractor.process_step2_map(); }).failure, "");
    Lines mapped = lines("stratigraphy.csv");
    ASSERT_EQ(mapped.size(), 3u);
    EXPECT_EQ(mapped[1].rfind("1,Top,0.0,500.0,500.0,5.5556,0.0,5.5556,", 0), 0u) << mapped[1];
    EXPECT_EQ(mapped[2].rfind("2,\"Sand, shale\",800.0,1200.0,400.0,4.4444,5.5556,10.0,", 0), 0u)
        << mapped[2];
}

TEST(StratigraphyExtractor, PhaseOneFailuresAreReportedAndWriteNoFile) {
    struct Case {
        const char* document;
        const char* failure;
    } cases[] = {
        {R"({"wellName": "W"})", "\"JSON数据中缺少 'stratigraphy' 字段\""},
        {R"({"stratigraphy": {"name": "L1"}})", "stratigraphy字段应该是一个列表"},
        {R"({"stratigraphy": [{"name": "L1", "topDepth_m": 0, "bottomDepth_m": 5}, {"name": "L2"}]})",
         "'topDepth_m'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        WorkFolder work;
        auto outcome = run_capturing([&] {
            StratigraphyExtractor("x.json").process_step1_extract_with_data(Json::parse(c.document));
        });
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_NE(outcome.printed.find(std::string("❌ 第一步失败: ") + c.failure + "\n"), std::string::npos);
        EXPECT_FALSE(file_exists("stratigraphy_raw.csv"));
    }
}

TEST(StratigraphyExtractor, TopDepthsThatCannotBeComparedFailTheSort) {
    WorkFolder work;
    const Json mixed = Json::parse(R"({"stratigraphy": [
        {"name": "L1", "topDepth_m": 0, "bottomDepth_m": 5}, {"name": "L2", "topDepth_m": null, "bottomDepth_m": 9}]})");
    auto outcome =
        run_capturing([&] { StratigraphyExtractor("x.json").process_step1_extract_with_data(mixed); });
    EXPECT_NE(outcome.failure.find("topDepth_m"), std::string::npos) << outcome.failure;
    EXPECT_FALSE(file_exists("stratigraphy_raw.csv"));

    // A single entry is never compared: its null top only leaves it out.
    const Json single =
        Json::parse(R"({"stratigraphy": [{"name": "L2", "topDepth_m": null, "bottomDepth_m": 9}]})");
    EXPECT_EQ(run_capturing([&] {
                  StratigraphyExtractor("x.json").process_step1_extract_with_data(single);
              }).failure,
              "");
    EXPECT_EQ(lines("stratigraphy_raw.csv"), (Lines{"序号,地层名称,顶部深度_m,底部深度_m"}));
}

TEST(StratigraphyExtractor, AnEmptyListGivesHeaderOnlyFilesAndAZeroTotal) {
    WorkFolder work;
    StratigraphyExtractor extractor("x.json");
    ASSERT_EQ(run_capturing([&] {
                  extractor.process_step1_extract_with_data(Json::parse(R"({"stratigraphy": []})"));
              }).failure,
              "");
    auto phase2 = run_capturing([&] { extractor.process_step2_map(); });
    ASSERT_EQ(phase2.failure, "");
    EXPECT_NE(phase2.printed.find("总实际厚度: 0m\n"), std::string::npos);
    EXPECT_NE(phase2.printed.find("  实际映射厚度总计: 0.0000cm\n"), std::string::npos);
    EXPECT_EQ(lines("stratigraphy.csv").size(), 1u);
}

TEST(StratigraphyExtractor, PhaseTwoFailuresNameTheirCause) {
    WorkFolder work;
    StratigraphyExtractor extractor("x.json");
    auto missing = run_capturing([&] { extractor.process_step2_map("none.csv", "out.csv"); });
    EXPECT_EQ(missing.failure, "原始数据文件 none.csv 不存在");
    EXPECT_NE(missing.printed.find("❌ 第二步失败: 原始数据文件 none.csv 不存在\n"), std::string::npos);

    test_support::write_file("raw.csv", "序号,地层名称,顶部深度_m,底部深度_m\r\n1,L1,0,deep\r\n");
    std::string bad = run_capturing([&] { extractor.process_step2_map("raw.csv", "out.csv"); }).failure;
    EXPECT_EQ(bad.rfind("读取原始CSV文件失败: ", 0), 0u) << bad;
    EXPECT_NE(bad.find("deep"), std::string::npos) << bad;

    test_support::write_file("raw.csv", "序号,地层名称,顶部深度_m\r\n1,L1,0\r\n");
    EXPECT_EQ(run_capturing([&] { extractor.process_step2_map("raw.csv", "out.csv"); }).failure,
              "读取原始CSV文件失败: '底部深度_m'");

    // Zero total thickness divides by zero and leaves no scale behind.
    test_support::write_file("raw.csv", "序号,地层名称,顶部深度_m,底部深度_m\r\n1,L1,100,100\r\n");
    EXPECT_NE(
        run_capturing([&] { extractor.process_step2_map("raw.csv", "out.csv"); }).failure.find("除零错误"),
        std::string::npos);
    EXPECT_FALSE(file_exists("out.csv"));
}

}  // namespace
