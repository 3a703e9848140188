// SPDX-License-Identifier: Apache-2.0
// --quiet keeps the warnings, the failures and the summary; --init writes a starting document
// and never replaces a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using platform::json::Json;
using test_support::TempDir;

bool marked(const std::string& line) { return line.rfind("❌", 0) == 0 || line.rfind("⚠️", 0) == 0; }

// The lines before the summary, and the summary (from the empty line before its banner) with
// the closing lines.
std::pair<std::vector<std::string>, std::vector<std::string>> split_at_summary(const std::string& output) {
    std::vector<std::string> lines = test_support::lines_of(output);
    std::size_t title = 0;
    while (title < lines.size() && lines[title] != "流水线执行总结") ++title;
    const auto at =
        lines.begin() + static_cast<long>(title == lines.size() || title < 2 ? lines.size() : title - 2);
    return {std::vector<std::string>(lines.begin(), at), std::vector<std::string>(at, lines.end())};
}

// The program's standard output alone: the diagnostic traces on standard error are never quieted.
test_support::RunResult stdout_of(const std::string& dir, const std::string& args) {
    return test_support::run_command("{ " + test_support::program_command(args) + " 2>/dev/null; }", dir);
}

TEST(Quiet, AQuietRunShowsOnlyTheMarkedLinesOfALoudOneAndTheSameSummary) {
    // A well whose strata stop short of the total depth: the check warns, the run passes. And a
    // well without strata: the data stage fails and ends the run without a summary.
    Json warned = platform::json::load(test_support::example("deviated_well.json"));
    warned["totalDepth_m"] = 4100;
    Json failing = warned;
    failing.erase("stratigraphy");
    for (const auto& [what, well, status] : {std::tuple{"warned", warned, 0}, {"failing", failing, 1}}) {
        TempDir loud_dir, quiet_dir;
        test_support::write_file(loud_dir.file("well_data.json"), platform::json::dump(well));
        test_support::write_file(quiet_dir.file("well_data.json"), platform::json::dump(well));
        const auto loud = stdout_of(loud_dir.path(), "well_data.json");
        const auto quiet = stdout_of(quiet_dir.path(), "--quiet well_data.json");
        EXPECT_EQ(loud.status, status) << what << "\n" << loud.output;
        EXPECT_EQ(quiet.status, status) << what << "\n" << quiet.output;

        const auto [loud_run, loud_summary] = split_at_summary(loud.output);
        const auto [quiet_run, quiet_summary] = split_at_summary(quiet.output);
        std::vector<std::string> loud_marked;
        for (const std::string& line : loud_run)
            if (marked(line)) loud_marked.push_back(line);
        ASSERT_FALSE(loud_marked.empty()) << what << "\n" << loud.output;
        EXPECT_EQ(quiet_run, loud_marked) << what << "\n" << quiet.output;
        // The summary line by line, but for its times.
        ASSERT_EQ(quiet_summary.size(), loud_summary.size()) << what << "\n" << quiet.output;
        for (std::size_t i = 0; i < quiet_summary.size(); ++i)
            if (quiet_summary[i].find("时间") == std::string::npos &&
                quiet_summary[i].find("耗时") == std::string::npos) {
                EXPECT_EQ(quiet_summary[i], loud_summary[i]) << what;
            }
        // The outputs are the same as a loud run's.
        if (status == 0) {
            EXPECT_EQ(test_support::read_file(quiet_dir.file("location.csv")),
                      test_support::read_file(loud_dir.file("location.csv")));
        }
    }
}

TEST(Quiet, AnErrorThatEndsAQuietRunEarlyIsStillShown) {
    TempDir dir;
    const auto run = test_support::run_program(dir.path(), "-q missing.json");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(test_support::lines_of(run.output),
              std::vector<std::string>{"错误: 输入文件 'missing.json' 不存在"})
        << run.output;
}

