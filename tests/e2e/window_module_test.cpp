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

TEST(WindowModule, AMissingModuleIsOneLineAndTheRunStillSucceeds) {
    test_support::TempDir dir;
    // A copy of the program with no module beside it nor in ../lib/well-structure/.
    fs::create_directories(dir.file("bin"));
    fs::copy_file(test_support::executable(), dir.file("bin/well_structure"));
    test_support::write_file(dir.file("well_data.json"), example("straight_well"));
    const auto run = test_support::run_command(
        "env -u WAYLAND_DISPLAY DISPLAY=:987 ./bin/well_structure well_data.json", dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string line = "⚠️ 无法加载图片窗口模块（未找到 " +
                             dir.file("bin/libws_viewer.so") + " 或 " +
                             dir.file("lib/well-structure/libws_viewer.so") + "），跳过图片窗口显示\n";
    EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    EXPECT_TRUE(test_support::file_exists(dir.file("well_structure_plot.png")));
}

}  // namespace
