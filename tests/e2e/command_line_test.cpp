// SPDX-License-Identifier: Apache-2.0
// The command line as a user meets it: help, version, usage errors, the output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/json.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::RunResult;
using test_support::TempDir;

using test_support::contains;

std::size_t entries(const std::string& dir) {
    return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// The deviated example with its first casing shoe below its hole and target A beyond B.
void write_broken_well(const std::string& path) {
    platform::json::Json well = platform::json::load(test_support::example("deviated_well.json"));
    well["wellboreStructure"]["casingSections"][0]["bottomDepth_m"] = 510;
    well["deviationData"]["targetPointB_m"] = 2500;
    test_support::write_file(path, platform::json::dump(well));
}

const char* const kBrokenWellProblems[] = {
    "⚠️ 套管鞋深于所在井眼的底部: wellboreStructure.casingSections[0].bottomDepth_m = 510 > "
    "wellboreStructure.holeSections[0].bottomDepth_m = 502",
    "⚠️ A点深于B点: deviationData.targetPointA_m = 2600 > deviationData.targetPointB_m = 2500"};

TEST(CommandLine, HelpAndVersionPrintAndDoNothingElse) {
    for (const char* args : {"--help", "-h", "--help missing.json", "--version"}) {
        TempDir dir;
        RunResult result = test_support::run_program(dir.path(), args);
        EXPECT_EQ(result.status, 0) << args << "\n" << result.output;
        EXPECT_FALSE(contains(result.output, "井身结构图生成主程序")) << args;
        EXPECT_TRUE(fs::is_empty(dir.path())) << args;
        if (std::string(args) == "--version")
            EXPECT_TRUE(contains(result.output, "well_structure 1.")) << result.output;
        else
            EXPECT_TRUE(contains(result.output, "用法: ") && contains(result.output, "--no-window") &&
                        contains(result.output, "退出状态"))
                << result.output;
    }
}

TEST(CommandLine, AUsageErrorNamesTheOptionShowsTheUsageAndWritesNothing) {
    struct Case {
        const char* args;
        const char* line;
    };
    for (const Case& c :
         {Case{"--bogus well_data.json", "错误: 未知选项 '--bogus'"},
          Case{"well_data.json --format", "错误: 选项 --format 缺少参数值"},
          Case{"--format gif well_data.json", "错误: 未知的图片格式 'gif' (可选: png, svg, pdf)"},
          Case{"-o", "错误: 选项 -o 缺少参数值"}}) {
        TempDir dir;
        fs::copy_file(test_support::example("straight_well.json"), dir.file("well_data.json"));
        RunResult result = test_support::run_program(dir.path(), c.args);
        EXPECT_EQ(result.status, 2) << c.args;
        EXPECT_EQ(test_support::lines_of(result.output).front(), c.line) << result.output;
        EXPECT_TRUE(contains(result.output, "用法: ")) << c.args;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.args;
    }
}

TEST(CommandLine, ADocumentWhoseNameBeginsWithADashFollowsTheEndOfOptions) {
    TempDir dir;
    RunResult result = test_support::run_program(dir.path(), "-- -well.json");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.output, "错误: 输入文件 '-well.json' 不存在")) << result.output;
}

TEST(CommandLine, AThreadSettingThatIsNoPositiveWholeNumberIsNamedInOneWarning) {
    TempDir dir;
    const std::string warning = "⚠️ 环境变量 WS_THREADS 应为正整数";
    for (const char* bad : {"abc", "0", "-3", "2.5"}) {
        const RunResult result =
            test_support::run_program(dir.path(), "-- missing.json", std::string("WS_THREADS='") + bad + "'");
        EXPECT_TRUE(contains(result.output, warning + "，得到 '" + bad + "'")) << result.output;
    }
    EXPECT_FALSE(
        contains(test_support::run_program(dir.path(), "-- missing.json", "WS_THREADS=4").output, warning));
}

