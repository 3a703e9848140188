// SPDX-License-Identifier: Apache-2.0
// Every file a run of a bundled example writes, against the checksums committed beside this test.
// A change to any output shows here; where it is meant, rerun this test with
// WS_UPDATE_EXAMPLE_SUMS=1 and commit the rewritten list with the change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

// 64-bit FNV-1a: enough to tell a changed file from an unchanged one.
std::string fnv1a(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The report states when it was written; that is all that differs between two runs.
std::string without_run_dates(const std::string& text) {
    static const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    return std::regex_replace(text, stamp, "<date>");
}

std::string sums_file() { return test_support::source_dir() + "/tests/e2e/data/example_outputs.sums"; }

// "example file checksum" lines, sorted, for every example and every file its run leaves.
std::string sums_of_all_examples() {
    std::vector<std::string> examples;
    for (const auto& entry : fs::directory_iterator(test_support::source_dir() + "/examples"))
        if (entry.path().extension() == ".json") examples.push_back(entry.path().filename().string());
    std::sort(examples.begin(), examples.end());

    std::ostringstream sums;
    for (const std::string& example : examples) {
        test_support::TempDir dir;
        fs::copy_file(test_support::example(example), dir.file("well_data.json"));
        const auto run = test_support::run_program(dir.path(), "well_data.json");
        EXPECT_EQ(run.status, 0) << example << "\n" << run.output;
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir.path())) files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            std::string bytes = test_support::read_file(dir.file(file));
            if (file.ends_with(".md")) bytes = without_run_dates(bytes);
            sums << example << ' ' << file << ' ' << fnv1a(bytes) << '\n';
        }
    }
    return sums.str();
}

TEST(ExampleOutputs, EveryFileOfEveryBundledExampleIsWhatItWasWhenLastAccepted) {
    const std::string actual = sums_of_all_examples();
    const char* update = std::getenv("WS_UPDATE_EXAMPLE_SUMS");
    if (update != nullptr && std::string(update) == "1") {
        test_support::write_file(sums_file(), actual);
        GTEST_SKIP() << "rewrote " << sums_file();
    }
    ASSERT_TRUE(test_support::file_exists(sums_file())) << sums_file();
    const std::vector<std::string> expected_lines =
        test_support::lines_of(test_support::read_file(sums_file()));
    const std::vector<std::string> actual_lines = test_support::lines_of(actual);
    for (const std::string& line : expected_lines)
        EXPECT_NE(std::find(actual_lines.begin(), actual_lines.end(), line), actual_lines.end())
            << "changed or missing: " << line << " (if that is meant, rerun with WS_UPDATE_EXAMPLE_SUMS=1)";
    for (const std::string& line : actual_lines)
        EXPECT_NE(std::find(expected_lines.begin(), expected_lines.end(), line), expected_lines.end())
            << "new: " << line;
}

}  // namespace
