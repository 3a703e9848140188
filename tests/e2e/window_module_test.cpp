// SPDX-License-Identifier: Apache-2.0
// The window lives in a module of its own: a run without one never loads GTK, and a missing
// module costs the window only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/test_support.hpp"
#include "support/virtual_screen.hpp"

namespace fs = std::filesystem;

namespace {

std::string example(const char* name) {
    return test_support::read_file(test_support::source_dir() + "/examples/" + name + ".json");
}

TEST(WindowModule, ARunWithoutADisplayNeverLoadsGtk) {
    test_support::TempDir dir;
    test_support::write_file(dir.file("well_data.json"), example("deviated_well"));
    const auto run = test_support::run_program(dir.path(), "well_data.json", "LD_DEBUG=files");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("libpango"), std::string::npos) << "LD_DEBUG said nothing";
    EXPECT_EQ(run.output.find("libgtk-3"), std::string::npos);
    EXPECT_EQ(run.output.find("libws_viewer"), std::string::npos);
}

// Beside a copy of the program: no module, a module that needs a library that is not installed
// (as without GTK), or a file that is no library at all. Each costs the window only, in one line.
TEST(WindowModule, AModuleThatCannotBeLoadedIsOneLineAndTheRunStillSucceeds) {
    struct Case {
        const char* what;
        const char* module;  // copied beside the program as libws_viewer.so; none when null
        const char* problem;
    };
    const std::string not_a_library = "not a library";
    const Case cases[] = {
        {"no module", nullptr, "未找到 {bin}/libws_viewer.so 或 {lib}/libws_viewer.so"},
        {"GTK missing", WS_MODULE_NEEDING_ABSENT,
         "{bin}/libws_viewer.so: 缺少共享库 libgtk-3-stand-in.so，图片窗口需要 GTK 3 (软件包 libgtk-3-0)"},
        {"not a library", "", "{bin}/libws_viewer.so: file too short"},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        fs::create_directories(dir.file("bin"));
        fs::copy_file(test_support::executable(), dir.file("bin/well_structure"));
        if (c.module && *c.module)
            fs::copy_file(c.module, dir.file("bin/libws_viewer.so"));
        else if (c.module)
            test_support::write_file(dir.file("bin/libws_viewer.so"), not_a_library);
        test_support::write_file(dir.file("well_data.json"), example("straight_well"));
        const auto run = test_support::run_command(
            "env -u WAYLAND_DISPLAY DISPLAY=:987 ./bin/well_structure well_data.json", dir.path());
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.output;
        std::string problem = c.problem;
        for (const auto& [name, path] : {std::pair<std::string, std::string>{"{bin}", dir.file("bin")},
                                         {"{lib}", dir.file("lib/well-structure")}})
            if (std::size_t at = problem.find(name); at != std::string::npos)
                problem.replace(at, name.size(), path);
        std::vector<std::string> window_lines;
        // The stages' lines; the summary repeats the warning.
        for (const std::string& line :
             test_support::lines_of(run.output.substr(0, run.output.find("流水线执行总结"))))
            if (line.find("图片窗口") != std::string::npos) window_lines.push_back(line);
        ASSERT_EQ(window_lines.size(), 1u) << c.what << "\n" << run.output;
        EXPECT_EQ(window_lines[0].rfind("⚠️ 无法加载图片窗口模块（" + problem, 0), 0u)
            << c.what << "\n"
            << window_lines[0];
        EXPECT_TRUE(window_lines[0].ends_with("），跳过图片窗口显示")) << c.what << "\n" << window_lines[0];
        EXPECT_TRUE(test_support::file_exists(dir.file("well_structure_plot.png"))) << c.what;
    }
}

TEST(WindowModule, CtrlCWhileTheWindowIsOpenRemovesItsTemporaryPicture) {
    for (const char* tool : {"Xvfb", "xdotool", "xdpyinfo"})
        ASSERT_TRUE(test_support::on_path(tool))
            << tool << " is not installed (scripts/install-deps installs it)";
    test_support::VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server could be started";
    test_support::TempDir dir;
    fs::create_directories(dir.file("tmp"));
    test_support::write_file(dir.file("well_data.json"), example("deviated_well"));
    // Without a PNG among the formats, the window shows a PNG drawn for it in TMPDIR.
    const std::string program = test_support::executable();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        const int log = open("run.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, 1);
        dup2(log, 2);
        setenv("DISPLAY", screen.name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("TMPDIR", (dir.path() + "/tmp").c_str(), 1);
        execl(program.c_str(), program.c_str(), "--format", "svg", "well_data.json",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto found = test_support::run_command(
        "DISPLAY=" + screen.name() + " timeout 120 xdotool search --sync --name '井身结构图' | head -n 1",
        "/");
    EXPECT_FALSE(found.output.empty()) << "no window appeared\n"
                                       << test_support::read_file(dir.file("run.log"));
    const auto temporaries = [&] {
        return std::distance(fs::directory_iterator(dir.file("tmp")), fs::directory_iterator());
    };
    EXPECT_EQ(temporaries(), 1) << "the window's picture is not in TMPDIR";

    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string output = test_support::read_file(dir.file("run.log"));
    EXPECT_NE(output.find("\n用户中断执行\n"), std::string::npos) << output;
    EXPECT_EQ(temporaries(), 0) << "the window's picture was left behind";
}

}  // namespace
