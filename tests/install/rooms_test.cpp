// SPDX-License-Identifier: Apache-2.0
// The rooms of src/ stand on each other in one order: a file includes only its own room and the
// rooms below it, never one above.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Rooms, NoIncludeRunsUpward) {
    const std::set<std::string> core{"platform", "render", "core_function"};
    auto with = [](std::set<std::string> below, const std::string& room) {
        below.insert(room);
        return below;
    };
    const std::map<std::string, std::set<std::string>> may_include{
        {"platform", {"platform"}},
        {"render", {"platform", "render"}},
        {"core_function", core},
        {"data_process", with(core, "data_process")},
        {"print_inf", with(core, "print_inf")},
        {"Location", with(core, "Location")},
        {"plot_well", with(core, "plot_well")},
        {"batch", {"platform", "batch"}},
        {"pipeline",
         {"platform", "render", "core_function", "data_process", "print_inf", "Location", "plot_well",
          "batch", "pipeline"}},
    };
    static const std::regex project_include(R"(^\s*#\s*include\s*"([A-Za-z_]+)/)");
    std::size_t files = 0;
    for (const auto& room : fs::directory_iterator(test_support::source_dir() + "/src")) {
        if (!room.is_directory()) continue;
        const std::string name = room.path().filename().string();
        const auto allowed = may_include.find(name);
        ASSERT_NE(allowed, may_include.end()) << "a room the order does not know: " << name;
        for (const auto& file : fs::recursive_directory_iterator(room.path())) {
            if (!file.is_regular_file()) continue;
            ++files;
            std::ifstream in(file.path());
            int number = 0;
            for (std::string line; std::getline(in, line);) {
                ++number;
                std::smatch included;
                if (std::regex_search(line, included, project_include)) {
                    EXPECT_TRUE(allowed->second.count(included[1]))
                        << file.path().string() << ":" << number << ": " << line;
                }
            }
        }
    }
    EXPECT_GT(files, 50u);
}

}  // namespace
