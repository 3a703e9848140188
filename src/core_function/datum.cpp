// SPDX-License-Identifier: Apache-2.0
// The depth datum of a document and the strings it leaves in the water.
#include "core_function/datum.hpp"

#include <cmath>

#include "platform/errors.hpp"
#include "platform/numfmt.hpp"

namespace core_function {

namespace json = platform::json;
using platform::Failure;

namespace {

std::string metres(double value) { return platform::numfmt::shortest(value) + "m"; }

const char* type_name(const std::string& type) {
    if (type == "RKB") return "转盘补心";
    if (type == "RT") return "转盘面";
    if (type == "DF") return "钻台面";
    return "地面";
}

}  // namespace

std::string Datum::description() const {
    std::string text = "深度基准: " + type + " " + type_name(type);
    if (!offshore()) return text + "，高程 " + metres(elevation_m);
    return text + "，高于海平面 " + metres(elevation_m) + "；水深 " + metres(*water_depth_m) + "，泥线 " +
           metres(mudline_m()) + "；井口位于" + (mudline_wellhead ? "泥线" : "水面以上");
}

std::optional<Datum> read_datum(const json::Json& document) {
    const json::Json* datum = json::find(document, "datum");
    if (datum == nullptr || datum->is_null()) return std::nullopt;
    if (!datum->is_object()) throw json::wrong_kind("datum", "字典", *datum);
    Datum result;
    const json::Json* type = json::find(*datum, "type");
    if (type == nullptr || !type->is_string()) throw Failure("datum.type 应为 RKB、RT、DF 或 GL");
    result.type = type->get<std::string>();
    if (result.type != "RKB" && result.type != "RT" && result.type != "DF" && result.type != "GL")
        throw Failure("datum.type 应为 RKB、RT、DF 或 GL，而不是 '" + result.type + "'");
    auto number = [&](const char* key) -> std::optional<double> {
        const json::Json* value = json::find(*datum, key);
        if (value == nullptr || value->is_null()) return std::nullopt;
        if (!value->is_number() || !std::isfinite(value->get<double>()))
            throw json::wrong_kind(std::string("datum.") + key, "数值", *value);
        return value->get<double>();
    };
    result.elevation_m = number("elevation_m").value_or(0);
    result.water_depth_m = number("waterDepth_m");
    if (result.water_depth_m && *result.water_depth_m < 0)
        throw Failure("datum.waterDepth_m 不能为负: " + metres(*result.water_depth_m));
    if (result.water_depth_m && *result.water_depth_m > 0 && result.elevation_m < 0)
        throw Failure("datum.elevation_m 不能低于海平面: " + metres(result.elevation_m));
    const json::Json* wellhead = json::find(*datum, "wellhead");
    if (wellhead != nullptr && !wellhead->is_null()) {
        const std::string place =
            wellhead->is_string() ? wellhead->get<std::string>() : json::text_form(*wellhead);
        if (place != "surface" && place != "mudline")
            throw Failure("datum.wellhead 应为 surface 或 mudline，而不是 '" + place + "'");
        result.mudline_wellhead = place == "mudline";
    }
    return result;
}

std::vector<std::string> datum_problems(const json::Json& document) {
    std::vector<std::string> problems;
    std::optional<Datum> datum;
    try {
        datum = read_datum(document);
    } catch (const std::exception& error) {
        problems.push_back(error.what());
        return problems;
    }
    if (!datum || !datum->offshore()) return problems;
    const json::Json* structure = json::find(document, "wellboreStructure");
    const json::Json* casings = structure != nullptr ? json::find(*structure, "casingSections") : nullptr;
    if (casings == nullptr || !casings->is_array()) return problems;
    for (std::size_t i = 0; i < casings->size(); ++i) {
        const json::Json* top = json::find((*casings)[i], "topDepth_m");
        if (top == nullptr || !top->is_number()) continue;
        const double depth = top->get<double>();
        const std::string name = "wellboreStructure.casingSections[" + std::to_string(i) +
                                 "].topDepth_m = " + json::text_form(*top);
        if (datum->mudline_wellhead && depth < datum->mudline_m())
            problems.push_back("套管顶部高于泥线井口: " + name + " < 泥线 " + metres(datum->mudline_m()));
        else if (!datum->mudline_wellhead && depth > datum->sea_level_m() && depth < datum->mudline_m())
            problems.push_back("套管顶部在水中，低于水面井口: " + name + "，海水段 " +
                               metres(datum->sea_level_m()) + "–" + metres(datum->mudline_m()));
    }
    return problems;
}

}  // namespace core_function
