// SPDX-License-Identifier: Apache-2.0
#include <iostream>

#include "core_function/core_function.hpp"
#include "platform/errors.hpp"

namespace core_function {

using platform::Failure;
using platform::json::text_form;

namespace {

std::string strip_lower(const std::string& text) {
    const char* blanks = " \t\n\r\f\v";
    std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return "";
    std::size_t end = text.find_last_not_of(blanks);
    std::string out = text.substr(begin, end - begin + 1);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool kickoff_is_empty(const Json* value) {
    if (value == nullptr || value->is_null()) return true;
    if (!value->is_string()) return false;
    std::string text = value->get_ref<const std::string&>();
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text.empty() || text == "null";
}

}  // namespace

double structure_area_width_cm(bool horizontal_layout, const std::string& well_type) {
    if (horizontal_layout) return 12.0;
    return well_type == "deviated well" ? 9.0 : 6.0;
}

std::string normalized_well_type(const Json& document) {
    const Json* type = platform::json::find(document, "wellType");
    if (type == nullptr) return "";
    if (!type->is_string()) throw platform::json::wrong_kind("wellType", "文本", *type);
    return strip_lower(type->get_ref<const std::string&>());
}

bool check_deviation_fields(Json& document, const std::string& type, const Json& total_depth_m,
                            bool real_kickoff_when_present) {
    Json local = Json::object();
    Json* deviation = &local;
    if (document.is_object() && document.contains("deviationData")) {
        deviation = &document["deviationData"];
        if (!deviation->is_object()) throw platform::json::wrong_kind("deviationData", "字典", *deviation);
    }

    if (kickoff_is_empty(platform::json::find(*deviation, "kickoffPoint_m"))) {
        const Json* real = platform::json::find(*deviation, "REAL_kickoffPoint_m");
        Json standby;
        if (real != nullptr && (real_kickoff_when_present || !real->is_null())) {
            standby = *real;
            std::cout << "✓ kickoffPoint_m为空，使用REAL_kickoffPoint_m: " << text_form(standby) << "m\n";
        } else {
            if (!total_depth_m.is_number() && !total_depth_m.is_boolean())
                throw platform::json::wrong_kind("totalDepth_m", "数值", total_depth_m);
            double depth = total_depth_m.is_boolean() ? (total_depth_m.get<bool>() ? 1.0 : 0.0)
                                                      : total_depth_m.get<double>();
            if (depth > 0) {
                standby = total_depth_m;
                std::cout << "✓ kickoffPoint_m为空，使用totalDepth_m: " << text_form(standby) << "m\n";
            } else {
                standby = 0;
                std::cout << "✓ kickoffPoint_m为空，使用默认值0\n";
            }
        }
        (*deviation)["kickoffPoint_m"] = standby;
    }

    // Without targetPointB_m the tangent runs on from A to the bottom of the well.
    static const char* const required[] = {"kickoffPoint_m", "deviationAngle_deg", "targetPointA_m"};
    std::string missing;
    const Json* vertical_a = platform::json::find(*deviation, "targetPointA_verticalDepth_m");
    for (const char* key : required) {
        if (deviation->contains(key)) continue;
        // A may be given by its vertical depth alone; its measured depth then comes from the path.
        if (std::string_view(key) == "targetPointA_m" && vertical_a != nullptr && !vertical_a->is_null())
            continue;
        if (!missing.empty()) missing += ", ";
        missing += std::string("'") + key + "'";
    }
    if (!missing.empty()) {
        std::cout << "❌ " << type << " 缺少必要的deviationData字段: [" << missing << "]\n";
        return false;
    }
    return true;
}

}  // namespace core_function
