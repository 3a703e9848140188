// SPDX-License-Identifier: Apache-2.0
#pragma once
// How each well ended, the summary table on the console and batch_summary.csv.
#include <ostream>
#include <string>
#include <vector>

namespace batch {

// Partial: every stage passed, but the run printed a failure line and ended with status 1.
enum class Status { Passed, Partial, Failed, Crashed, TimedOut };

struct WellResult {
    std::string folder;    // the well, as its output folder is named
    std::string document;  // as given or found
    Status status = Status::Failed;
    std::string stage;  // the stage that failed or was running; empty when none had started
    int signal = 0;     // for a crash
    double seconds = 0;
    std::string first_error;  // the first failure line ("❌ ...") the well's run printed, if any
};

// A cell of the summary table as a spreadsheet must show it: one beginning with = + - or @ gets
// a leading quote.
std::string spreadsheet_text(const std::string& cell);

// "成功", "部分成功", "失败", "崩溃 (SIGSEGV)", "超时".
std::string status_text(const WellResult& result);
// The failed stage, or "—".
std::string stage_text(const WellResult& result);
std::string seconds_text(double seconds);  // two decimals

// The table's column names, the same on the console and in the CSV file.
const std::vector<std::string>& summary_columns();
std::vector<std::string> summary_row(const WellResult& result);

// Columns padded to the widths the terminal shows (a Chinese character takes two).
void print_table(std::ostream& out, const std::vector<WellResult>& results);
// Replaces `path` atomically with the table in the project's CSV form.
void save_summary(const std::string& path, const std::vector<WellResult>& results);

// Columns a text takes on a terminal.
std::size_t display_width(const std::string& text);

}  // namespace batch
