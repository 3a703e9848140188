// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_function/core_function.hpp"
#include "data_process/data_process.hpp"
#include "data_process/extract_fixture.hpp"

namespace {

using core_function::HoleSectionsExtractor;
using data_process::CasingSectionsExtractor;
using extract_test::lines;
using test_support::file_exists;
using test_support::run_capturing;
using test_support::WorkFolder;
using test_support::write_file;
using Lines = std::vector<std::string>;

// The worked example: a section without a diameter in between, casings listed deepest first.
const char* kDocument = R"({"wellboreStructure": {
    "holeSections": [
        {"topDepth_m": 500, "bottomDepth_m": 3000, "diameter_mm": 311.1},
        {"topDepth_m": 0, "bottomDepth_m": 500, "diameter_mm": 444.5, "note_in": "17-1/2\""},
        {"topDepth_m": 400, "bottomDepth_m": 600, "diameter_mm": null, "note_in": "x"}],
    "casingSections": [
        {"topDepth_m": 0, "bottomDepth_m": 3000, "od_mm": 244.5, "note_in": "9-5/8"},
        {"topDepth_m": 0, "bottomDepth_m": 500.0, "od_mm": 339.7, "note_in": null}]}})";

TEST(SectionsExtractor, HoleSectionsOfTheWorkedExample) {
    WorkFolder work;
    write_file("well_data.json", kDocument);
    write_file("stratigraphy.csv", extract_test::kWorkedScale);
    HoleSectionsExtractor extractor("well_data.json");

    auto phase1 = run_capturing([&] { extractor.process_step1_extract(); });
    ASSERT_EQ(phase1.failure, "");
    EXPECT_EQ(phase1.printed,
              "【第一步】提取原始井眼段数据: well_data.json\n✓ JSON数据加载成功\n✓ 提取到 3 个井眼段\n"
              "✓ 原始井眼段数据已导出到 hole_sections_raw.csv\n  总共导出 3 个井眼段\n✓ 第一步完成！\n\n");
    EXPECT_EQ(lines("hole_sections_raw.csv"), (Lines{"序号,顶部深度_m,底部深度_m,直径_mm,备注_in",
                                                     "1,0,500,444.5,\"17-1/2\"\"\"", "3,500,3000,311.1,"}));

    auto phase2 = run_capturing([&] { extractor.process_step2_map(); });
    ASSERT_EQ(phase2.failure, "");
    EXPECT_EQ(phase2.printed,
              "【第二步】映射井眼段数据: hole_sections_raw.csv -> hole_sections.csv\n"
              "\n开始从 hole_sections_raw.csv 读取原始数据...\n✓ 读取到 2 个井眼段\n"
              "✓ 成功加载 4 个地层映射数据\n计算映射深度...\n✓ 映射深度计算完成\n"
              "✓ 映射后的井眼段数据已导出到 hole_sections.csv\n  总共导出 2 个井眼段\n✓ 第二步完成！\n\n");
    EXPECT_EQ(
        lines("hole_sections.csv"),
        (Lines{"序号,顶部深度_m,底部深度_m,长度_m,直径_cm,备注_in,映射顶部_cm,映射底部_cm,映射直径_cm,备注",
               "1,0.0,500.0,500.0,44.45,\"17-1/"
               "2\"\"\",0.0,1.6667,2.2225,由地层0.0m-500.0m映射，直径缩放比例1:20",
               "2,500.0,3000.0,2500.0,31.11,,1.6667,10.2067,1.5555,由地层500.0m-3000.0m映射，直径缩放比例1:"
               "20"}));
}

