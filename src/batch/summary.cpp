// SPDX-License-Identifier: Apache-2.0
#include "batch/summary.hpp"

#include <string.h>

#include <algorithm>

#include "platform/csv.hpp"
#include "platform/numfmt.hpp"

namespace batch {

std::string status_text(const WellResult& result) {
    switch (result.status) {
        case Status::Passed:
            return "成功";
        case Status::Partial:
            return "部分成功";
        case Status::Failed:
            return "失败";
        case Status::TimedOut:
            return "超时";
        case Status::Crashed: {
            const char* name = sigabbrev_np(result.signal);
            return "崩溃 (" + (name ? "SIG" + std::string(name) : "信号 " + std::to_string(result.signal)) +
                   ")";
        }
    }
    return "失败";
}

std::string stage_text(const WellResult& result) { return result.stage.empty() ? "—" : result.stage; }

std::string seconds_text(double seconds) { return platform::numfmt::fixed(seconds, 2); }

const std::vector<std::string>& summary_columns() {
    static const std::vector<std::string> columns{"井", "状态", "失败步骤", "耗时_秒", "文档", "首个错误"};
    return columns;
}

std::vector<std::string> summary_row(const WellResult& result) {
    return {result.folder,      status_text(result),
            stage_text(result), seconds_text(result.seconds),
            result.document,    result.first_error.empty() ? "—" : result.first_error};
}

// A spreadsheet takes a cell beginning with one of these for a formula: a quote keeps it text.
std::string spreadsheet_text(const std::string& cell) {
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@'))
        return "'" + cell;
    return cell;
}

std::size_t display_width(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = lead < 0x80 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // East Asian wide ranges: Hangul Jamo, CJK and its punctuation, Hangul, compatibility
        // ideographs, full-width forms, and the supplementary ideographic planes.
        const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                          (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                          (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                          (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
        width += wide ? 2 : 1;
        i += length;
    }
    return width;
}

void print_table(std::ostream& out, const std::vector<WellResult>& results) {
    std::vector<std::vector<std::string>> rows{summary_columns()};
    for (const auto& result : results) rows.push_back(summary_row(result));
    std::vector<std::size_t> widths(summary_columns().size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], display_width(row[c]));
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) line += std::string(widths[c] - display_width(row[c]) + 2, ' ');
        }
        out << line << "\n";
    }
}

void save_summary(const std::string& path, const std::vector<WellResult>& results) {
    platform::csv::Writer writer;
    writer.row(summary_columns());
    for (const auto& result : results) {
        std::vector<std::string> row = summary_row(result);
        for (std::string& cell : row) cell = spreadsheet_text(cell);
        writer.row(row);
    }
    writer.save(path);
}

}  // namespace batch
