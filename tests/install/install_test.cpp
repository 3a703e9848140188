// SPDX-License-Identifier: Apache-2.0
// An installed copy runs on its own: installed into one folder, moved to another, run from there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "install/install_fixture.hpp"
#include "render/canvas.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using install_test::quoted;
using test_support::TempDir;

// Installs the build into a temporary prefix and moves only that prefix to `to`; the prefix it
// was installed into is gone afterwards.
void install_moved(const fs::path& to) {
    TempDir installed;
    const auto install = test_support::run_command(quoted(install_test::cmake()) + " --install " +
                                                       quoted(install_test::binary_dir()) + " --prefix " +
                                                       quoted(installed.path()),
                                                   installed.path());
    ASSERT_EQ(install.status, 0) << install.output;
    fs::copy(installed.path(), to, fs::copy_options::recursive);
}

// The installed program on the bundled example, in a fresh folder; no display, no override.
test_support::RunResult run_installed(const fs::path& prefix, const std::string& work) {
    fs::copy_file(prefix / "share/doc/well-structure/examples/deviated_well.json",
                  fs::path(work) / "well_data.json");
    return test_support::run_command("env -u DISPLAY -u WAYLAND_DISPLAY -u WS_RESOURCE_DIR " +
                                         quoted((prefix / "bin/well_structure").string()) +
                                         " --no-window well_data.json",
                                     work);
}

TEST(Install, AMovedInstallationRunsOnItsOwnResources) {
    TempDir elsewhere;
    const fs::path prefix = fs::path(elsewhere.path()) / "moved";
    ASSERT_NO_FATAL_FAILURE(install_moved(prefix));

    for (const char* file :
         {"bin/well_structure", "share/well-structure/fonts.conf",
          "share/well-structure/well_data.schema.json", "share/man/man1/well_structure.1.gz",
          "share/doc/well-structure/document.md", "share/doc/well-structure/examples/straight_well.json",
          "share/doc/well-structure/copyright", "share/doc/well-structure/changelog.Debian.gz",
          "share/bash-completion/completions/well_structure"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;

    TempDir work;
    const auto run = run_installed(prefix, work.path());
    ASSERT_EQ(run.status, 0) << run.output;

    // The same picture as the build's own program draws, whose faces the drawing tests check.
    TempDir reference;
    fs::copy_file(test_support::example("deviated_well.json"), fs::path(reference.path()) / "well_data.json");
    const auto built =
        test_support::run_program(reference.path(), "--no-window well_data.json", "-u WS_RESOURCE_DIR");
    ASSERT_EQ(built.status, 0) << built.output;
    for (const char* picture : {"well_structure_plot.png", "well_info.png"})
        EXPECT_TRUE(test_support::read_file(work.file(picture)) ==
                    test_support::read_file(reference.file(picture)))
            << picture;

    // The copy's own font aliases are the ones loaded: spoiled, they stop the run.
    test_support::write_file((prefix / "share/well-structure/fonts.conf").string(), "<fontconfig>");
    TempDir spoiled;
    const auto broken = run_installed(prefix, spoiled.path());
    EXPECT_EQ(broken.status, 1) << broken.output;
    EXPECT_NE(broken.output.find((prefix / "share/well-structure/fonts.conf").string()), std::string::npos)
        << broken.output;
}

TEST(Install, AMovedInstallationShowsItsPictureWithItsOwnWindowModule) {
    TempDir elsewhere;
    const fs::path prefix = fs::path(elsewhere.path()) / "moved";
    ASSERT_NO_FATAL_FAILURE(install_moved(prefix));

    TempDir work;
    fs::copy_file(prefix / "share/doc/well-structure/examples/horizontal_well.json",
                  work.file("well_data.json"));
    const auto shown =
        test_support::run_command(quoted(test_support::source_dir() + "/tests/install/window_run.sh") + " " +
                                      quoted((prefix / "bin/well_structure").string()),
                                  work.path());
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_NE(shown.output.find("module: " + (prefix / "lib/well-structure/libws_viewer.so").string() + "\n"),
              std::string::npos)
        << shown.output << test_support::read_file(work.file("run.log"));
    EXPECT_NE(shown.output.find("status: 0\n"), std::string::npos) << shown.output;
}

TEST(Install, TheInstalledFontAliasesGiveTheChineseTextACjkFace) {
    TempDir installed;
    const auto install = test_support::run_command(quoted(install_test::cmake()) + " --install " +
                                                       quoted(install_test::binary_dir()) + " --prefix " +
                                                       quoted(installed.path()),
                                                   installed.path());
    ASSERT_EQ(install.status, 0) << install.output;
    // This process builds its font set-up once, on its first text, from the installed folder.
    setenv("WS_RESOURCE_DIR", (fs::path(installed.path()) / "share/well-structure").c_str(), 1);
    namespace canvas = render::canvas;
    canvas::TextStyle style;
    for (const auto& [family, face] : {std::pair{"SimHei", "Noto Sans CJK SC"},
                                       {"SimSun", "Noto Serif CJK SC"},
                                       {"Microsoft YaHei", "Noto Sans CJK SC"}}) {
        style.family = family;
        EXPECT_EQ(canvas::unknown_glyphs("井身结构图 造斜点", style), 0) << family;
        EXPECT_EQ(canvas::faces_used("井身结构图 造斜点", style), std::vector<std::string>{face}) << family;
    }
}

}  // namespace