TEST(SectionsExtractor, CasingStringsComeOutInShoeOrder) {
    WorkFolder work;
    write_file("well_data.json", kDocument);
    write_file("stratigraphy.csv", extract_test::kWorkedScale);
    CasingSectionsExtractor extractor("well_data.json");
    ASSERT_EQ(run_capturing([&] { extractor.process_step1_extract(); }).failure, "");
    EXPECT_EQ(lines("casing_sections_raw.csv"), (Lines{"序号,顶部深度_m,底部深度_m,外径_mm,备注_in",
                                                       "1,0,500.0,339.7,", "2,0,3000,244.5,9-5/8"}));
    auto phase2 = run_capturing([&] { extractor.process_step2_map(); });
    ASSERT_EQ(phase2.failure, "");
    EXPECT_NE(
        phase2.printed.find("【第二步】映射套管段数据: casing_sections_raw.csv -> casing_sections.csv\n"),
        std::string::npos);
    EXPECT_EQ(
        lines("casing_sections.csv"),
        (Lines{
            "序号,顶部深度_m,底部深度_m,长度_m,外径_cm,备注_in,映射顶部_cm,映射底部_cm,映射外径_cm,备注",
            "1,0.0,500.0,500.0,33.97,,0.0,1.6667,1.6985,由地层0.0m-500.0m映射，外径缩放比例1:20",
            "2,0.0,3000.0,3000.0,24.45,9-5/8,0.0,10.2067,1.2225,由地层0.0m-3000.0m映射，外径缩放比例1:20"}));
}

TEST(SectionsExtractor, DocumentFaultsFailPhaseOneWithTheTwinsMessages) {
    struct Case {
        bool casing;
        const char* document;
        const char* failure;
    } cases[] = {
        {false, R"({"stratigraphy": []})", "\"JSON数据中缺少 'wellboreStructure' 字段\""},
        {false, R"({"wellboreStructure": {"casingSections": []}})",
         "\"wellboreStructure中缺少 'holeSections' 字段\""},
        {true, R"({"wellboreStructure": {"holeSections": []}})",
         "\"wellboreStructure中缺少 'casingSections' 字段\""},
        {false, R"({"wellboreStructure": {"holeSections": {}}})", "holeSections字段应该是一个列表"},
        {true, R"({"wellboreStructure": {"casingSections": 5}})", "casingSections字段应该是一个列表"},
        {true, R"({"wellboreStructure": {"casingSections": [{"topDepth_m": 0, "od_mm": 244.5}]}})",
         "'bottomDepth_m'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        WorkFolder work;
        write_file("well_data.json", c.document);
        auto outcome = run_capturing([&] {
            if (c.casing)
                CasingSectionsExtractor("well_data.json").process_step1_extract();
            else
                HoleSectionsExtractor("well_data.json").process_step1_extract();
        });
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_NE(outcome.printed.find(std::string("❌ 第一步失败: ") + c.failure + "\n"), std::string::npos);
        EXPECT_FALSE(file_exists(c.casing ? "casing_sections_raw.csv" : "hole_sections_raw.csv"));
    }
}

TEST(SectionsExtractor, AnEmptyArrayGivesHeaderOnlyFiles) {
    WorkFolder work;
    write_file("well_data.json", R"({"wellboreStructure": {"holeSections": []}})");
    write_file("stratigraphy.csv", extract_test::kWorkedScale);
    HoleSectionsExtractor extractor("well_data.json");
    ASSERT_EQ(run_capturing([&] { extractor.process_step1_extract(); }).failure, "");
    ASSERT_EQ(run_capturing([&] { extractor.process_step2_map(); }).failure, "");
    EXPECT_EQ(lines("hole_sections_raw.csv").size(), 1u);
    EXPECT_EQ(lines("hole_sections.csv").size(), 1u);
}

TEST(SectionsExtractor, PhaseTwoReportsRawTableFaults) {
    WorkFolder work;
    write_file("stratigraphy.csv", extract_test::kWorkedScale);
    HoleSectionsExtractor extractor("well_data.json");
    EXPECT_EQ(run_capturing([&] { extractor.process_step2_map(); }).failure,
              "原始数据文件 hole_sections_raw.csv 不存在");
    write_file("hole_sections_raw.csv", "序号,顶部深度_m,底部深度_m,备注_in\r\n1,0,500,\r\n");
    auto outcome = run_capturing([&] { extractor.process_step2_map(); });
    EXPECT_EQ(outcome.failure, "读取原始CSV文件失败: '直径_mm'");
    EXPECT_NE(outcome.printed.find("❌ 第二步失败: 读取原始CSV文件失败: '直径_mm'\n"), std::string::npos);
    EXPECT_FALSE(file_exists("hole_sections.csv"));
}

}  // namespace