TEST(CommandLine, TheOutputFolderTakesEveryOutputAndTheDocumentStaysWhereItIs) {
    TempDir dir;
    fs::create_directories(dir.file("docs"));
    fs::copy_file(test_support::example("deviated_well.json"), dir.file("docs/well.json"));
    const std::string before = test_support::read_file(dir.file("docs/well.json"));
    RunResult result = test_support::run_program(dir.path(), "--no-window -o out/run1 docs/well.json");
    ASSERT_EQ(result.status, 0) << result.output;
    for (const char* name : {"stratigraphy.csv", "location.csv", "well_info.png", "well_structure_plot.png",
                             "well_structure_report.md", "hole_sections_raw.csv"})
        EXPECT_TRUE(fs::is_regular_file(dir.file(std::string("out/run1/") + name))) << name;
    // Nothing lands beside the document or in the current folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("docs")), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    EXPECT_EQ(test_support::read_file(dir.file("docs/well.json")), before);
    EXPECT_FALSE(contains(result.output, "跳过图片窗口显示")) << "no window line with --no-window";
}

TEST(CommandLine, AnOutputFolderThatCannotBeMadeEndsTheRunWithItsReason) {
    TempDir dir;
    fs::copy_file(test_support::example("straight_well.json"), dir.file("well_data.json"));
    test_support::write_file(dir.file("taken"), "a file, not a folder");
    RunResult result = test_support::run_program(dir.path(), "-o taken/sub");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.output, "错误: 无法创建输出目录 'taken/sub'")) << result.output;
    EXPECT_FALSE(contains(result.output, "流水线启动"));
}

TEST(CommandLine, TheCheckPrintsEachProblemAsALineAndWritesNothing) {
    TempDir dir;
    write_broken_well(dir.file("well.json"));
    fs::copy_file(test_support::example("horizontal_well.json"), dir.file("sound.json"));
    test_support::write_file(dir.file("bad.json"), "{\"stratigraphy\": [");
    struct Case {
        const char* args;
        int status;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Warnings alone: the data stage accepts the document.
        {"--check well.json",
         0,
         {kBrokenWellProblems[0], kBrokenWellProblems[1], "✓ 文档检查通过: well.json"}},
        {"-o out --format svg --check well.json",
         0,
         {kBrokenWellProblems[0], kBrokenWellProblems[1], "✓ 文档检查通过: well.json"}},
        {"--check sound.json", 0, {"✓ 文档检查通过: sound.json"}},
        {"--check missing.json", 1, {"错误: 输入文件 'missing.json' 不存在"}},
    };
    for (const Case& c : cases) {
        RunResult result = test_support::run_program(dir.path(), c.args);
        EXPECT_EQ(result.status, c.status) << c.args << "\n" << result.output;
        EXPECT_EQ(test_support::lines_of(result.output), c.lines) << c.args;
        EXPECT_EQ(entries(dir.path()), 3u) << c.args;
    }
    RunResult unreadable = test_support::run_program(dir.path(), "--check bad.json");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_TRUE(contains(unreadable.output, "❌ 井数据加载失败: ")) << unreadable.output;
}

TEST(CommandLine, EveryRunWarnsOfTheSameProblemsAtTheStartOfTheDataStage) {
    TempDir dir;
    write_broken_well(dir.file("well_data.json"));
    RunResult result = test_support::run_program(dir.path(), "--no-window");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string& out = result.output;
    const std::size_t loaded = out.find("✓ 井数据加载成功"),
                      first_phase = out.find("【第一阶段】原始数据提取");
    ASSERT_NE(loaded, std::string::npos);
    for (const char* problem : kBrokenWellProblems) {
        const std::size_t at = out.find(std::string(problem) + "\n");
        EXPECT_TRUE(at > loaded && at < first_phase) << problem << "\n" << out;
    }
}

TEST(CommandLine, WithoutPngAmongTheFormatsTheRunWritesAndChecksTheChosenOnes) {
    TempDir dir;
    fs::copy_file(test_support::example("straight_well.json"), dir.file("well_data.json"));
    RunResult result = test_support::run_program(dir.path(), "--no-window --format pdf,svg");
    ASSERT_EQ(result.status, 0) << result.output;
    for (const char* name :
         {"well_info.pdf", "well_info.svg", "well_structure_plot.pdf", "well_structure_plot.svg"}) {
        EXPECT_TRUE(fs::is_regular_file(dir.file(name))) << name;
        EXPECT_TRUE(contains(result.output, std::string("  [成功] ") + name + " (")) << name;
    }
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".png") << entry.path();
}

}  // namespace
