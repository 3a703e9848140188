// SPDX-License-Identifier: Apache-2.0
// Whole runs of a document with and without the completion keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "render/png.hpp"
#include "support/test_support.hpp"

namespace {

using platform::json::Json;
using test_support::file_exists;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

const char* const kOldTables[] = {
    "stratigraphy_raw.csv",        "stratigraphy.csv",      "drilling_fluid_pressure_raw.csv",
    "drilling_fluid_pressure.csv", "hole_sections_raw.csv", "hole_sections.csv",
    "casing_sections_raw.csv",     "casing_sections.csv",   "deviationData_raw.csv",
    "deviationData.csv",           "location.csv"};
const char* const kNewTables[] = {"cement_raw.csv", "cement.csv", "completion_raw.csv", "completion.csv"};

Json production_well() { return platform::json::load(test_support::example("production_well.json")); }

// The same well without any completion key.
Json without_completion(Json document) {
    Json& structure = document["wellboreStructure"];
    for (const char* key : {"perforations", "tubing", "packers"}) structure.erase(key);
    for (Json& casing : structure["casingSections"]) casing.erase("cementTop_m");
    return document;
}

test_support::RunResult run_in(const TempDir& dir, const Json& document) {
    write_file(dir.file("well_data.json"), platform::json::dump(document));
    return test_support::run_program(dir.path(), "well_data.json");
}

// The report without its two time lines.
std::string timeless_report(const TempDir& dir) {
    std::string kept;
    for (const std::string& line : test_support::lines_of(read_file(dir.file("well_structure_report.md"))))
        if (line.find("生成时间") == std::string::npos && line.find("执行时间") == std::string::npos)
            kept += line + "\n";
    return kept;
}

void expect_same_pixels(const std::string& a, const std::string& b) {
    const auto first = render::png::read(a), second = render::png::read(b);
    EXPECT_EQ(first.width, second.width) << a;
    EXPECT_EQ(first.height, second.height) << a;
    EXPECT_TRUE(first.pixels == second.pixels) << a << " and " << b << " differ";
}

TEST(CompletionRun, TheBundledProductionWellReportsAndTablesItsCompletion) {
    TempDir dir;
    const auto run = run_in(dir, production_well());
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* name : kNewTables) EXPECT_TRUE(file_exists(dir.file(name))) << name;
    const std::string report = read_file(dir.file("well_structure_report.md"));
    for (const char* piece :
         {"### 水泥环信息\n| 套管序号 | 外径(mm) | 水泥返高(m) | 套管鞋深度(m) |\n",
          "| 3 | 139.7 | 1900 | 3275 |\n", "### 完井信息\n", "| 射孔 | 2720 | 2810 | 16孔/m |\n",
          "| 油管 | 0 | 2680 | Φ73.0mm 2 7/8\" 平式油管 |\n", "| 封隔器 | 2650 | 2650 | Y211 |\n",
          "- 水泥环原始数据提取: 文件生成成功\n", "- 完井原始数据提取: 文件生成成功\n",
          "- 水泥环数据映射: 文件生成成功\n", "- 完井数据映射: 文件生成成功\n", "| 执行状态 | 成功 |\n",
          "- `cement.csv` (", "- `completion.csv` ("})
        EXPECT_NE(report.find(piece), std::string::npos) << piece << "\n" << report;
    EXPECT_NE(run.output.find("✓ 绘制第3层套管水泥环"), std::string::npos);
    EXPECT_NE(run.output.find("✓ 绘制射孔段 2720-2810m"), std::string::npos);
    EXPECT_NE(run.output.find("✓ 绘制封隔器 2650m"), std::string::npos);
}

