// The command line as a user meets it: help, version, usage errors, the output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::RunResult;
using test_support::TempDir;

bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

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

}  // namespace
