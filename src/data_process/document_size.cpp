// SPDX-License-Identifier: Apache-2.0
// A document the stages can draw in bounded time: no list holds more entries than any well
// has, so that a mistaken export of millions of rows is refused at once instead of running
// for minutes.
#include <string>

#include "data_process/data_process.hpp"
#include "platform/errors.hpp"

namespace data_process {

namespace {

void check_lists(const Json& value, const std::string& path) {
    if (value.is_array()) {
        if (value.size() > kMostListEntries)
            throw platform::Failure((path.empty() ? std::string("文档") : path) + " 有 " +
                                    std::to_string(value.size()) + " 项，超过上限 " +
                                    std::to_string(kMostListEntries) + " 项");
        for (std::size_t i = 0; i < value.size(); ++i)
            check_lists(value[i], path + "[" + std::to_string(i) + "]");
    } else if (value.is_object()) {
        for (const auto& [key, entry] : value.items())
            check_lists(entry, path.empty() ? key : path + "." + key);
    }
}

}  // namespace

void check_document_size(const Json& document) { check_lists(document, ""); }

}  // namespace data_process
