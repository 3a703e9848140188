#include <cstdlib>

#include "core_function/core_function.hpp"

namespace core_function {

const std::string& detail_access_key() {
    static const std::string key = [] {
        const char* value = std::getenv("DETAIL_ACCESS_KEY");
        return std::string(value ? value : "qe57918326");
    }();
    return key;
}

bool key_matches(const Json* key) {
    return key != nullptr && key->is_string() && key->get_ref<const std::string&>() == detail_access_key();
}

}  // namespace core_function
