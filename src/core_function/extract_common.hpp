// SPDX-License-Identifier: Apache-2.0
#pragma once
// Pieces shared by the topic extractors of the data stage: the phase frame, the document
// loader, the stable sort of document entries and the raw-table reader.
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/csv.hpp"
#include "platform/errors.hpp"
#include "platform/json.hpp"

namespace core_function::extract {

using platform::json::Json;

// Runs one phase body between its closing lines: "✓ 第N步完成！" and an empty line on success,
// "❌ 第N步失败: {error}" before the failure is passed on.
template <class Body>
void run_phase(const char* step_word, Body&& body) {
    try {
        body();
        std::cout << "✓ " << step_word << "完成！\n\n";
    } catch (const std::exception& e) {
        std::cout << "❌ " << step_word << "失败: " << platform::message_of(e) << "\n";
        throw;
    }
}

// Reads the document file of a phase-1 extractor and prints the success line.
// Throws "文件 {path} 不存在" / "JSON文件格式错误: {detail}".
Json load_document(const std::string& path);
// The same without a copy.
std::shared_ptr<const Json> load_shared_document(const std::string& path);

// The entries of `array` in ascending order of `key`, equal keys in document order.
// Every entry needs the key (KeyFailure(key) otherwise); the key values must be mutually
// comparable: all numbers or all texts once there are two or more entries.
std::vector<const Json*> sorted_by_key(const Json& array, const std::string& key);

// A document key that is present and not null.
bool has_value(const Json& entry, const std::string& key);

// Reads a raw table with the plain reader. Throws "原始数据文件 {path} 不存在" for a missing
// file and "读取原始CSV文件失败: {detail}" for any other failure of `convert`, which is
// called with the records and should use cell_real for the numbers.
template <class Convert>
void read_raw_table(const std::string& path, Convert&& convert);

// A cell as a real; throws Failure naming the column and the value.
double cell_real(const platform::csv::Records& records, std::size_t row, const std::string& column);

// A real in shortest form, and rounded to `decimals` places first.
std::string real_text(double value);
std::string rounded_text(double value, int decimals);

// Runs `write` and wraps any failure as "{prefix}: {detail}".
template <class Write>
void wrap_failure(const char* prefix, Write&& write);

// ---------------------------------------------------------------------------------------
platform::csv::Records read_records_or_fail(const std::string& path);
[[noreturn]] void rethrow_wrapped(const char* prefix, const std::exception& e);

template <class Convert>
void read_raw_table(const std::string& path, Convert&& convert) {
    platform::csv::Records records = read_records_or_fail(path);
    try {
        convert(records);
    } catch (const std::exception& e) {
        rethrow_wrapped("读取原始CSV文件失败", e);
    }
}

template <class Write>
void wrap_failure(const char* prefix, Write&& write) {
    try {
        write();
    } catch (const std::exception& e) {
        rethrow_wrapped(prefix, e);
    }
}

}  // namespace core_function::extract
