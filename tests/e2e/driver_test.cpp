// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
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

using test_support::contains;

const std::string kHeader = "井身结构图生成主程序\n" + std::string(50, '=') + "\n";

TEST(Driver, AMissingDocumentStopsBeforeAnyStage) {
    const std::string exe = test_support::executable();
    struct Case {
        std::string args, path;
    };
    for (const Case& c : {Case{"", "well_data.json"}, Case{"other.json extra.json", "other.json"}}) {
        TempDir dir;
        RunResult result = run_program(dir, c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, kHeader + "错误: 输入文件 '" + c.path + "' 不存在\n" + "用法: " + exe +
                                     " <well_data.json>\n" + "示例: " + exe + " well_data.json\n");
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

TEST(Driver, TheFirstArgumentIsTheDocumentAndFurtherOnesAreIgnored) {
    TempDir dir;
    write_file(dir.file("mine.json"), R"({"wellType": 5})");
    RunResult result = run_program(dir, "mine.json missing.json");
    EXPECT_EQ(result.status, 1);
    const std::string line60(60, '=');
    expect_in_order(result.output,
                    {kHeader + "井身结构图生成流水线启动\n", "输入文件: mine.json\n",
                     "\n" + line60 + "\n步骤: data_process - 数据提取和映射\n" + line60 + "\n",
                     "[成功] 所有输入文件检查通过\n", "[执行] 模块: data_process (参数: mine.json)\n",
                     "❌ 流水线执行失败: wellType 应为文本，实际为整数\n"});
    EXPECT_TRUE(std::regex_search(result.output,
                                  std::regex("\n开始时间: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n")));
    // The data stage ended the program: nothing more from the driver.
    EXPECT_FALSE(contains(result.output, "missing.json"));
    EXPECT_FALSE(contains(result.output, "[失败] 执行模块"));
    EXPECT_FALSE(contains(result.output, "流水线执行总结"));
    EXPECT_FALSE(contains(result.output, "terminate called"));
}

// A straight well without hole sections: the data stage completes, but its output test fails.
const std::string kNoHoles =
    R"({"wellName": "测试井", "wellType": "straight well", "totalDepth_m": 2000,)"
    R"( "stratigraphy": [{"name": "平原组", "topDepth_m": 0, "bottomDepth_m": 2000}],)"
    R"( "drillingFluidAndPressure": [{"topDepth_m": 0, "bottomDepth_m": 2000, "porePressure_gcm3": 1.05,)"
    R"( "pressureWindow_gcm3": {"min": 1.1, "max": 1.25}}],)"
    R"( "wellboreStructure": {"casingSections": [{"topDepth_m": 0, "bottomDepth_m": 1990, "od_mm": 177.8,)"
    R"( "note_in": "7\""}]}})";

TEST(Driver, AMissingOutputFailsTheStepAndEndsThePipeline) {
    TempDir dir;
    write_file(dir.file("well_data.json"), kNoHoles);
    RunResult result = run_program(dir, "");
    EXPECT_EQ(result.status, 1) << result.output;
    const std::string line60(60, '=');
    expect_in_order(
        result.output,
        {"[成功] 模块 data_process 执行成功\n", "[失败] 缺少输出文件: hole_sections.csv\n",
         "] [失败] data_process: 输出文件检查失败\n", "\n步骤 data_process 失败，流水线终止\n",
         "\n" + line60 + "\n流水线执行总结\n" + line60 + "\n", "\n输入文件: well_data.json\n执行状态: 失败\n",
         "\n步骤执行详情:\n  [", "] [失败] data_process: 输出文件检查失败 (",
         "s)\n\n" + line60 + "\n\n井身结构图生成失败！\n请检查错误信息并重试\n"});
    EXPECT_TRUE(
        std::regex_search(result.output, std::regex("\n\\[\\d\\d:\\d\\d:\\d\\d\\] \\[失败\\] data_process: "
                                                    "输出文件检查失败\n")));
    EXPECT_TRUE(std::regex_search(result.output, std::regex("\n总耗时: \\d+\\.\\d\\d秒\n")));
    EXPECT_TRUE(std::regex_search(result.output, std::regex("输出文件检查失败 \\(\\d+\\.\\d\\ds\\)\n")));
    // Nothing passed, so no file listing; later stages never ran.
    EXPECT_FALSE(contains(result.output, "生成的文件:\n  ["));
    EXPECT_FALSE(contains(result.output, "print_inf"));
}