TEST(CompletionRun, TheVectorPicturesCarryTheCompletionDrawingsAndNotes) {
    TempDir dir;
    write_file(dir.file("well_data.json"), platform::json::dump(production_well()));
    const auto run = test_support::run_program(dir.path(), "--format svg,pdf well_data.json");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string svg = read_file(dir.file("well_structure_plot.svg"));
    for (const char* text : {"射孔: 2720-2810m 16孔/m", "油管: 2 7/8&quot; 平式油管", "封隔器: Y211"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    EXPECT_NE(read_file(dir.file("well_info.svg")).find("水泥返高 1900m"), std::string::npos);
    const auto pdf = test_support::run_command("pdftotext well_structure_plot.pdf -", dir.path());
    ASSERT_EQ(pdf.status, 0) << pdf.output;
    for (const char* text : {"射孔: 2720-2810m 16孔/m", "封隔器: Y211"})
        EXPECT_NE(pdf.output.find(text), std::string::npos) << text << "\n" << pdf.output;
}

TEST(CompletionRun, WithoutTheKeysEveryOutputIsWhatTheWellGaveBefore) {
    // A fresh run of the plain well, and the plain well run where the completed one ran
    // before and left its tables.
    TempDir fresh, reused;
    ASSERT_EQ(run_in(fresh, without_completion(production_well())).status, 0);
    ASSERT_EQ(run_in(reused, production_well()).status, 0);
    for (const char* name : kOldTables)
        EXPECT_EQ(read_file(reused.file(name)), read_file(fresh.file(name)))
            << "the new keys changed " << name;
    ASSERT_EQ(run_in(reused, without_completion(production_well())).status, 0);

    for (const char* name : kOldTables)
        EXPECT_EQ(read_file(reused.file(name)), read_file(fresh.file(name))) << name;
    for (const char* name : kNewTables) {
        EXPECT_FALSE(file_exists(fresh.file(name))) << name;
        EXPECT_FALSE(file_exists(reused.file(name))) << "stale " << name;
    }
    EXPECT_EQ(timeless_report(reused), timeless_report(fresh));
    EXPECT_EQ(timeless_report(fresh).find("水泥"), std::string::npos);
    for (const char* picture : {"well_info.png", "well_structure_plot.png"})
        expect_same_pixels(reused.file(picture), fresh.file(picture));
}

TEST(CompletionRun, AFaultyCompletionKeyFailsOnlyItsOwnTopic) {
    Json document = production_well();
    document["wellboreStructure"]["casingSections"][2]["cementTop_m"] = 3500;
    TempDir dir;
    const auto run = run_in(dir, document);
    // Drawn without the cement, and the run says it did not fully succeed.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("执行状态: 部分成功\n"), std::string::npos) << run.output;
    EXPECT_NE(
        run.output.find("❌ 水泥环原始数据提取: casingSections 第3项的水泥返高 3500m 低于套管鞋 3275m\n"),
        std::string::npos)
        << run.output;
    EXPECT_FALSE(file_exists(dir.file("cement_raw.csv")));
    EXPECT_FALSE(file_exists(dir.file("cement.csv")));
    EXPECT_TRUE(file_exists(dir.file("completion.csv")));
    for (const char* name : kOldTables) EXPECT_TRUE(file_exists(dir.file(name))) << name;
    EXPECT_TRUE(file_exists(dir.file("well_structure_plot.png")));
    const std::string report = read_file(dir.file("well_structure_report.md"));
    EXPECT_NE(report.find("| 执行状态 | 部分失败 |"), std::string::npos);
    EXPECT_NE(report.find("- `cement.csv` (未生成)"), std::string::npos);

    // The document check names it before anything runs, and --check fails with the topic.
    EXPECT_NE(run.output.find("⚠️ casingSections 第3项的水泥返高 3500m 低于套管鞋 3275m\n"),
              std::string::npos)
        << run.output;
    const auto check = test_support::run_program(dir.path(), "--check well_data.json");
    EXPECT_EQ(check.status, 1);
    const auto lines = test_support::lines_of(check.output);
    ASSERT_FALSE(lines.empty()) << check.output;
    EXPECT_EQ(lines.front(), "⚠️ casingSections 第3项的水泥返高 3500m 低于套管鞋 3275m")
        << check.output;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "❌ 水泥环原始数据提取: casingSections 第3项的水泥返高 3500m 低于套管鞋 3275m"),
              lines.end())
        << check.output;
}

}  // namespace
