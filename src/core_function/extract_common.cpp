// SPDX-License-Identifier: Apache-2.0
#include "core_function/extract_common.hpp"

#include <algorithm>

#include "platform/errors.hpp"
#include "platform/numfmt.hpp"

namespace core_function::extract {

using platform::Failure;

std::shared_ptr<const Json> load_shared_document(const std::string& path) {
    std::shared_ptr<const Json> data;
    try {
        data = platform::json::load_shared(path);
    } catch (const platform::json::FileMissing&) {
        throw Failure("文件 " + path + " 不存在");
    } catch (const platform::json::ParseError& e) {
        throw Failure(std::string("JSON文件格式错误: ") + platform::message_of(e));
    }
    std::cout << "✓ JSON数据加载成功\n";
    return data;
}

Json load_document(const std::string& path) { return *load_shared_document(path); }

namespace {

enum class KeyClass { Number, Text, Other };

KeyClass classify(const Json& value) {
    if (value.is_number() || value.is_boolean()) return KeyClass::Number;
    if (value.is_string()) return KeyClass::Text;
    return KeyClass::Other;
}

// Integers and reals compare exactly in long double (64-bit mantissa holds both).
long double numeric(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0L : 0.0L;
    if (value.is_number_unsigned()) return static_cast<long double>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<long double>(value.get<std::int64_t>());
    return static_cast<long double>(value.get<double>());
}

}  // namespace

std::vector<const Json*> sorted_by_key(const Json& array, const std::string& key) {
    std::vector<const Json*> entries;
    std::vector<const Json*> keys;
    std::size_t position = 0;
    for (const Json& entry : array) {
        ++position;
        if (!entry.is_object())
            throw Failure("第" + std::to_string(position) + "项不是字典（" +
                          platform::json::kind_name(entry) + "），无法读取 '" + key + "'");
        const Json* value = platform::json::find(entry, key);
        if (value == nullptr) throw platform::KeyFailure(key);
        entries.push_back(&entry);
        keys.push_back(value);
    }
    if (entries.size() < 2) return entries;

    KeyClass first = classify(*keys.front());
    bool comparable = first != KeyClass::Other;
    for (const Json* value : keys) comparable = comparable && classify(*value) == first;
    if (!comparable) {
        std::vector<std::string> kinds;
        for (const Json* value : keys) {
            std::string kind = platform::json::kind_name(*value);
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
        }
        std::string listed;
        for (const std::string& kind : kinds) listed += (listed.empty() ? "" : "、") + kind;
        throw Failure("排序失败: '" + key + "' 的值无法相互比较（" + listed + "）");
    }

    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (first == KeyClass::Number) {
        std::vector<long double> values;
        values.reserve(keys.size());
        for (const Json* value : keys) values.push_back(numeric(*value));
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return keys[a]->get_ref<const std::string&>() < keys[b]->get_ref<const std::string&>();
        });
    }
    std::vector<const Json*> sorted;
    sorted.reserve(order.size());
    for (std::size_t i : order) sorted.push_back(entries[i]);
    return sorted;
}

bool has_value(const Json& entry, const std::string& key) {
    const Json* value = platform::json::find(entry, key);
    return value != nullptr && !value->is_null();
}

platform::csv::Records read_records_or_fail(const std::string& path) {
    try {
        return platform::csv::read_records(path);
    } catch (const platform::csv::FileMissing&) {
        throw Failure("原始数据文件 " + path + " 不存在");
    } catch (const std::exception& e) {
        rethrow_wrapped("读取原始CSV文件失败", e);
    }
}

void rethrow_wrapped(const char* prefix, const std::exception& e) {
    throw Failure(std::string(prefix) + ": " + platform::message_of(e));
}

double cell_real(const platform::csv::Records& records, std::size_t row, const std::string& column) {
    const std::string& cell = records.get(row, column);
    double value = 0;
    if (!platform::numfmt::parse_real(cell, value))
        throw Failure("第" + std::to_string(row + 1) + "条记录的 '" + column + "' 值 '" + cell +
                      "' 不是数字");
    return value;
}

std::string real_text(double value) { return platform::numfmt::shortest(value); }

std::string rounded_text(double value, int decimals) {
    return platform::numfmt::shortest(platform::numfmt::round_half_even(value, decimals));
}

}  // namespace core_function::extract
