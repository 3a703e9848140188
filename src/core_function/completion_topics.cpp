// SPDX-License-Identifier: Apache-2.0
// Whether a document has the optional completion topics. A key present with null counts as
// absent, as for the other optional keys.
#include <algorithm>

#include "core_function/core_function.hpp"
#include "core_function/extract_common.hpp"

namespace core_function {

namespace json = platform::json;

namespace {

const Json* structure_of(const Json& document) {
    const Json* structure = json::find(document, "wellboreStructure");
    return structure && structure->is_object() ? structure : nullptr;
}

}  // namespace

bool has_cement_topic(const Json& document) {
    const Json* structure = structure_of(document);
    const Json* casings = structure ? json::find(*structure, "casingSections") : nullptr;
    if (casings == nullptr || !casings->is_array()) return false;
    return std::any_of(casings->begin(), casings->end(), [](const Json& casing) {
        return core_function::extract::has_value(casing, "cementTop_m");
    });
}

bool has_completion_topic(const Json& document) {
    const Json* structure = structure_of(document);
    if (structure == nullptr) return false;
    for (const char* key : {"perforations", "tubing", "packers"})
        if (core_function::extract::has_value(*structure, key)) return true;
    return false;
}

}  // namespace core_function