TEST(Quiet, AQuietBatchShowsItsSummaryAlone) {
    TempDir dir;
    fs::create_directory(dir.file("field"));
    fs::copy_file(test_support::example("straight_well.json"), dir.file("field/straight_well.json"));
    const auto run = stdout_of(dir.path(), "--batch --quiet -j 1 -o wells field");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = test_support::lines_of(run.output);
    ASSERT_GE(lines.size(), 4u) << run.output;
    EXPECT_EQ(lines[2], "批量处理总结") << run.output;
    EXPECT_EQ(run.output.find("井身结构图批量生成"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("共 1 口井: 成功 1，失败 0"), std::string::npos) << run.output;
}

// Every key path of `value`, an array's entries all as "[]".
void key_paths(const Json& value, const std::string& at, std::set<std::string>& paths) {
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            paths.insert(at + "." + key);
            key_paths(item, at + "." + key, paths);
        }
    } else if (value.is_array()) {
        for (const Json& item : value) key_paths(item, at + "[]", paths);
    }
}

TEST(Init, TheStartingDocumentHasEveryKeyTheExamplesUseAndTheSchemaDefaults) {
    TempDir dir;
    const auto run = test_support::run_program(dir.path(), "--init");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("✓ 已写出初始文档: well_data.json"), std::string::npos) << run.output;
    const Json started = platform::json::load(dir.file("well_data.json"));
    std::set<std::string> have;
    key_paths(started, "", have);
    for (const char* example :
         {"straight_well.json", "deviated_well.json", "horizontal_well.json", "production_well.json"}) {
        std::set<std::string> used;
        key_paths(platform::json::load(test_support::example(example)), "", used);
        for (const std::string& path : used) EXPECT_TRUE(have.count(path)) << path << " of " << example;
    }
    const Json schema = platform::json::load(test_support::source_dir() + "/docs/well_data.schema.json");
    for (const auto& [key, property] : schema["$defs"]["legendConfig"]["properties"].items())
        EXPECT_EQ(started["legendConfig"][key], property["default"]) << key;
    EXPECT_EQ(started["wellType"], "straight well");
    EXPECT_TRUE(started["deviationData"]["kickoffPoint_m"].is_null());
    // Written in the document's own form, with a final line break.
    EXPECT_EQ(test_support::read_file(dir.file("well_data.json")), platform::json::dump(started) + "\n");
}

TEST(Init, AnExistingFileIsNeverReplaced) {
    struct Case {
        const char* what;
        void (*make)(const TempDir& dir);
    };
    const Case cases[] = {
        {"a document",
         [](const TempDir& dir) { test_support::write_file(dir.file("new.json"), "{\"mine\": 1}"); }},
        {"a link to nothing",
         [](const TempDir& dir) { fs::create_symlink("gone.json", dir.file("new.json")); }},
        {"a folder", [](const TempDir& dir) { fs::create_directory(dir.file("new.json")); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        c.make(dir);
        const auto before = fs::symlink_status(dir.file("new.json")).type();
        const std::string content =
            fs::is_regular_file(dir.file("new.json")) ? test_support::read_file(dir.file("new.json")) : "";
        const auto run = test_support::run_program(dir.path(), "--init new.json");
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
        EXPECT_EQ(
            test_support::lines_of(run.output),
            std::vector<std::string>{"错误: 文件 'new.json' 已存在，未覆盖；请换一个文件名，或先移走它"})
            << c.what << "\n"
            << run.output;
        EXPECT_EQ(fs::symlink_status(dir.file("new.json")).type(), before) << c.what;
        if (!content.empty()) {
            EXPECT_EQ(test_support::read_file(dir.file("new.json")), content) << c.what;
        }
        EXPECT_FALSE(fs::exists(dir.file("gone.json"))) << c.what;
        // Nothing else is left behind.
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            entries += entry.path().filename() != ".well_structure.lock";
        EXPECT_EQ(entries, 1u) << c.what;
    }
}

TEST(Init, ItGoesWithNeitherABatchNorACheck) {
    for (const char* args : {"--init --batch x.json", "--init --check x.json"}) {
        TempDir dir;
        const auto run = test_support::run_program(dir.path(), args);
        EXPECT_EQ(run.status, 2) << args << "\n" << run.output;
        EXPECT_NE(run.output.find("错误: 选项 --init 不能与 "), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_empty(dir.path())) << args;
    }
}

}  // namespace
