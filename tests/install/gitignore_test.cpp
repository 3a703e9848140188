// SPDX-License-Identifier: Apache-2.0
// A run in the repository root leaves `git status` clean: the ignore list names every output.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "install/install_fixture.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using install_test::quoted;

TEST(IgnoreList, CoversEveryFileARunWritesBesideItsDocument) {
    const std::string repository = test_support::source_dir();
    // A source package has no .git: its ignore list is not what a user's checkout sees.
    if (test_support::run_command("git rev-parse --is-inside-work-tree", repository).status != 0)
        GTEST_SKIP() << "the source folder is not a git work tree: nothing to compare the ignore list with";
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(test_support::source_dir() + "/examples")) {
        if (entry.path().extension() != ".json") continue;
        test_support::TempDir dir;
        fs::copy_file(entry.path(), dir.file("well_data.json"));
        const auto run =
            test_support::run_program(dir.path(), "--no-window --format png,svg,pdf well_data.json");
        EXPECT_EQ(run.status, 0) << entry.path() << "\n" << run.output;
        for (const auto& file : fs::directory_iterator(dir.path()))
            written.insert(file.path().filename().string());
    }
    // Batch mode writes into a folder of its own.
    written.insert("wells/batch_summary.csv");
    ASSERT_GE(written.size(), 15u);

    for (const std::string& name : written) {
        const auto check =
            test_support::run_command("git check-ignore -q --no-index " + quoted(name), repository);
        EXPECT_EQ(check.status, 0) << name << " is not in .gitignore";
    }
}

}  // namespace
