// The window lives in a module of its own: a run without one never loads GTK, and a missing
// module costs the window only.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.hpp"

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

}  // namespace
