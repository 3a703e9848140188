// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data_process/data_process.hpp"
#include "data_process/extract_fixture.hpp"

namespace {

using data_process::DrillingFluidExtractor;
using extract_test::lines;
using test_support::file_exists;
using test_support::run_capturing;
using test_support::WorkFolder;
using test_support::write_file;
using Lines = std::vector<std::string>;

std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) out.push_back(cell);
    return out;
}

TEST(DrillingFluidExtractor, SortsWritesAndMapsTheIntervals) {
    WorkFolder work;
    write_file("well_data.json", R"({"drillingFluidAndPressure": [
        {"topDepth_m": 1500, "bottomDepth_m": 3000, "porePressure_gcm3": 1.2,
         "pressureWindow_gcm3": {"min": 1.25, "max": 1.4}},
        {"topDepth_m": 0, "bottomDepth_m": 1500, "porePressure_gcm3": 1.05,
         "pressureWindow_gcm3": {"min": 1.10, "max": 1.25}, "comment": "ignored"},
        {"topDepth_m": 1200, "bottomDepth_m": 1300, "pressureWindow_gcm3": {"min": 1.1, "max": 1.2}},
        {"topDepth_m": 1000.1, "bottomDepth_m": 1234.56, "porePressure_gcm3": 1.1,
         "pressureWindow_gcm3": {"min": 1.15, "max": 1.3}}]})");
    write_file("stratigraphy.csv", extract_test::kSimpleScale);
    DrillingFluidExtractor extractor("well_data.json");

    auto phase1 = run_capturing([&] { extractor.process_step1_extract(); });
    ASSERT_EQ(phase1.failure, "");
    EXPECT_EQ(
        phase1.printed,
        "【第一步】提取原始钻井液数据: well_data.json\n✓ JSON数据加载成功\n✓ 提取到 4 个钻井液与压力段\n"
        "✓ 原始钻井液数据已导出到 drilling_fluid_pressure_raw.csv\n  总共导出 4 个深度段\n"
        "✓ 第一步完成！\n\n");
    EXPECT_EQ(
        lines("drilling_fluid_pressure_raw.csv"),
        (Lines{"序号,顶部深度_m,底部深度_m,孔隙压力_gcm3,泥浆密度窗口最小值_gcm3,泥浆密度窗口最大值_gcm3",
               "1,0,1500,1.05,1.1,1.25", "2,1000.1,1234.56,1.1,1.15,1.3", "4,1500,3000,1.2,1.25,1.4"}));

    auto phase2 = run_capturing([&] { extractor.process_step2_map(); });
    ASSERT_EQ(phase2.failure, "");
    EXPECT_EQ(phase2.printed,
              "【第二步】映射钻井液数据: drilling_fluid_pressure_raw.csv -> drilling_fluid_pressure.csv\n"
              "\n开始从 drilling_fluid_pressure_raw.csv 读取原始数据...\n✓ 读取到 3 个钻井液段\n"
              "✓ 成功加载 1 个地层映射数据\n计算映射深度...\n✓ 映射深度计算完成\n"
              "✓ 映射后的钻井液数据已导出到 drilling_fluid_pressure.csv\n  总共导出 3 个深度段\n"
              "✓ 第二步完成！\n\n");
    Lines mapped = lines("drilling_fluid_pressure.csv");
    ASSERT_EQ(mapped.size(), 4u);
    EXPECT_EQ(
        mapped[0],
        "序号,顶部深度_m,底部深度_m,厚度_m,孔隙压力_gcm3,泥浆密度窗口最小值_gcm3,泥浆密度窗口最大值_gcm3,"
        "映射顶部_cm,映射底部_cm,备注");
    EXPECT_EQ(mapped[1], "1,0.0,1500.0,1500.0,1.05,1.1,1.25,0.0,3.75,由地层0.0m-1500.0m映射");
    EXPECT_EQ(cells(mapped[2])[0], "2");
    EXPECT_EQ(cells(mapped[2])[3], "234.46");
    EXPECT_EQ(mapped[3], "3,1500.0,3000.0,1500.0,1.2,1.25,1.4,3.75,7.5,由地层1500.0m-3000.0m映射");
}

TEST(DrillingFluidExtractor, AFaultyWindowKeepsTheRowsWrittenBeforeIt) {
    struct Case {
        const char* second_window;
        const char* failure;
    } cases[] = {
        {R"({"min": 1.2})", "导出原始CSV文件失败: 'max'"},
        {R"(1.3)", "导出原始CSV文件失败: pressureWindow_gcm3 应为字典，实际为"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second_window);
        WorkFolder work;
        write_file("well_data.json", std::string(R"({"drillingFluidAndPressure": [
            {"topDepth_m": 0, "bottomDepth_m": 1500, "porePressure_gcm3": 1.05,
             "pressureWindow_gcm3": {"min": 1.1, "max": 1.25}},
            {"topDepth_m": 1500, "bottomDepth_m": 3000, "porePressure_gcm3": 1.2, "pressureWindow_gcm3": )") +
                                         c.second_window + R"(},
            {"topDepth_m": 3000, "bottomDepth_m": 3500, "porePressure_gcm3": 1.3,
             "pressureWindow_gcm3": {"min": 1.3, "max": 1.5}}]})");
        write_file("stratigraphy.csv", extract_test::kSimpleScale);
        DrillingFluidExtractor extractor("well_data.json");
        auto phase1 = run_capturing([&] { extractor.process_step1_extract(); });
        EXPECT_EQ(phase1.failure.rfind(c.failure, 0), 0u) << phase1.failure;
        EXPECT_NE(phase1.printed.find("❌ 第一步失败: " + phase1.failure + "\n"), std::string::npos);
        EXPECT_EQ(
            lines("drilling_fluid_pressure_raw.csv"),
            (Lines{"序号,顶部深度_m,底部深度_m,孔隙压力_gcm3,泥浆密度窗口最小值_gcm3,泥浆密度窗口最大值_gcm3",
                   "1,0,1500,1.05,1.1,1.25"}));
        ASSERT_EQ(run_capturing([&] { extractor.process_step2_map(); }).failure, "");
        EXPECT_EQ(lines("drilling_fluid_pressure.csv").size(), 2u);
    }
}

