// SPDX-License-Identifier: Apache-2.0
#include <cstdlib>

#include "core_function/core_function.hpp"

namespace core_function {

const std::string& detail_access_key() {
    static const std::string key = [] {
        // Set but empty counts as unset: an empty Key must never unlock the detailed report.
        const char* value = std::getenv("DETAIL_ACCESS_KEY");
        return std::string(value && *value ? value : "qe57918326");
    }();
    return key;
}

bool key_matches(const Json* key) {
    return key != nullptr && key->is_string() && key->get_ref<const std::string&>() == detail_access_key();
}

std::string shown_key(const std::string& key_text) {
    auto lower = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    const std::string& setting = detail_access_key();
    if (!setting.empty() && lower(key_text).find(lower(setting)) != std::string::npos) return "******";
    return key_text;
}

}  // namespace core_function