// The three ways a stage fails, each with the driver's lines, summary and exit status.
TEST(Driver, EachWayAStageFailsShowsItsOwnLinesSummaryAndStatus) {
    const std::string line60(60, '=');
    const std::string time = "\\[\\d\\d:\\d\\d:\\d\\d\\] ";
    const std::string failed_end = "\n" + line60 + "\n\n井身结构图生成失败！\n请检查错误信息并重试\n";
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;
        std::vector<std::string> in_order;
        std::vector<std::string> patterns;  // regular expressions found somewhere in the output
        std::vector<std::string> absent;
        bool ends_with_failure_lines;
    };
    const Case cases[] = {
        {"the section picture stage raises an ordinary error (its picture's name is a folder)",
         [](const TempDir& dir) {
             fs::copy_file(test_support::example("straight_well.json"), dir.file("well_data.json"));
             fs::create_directory(dir.file("well_info.png"));
         },
         {"[执行] 模块: print_inf (无参数)\n", "[失败] 执行模块 print_inf 时发生异常: ", "well_info.png",
          "] [失败] print_inf: 脚本执行失败，耗时 ", "\n步骤 print_inf 失败，流水线终止\n",
          "\n" + line60 + "\n流水线执行总结\n" + line60 + "\n", "\n执行状态: 失败\n", "\n步骤执行详情:\n",
          "] [成功] data_process: 执行成功，耗时 ", "] [失败] print_inf: 脚本执行失败，耗时 ",
          "\n生成的文件:\n  [成功] stratigraphy.csv ("},
         {"\n" + time + "\\[失败\\] print_inf: 脚本执行失败，耗时 \\d+\\.\\d\\d秒\n",
          "\n  " + time +
              "\\[失败\\] print_inf: 脚本执行失败，耗时 \\d+\\.\\d\\d秒( \\(\\d+\\.\\d\\ds\\))?\n"},
         {"[成功] 模块 print_inf", "[失败] 缺少", "步骤: location", "井身结构图生成完成"},
         true},
        {"the data stage ends the program",
         [](const TempDir& dir) { write_file(dir.file("well_data.json"), R"({"wellType": 5})"); },
         {"[执行] 模块: data_process (参数: well_data.json)\n", "❌ 流水线执行失败: "},
         {},
         {"[失败] 执行模块", "[成功] 模块 data_process", "] [失败] data_process", "流水线终止",
          "流水线执行总结", "井身结构图生成失败", "步骤: print_inf"},
         false},
        {"an earlier run's hole table is left where this run wrote none",
         [](const TempDir& dir) {
             write_file(dir.file("well_data.json"), kNoHoles);
             write_file(dir.file("hole_sections.csv"), "earlier run\n");
         },
         {"[成功] 模块 data_process 执行成功\n",
          "[失败] 输出文件不是本次运行生成的（旧文件）: hole_sections.csv\n",
          "] [失败] data_process: 输出文件检查失败\n", "\n步骤 data_process 失败，流水线终止\n",
          "\n执行状态: 失败\n", "\n步骤执行详情:\n", "] [失败] data_process: 输出文件检查失败 ("},
         {},
         {"步骤: print_inf", "井身结构图生成完成"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.prepare(dir);
        const RunResult result = run_program(dir, "");
        EXPECT_EQ(result.status, 1) << result.output;
        expect_in_order(result.output, c.in_order);
        for (const auto& pattern : c.patterns)
            EXPECT_TRUE(std::regex_search(result.output, std::regex(pattern))) << pattern << "\n"
                                                                               << result.output;
        for (const auto& piece : c.absent) EXPECT_FALSE(contains(result.output, piece)) << piece;
        EXPECT_EQ(result.output.ends_with(failed_end), c.ends_with_failure_lines) << result.output;
        EXPECT_FALSE(contains(result.output, "terminate called"));
    }
}

TEST(Driver, APassingDataStageIsLoggedWithItsOutputsInTheSummary) {
    TempDir dir;
    fs::copy_file(test_support::example("straight_well.json"), dir.file("well_data.json"));
    RunResult result = run_program(dir, "");
    EXPECT_FALSE(contains(result.output, "terminate called"));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(std::regex_search(
        result.output,
        std::regex(
            "\n\\[\\d\\d:\\d\\d:\\d\\d\\] \\[成功\\] data_process: 执行成功，耗时 \\d+\\.\\d\\d秒\n")));
    expect_in_order(result.output,
                    {"[成功] 所有输出文件检查通过\n", "步骤: print_inf - 井信息图片生成\n",
                     "[成功] 所有输入文件检查通过\n", "[执行] 模块: print_inf (无参数)\n", "流水线执行总结\n",
                     "\n步骤执行详情:\n", "] [成功] data_process: 执行成功，耗时 ", "s)\n"});
    std::string listing = "\n生成的文件:\n";
    for (const char* file : {"stratigraphy.csv", "drilling_fluid_pressure.csv", "deviationData.csv",
                             "hole_sections.csv", "casing_sections.csv"})
        listing += "  [成功] " + std::string(file) + " (" + std::to_string(fs::file_size(dir.file(file))) +
                   " bytes)\n";
    EXPECT_TRUE(contains(result.output, listing)) << result.output;
    EXPECT_TRUE(contains(result.output, "执行状态: 成功\n"));
    // Every generated file that exists, in stage order, each on its own line.
    std::string success = "\n井身结构图生成完成！\n请查看生成的文件:\n";
    for (const char* file :
         {"stratigraphy.csv", "drilling_fluid_pressure.csv", "deviationData.csv", "hole_sections.csv",
          "casing_sections.csv", "well_info.png", "location.csv", "well_structure_plot.png"})
        success += "  " + std::string(file) + "\n";
    EXPECT_TRUE(result.output.ends_with(success)) << result.output;
}

// Ctrl+C while the data stage waits for its document (a named pipe nobody writes to).
TEST(Driver, AnInterruptEndsTheRunWithStatusOne) {
    TempDir dir;
    fs::copy_file(test_support::example("straight_well.json"), dir.file("well_data.json"));
    // Another run holds the folder, so this one waits where the interrupt can reach it.
    const int lock = open(dir.file(".well_structure.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        close(lock);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execl(test_support::executable().c_str(), test_support::executable().c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);

    std::string output;
    auto read_some = [&](int timeout_ms) {
        pollfd waiting{out[0], POLLIN, 0};
        if (poll(&waiting, 1, timeout_ms) <= 0) return false;
        char buffer[4096];
        ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) return false;
        output.append(buffer, static_cast<std::size_t>(got));
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!contains(output, "[等待]") && std::chrono::steady_clock::now() < deadline) read_some(200);
    kill(child, SIGINT);
    while (read_some(5000)) {
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(out[0]);
    close(lock);

    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(contains(output, "[等待]")) << output;
    EXPECT_TRUE(output.ends_with("\n用户中断执行\n")) << output;
    EXPECT_FALSE(contains(output, "流水线执行总结"));
}

}  // namespace
