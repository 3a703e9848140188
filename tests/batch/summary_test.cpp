// SPDX-License-Identifier: Apache-2.0
// The summary of a batch: status texts, the console table and batch_summary.csv.
#include "batch/summary.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace {

using batch::Status;
using batch::WellResult;

std::vector<WellResult> results() {
    return {
        {"deviated_well", "field/deviated_well.json", Status::Passed, "", 0, 1.234, {}},
        {"坏井", "field/坏井.json", Status::Failed, "data_process", 0, 0.05,
         "❌ 流水线执行失败: 'stratigraphy'"},
        {"crash", "crash.json", Status::Crashed, "plot", SIGSEGV, 2.0, {}},
        {"slow", "a,b/slow.json", Status::TimedOut, "location", 0, 120.004, {}},
        {"early", "early.json", Status::Failed, "", 0, 0.001, {}},
        {"partial", "partial.json", Status::Partial, "data_process", 0, 0.5, "❌ 第一步失败: 'max'"},
        // Names a spreadsheet would take for formulas.
        {"=1+1", "-x.json", Status::Failed, "", 0, 0.001, "@SUM(A1)"},
    };
}

TEST(Summary, TheCsvFileHasTheProjectsFormAndOneRowPerWell) {
    test_support::TempDir dir;
    batch::save_summary(dir.file("batch_summary.csv"), results());
    const std::string text = test_support::read_file(dir.file("batch_summary.csv"));
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(
        test_support::csv_lines(dir.file("batch_summary.csv")),
        (std::vector<std::string>{
            "井,状态,失败步骤,耗时_秒,文档,首个错误", "deviated_well,成功,—,1.23,field/deviated_well.json,—",
            "坏井,失败,data_process,0.05,field/坏井.json,❌ 流水线执行失败: 'stratigraphy'",
            "crash,崩溃 (SIGSEGV),plot,2.00,crash.json,—", "slow,超时,location,120.00,\"a,b/slow.json\",—",
            "early,失败,—,0.00,early.json,—",
            "partial,部分成功,data_process,0.50,partial.json,❌ 第一步失败: 'max'",
            "'=1+1,失败,—,0.00,'-x.json,'@SUM(A1)"}));
}

TEST(Summary, TheConsoleTableLinesUpColumnsAsTheTerminalShowsThem) {
    std::ostringstream out;
    batch::print_table(out, results());
    const auto lines = test_support::lines_of(out.str());
    ASSERT_EQ(lines.size(), 8u);
    // Every row's status column starts at the same terminal column.
    const std::vector<std::string> statuses{"状态", "成功", "失败",     "崩溃",
                                            "超时", "失败", "部分成功", "失败"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t at = lines[i].find(statuses[i]);
        ASSERT_NE(at, std::string::npos) << lines[i];
        EXPECT_EQ(batch::display_width(lines[i].substr(0, at)), batch::display_width("deviated_well  "))
            << lines[i];
    }
}

TEST(Summary, DisplayWidthCountsWideCharactersTwice) {
    EXPECT_EQ(batch::display_width("abc"), 3u);
    EXPECT_EQ(batch::display_width("井名"), 4u);
    EXPECT_EQ(batch::display_width("—"), 1u);
    EXPECT_EQ(batch::display_width("，a"), 3u);
}

}  // namespace