TEST(DrillingFluidExtractor, ANullWindowBoundIsAnEmptyCellThatPhaseTwoRefuses) {
    WorkFolder work;
    write_file("well_data.json", R"({"drillingFluidAndPressure": [{"topDepth_m": 0, "bottomDepth_m": 1500,
        "porePressure_gcm3": 1.05, "pressureWindow_gcm3": {"min": null, "max": 1.25}}]})");
    write_file("stratigraphy.csv", extract_test::kSimpleScale);
    DrillingFluidExtractor extractor("well_data.json");
    ASSERT_EQ(run_capturing([&] { extractor.process_step1_extract(); }).failure, "");
    EXPECT_EQ(lines("drilling_fluid_pressure_raw.csv")[1], "1,0,1500,1.05,,1.25");
    auto phase2 = run_capturing([&] { extractor.process_step2_map(); });
    EXPECT_EQ(phase2.failure.rfind("读取原始CSV文件失败: ", 0), 0u) << phase2.failure;
    EXPECT_FALSE(file_exists("drilling_fluid_pressure.csv"));
}

TEST(DrillingFluidExtractor, AnEmptyListMapsEvenWithoutAScale) {
    WorkFolder work;
    write_file("well_data.json", R"({"drillingFluidAndPressure": []})");
    write_file("stratigraphy.csv",
               "序号,地层名称,顶部深度_m,底部深度_m,厚度_m,映射厚度_cm,映射顶部_cm,映射底部_cm,备注\r\n");
    DrillingFluidExtractor extractor("well_data.json");
    auto phase1 = run_capturing([&] { extractor.process_step1_extract(); });
    ASSERT_EQ(phase1.failure, "");
    EXPECT_NE(phase1.printed.find("  总共导出 0 个深度段\n"), std::string::npos);
    ASSERT_EQ(run_capturing([&] { extractor.process_step2_map(); }).failure, "");
    EXPECT_EQ(lines("drilling_fluid_pressure.csv").size(), 1u);
}

TEST(DrillingFluidExtractor, PhaseOneFailuresWriteNoFile) {
    struct Case {
        const char* document;  // nullptr: no document file
        const char* failure_start;
    } cases[] = {
        {nullptr, "文件 well_data.json 不存在"},
        {"{\"drillingFluidAndPressure\": [", "JSON文件格式错误: "},
        {R"({"stratigraphy": []})", "\"JSON数据中缺少 'drillingFluidAndPressure' 字段\""},
        {R"({"drillingFluidAndPressure": {}})", "drillingFluidAndPressure字段应该是一个列表"},
        {R"({"drillingFluidAndPressure": [{"topDepth_m": 0}, {"bottomDepth_m": 5}]})", "'topDepth_m'"},
        {R"({"drillingFluidAndPressure": [{"topDepth_m": 0}, {"topDepth_m": "100"}]})", "排序失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure_start);
        WorkFolder work;
        if (c.document != nullptr) write_file("well_data.json", c.document);
        auto outcome =
            run_capturing([&] { DrillingFluidExtractor("well_data.json").process_step1_extract(); });
        EXPECT_EQ(outcome.failure.rfind(c.failure_start, 0), 0u) << outcome.failure;
        EXPECT_NE(outcome.printed.find("❌ 第一步失败: " + outcome.failure + "\n"), std::string::npos);
        EXPECT_FALSE(file_exists("drilling_fluid_pressure_raw.csv"));
    }
}

TEST(DrillingFluidExtractor, PhaseTwoNeedsTheRawFileAndTheScale) {
    WorkFolder work;
    DrillingFluidExtractor extractor("well_data.json");
    EXPECT_EQ(run_capturing([&] { extractor.process_step2_map(); }).failure,
              "原始数据文件 drilling_fluid_pressure_raw.csv 不存在");
    write_file("drilling_fluid_pressure_raw.csv",
               "序号,顶部深度_m,底部深度_m,孔隙压力_gcm3,泥浆密度窗口最小值_gcm3,泥浆密度窗口最大值_gcm3\r\n"
               "1,0,1500,1.05,1.1,1.25\r\n");
    EXPECT_EQ(run_capturing([&] { extractor.process_step2_map(); }).failure,
              "地层映射文件 stratigraphy.csv 不存在");
    write_file("stratigraphy.csv", "顶部深度_m,底部深度_m,映射顶部_cm,映射底部_cm\r\n");
    EXPECT_EQ(run_capturing([&] { extractor.process_step2_map(); }).failure,
              "地层映射数据为空，无法计算映射深度");
    EXPECT_FALSE(file_exists("drilling_fluid_pressure.csv"));
}

}  // namespace
