// SPDX-License-Identifier: Apache-2.0
// Tapered casing strings.
#include "core_function/tapered.hpp"

#include <algorithm>
#include <cmath>

#include "platform/numfmt.hpp"

namespace core_function::tapered {

namespace json = platform::json;
using json::Json;

namespace {

constexpr double kTouching = 1e-6;

std::optional<double> number_at(const Json& object, const char* key) {
    const Json* value = json::find(object, key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

const Json* casing_list(const Json& document) {
    const Json* structure = json::find(document, "wellboreStructure");
    const Json* casings = structure != nullptr ? json::find(*structure, "casingSections") : nullptr;
    return casings != nullptr && casings->is_array() ? casings : nullptr;
}

// The segments, or the first reason they cannot be read.
std::vector<Segment> read(const Json& casing, const std::string& where, std::string* problem) {
    std::vector<Segment> result;
    const Json* list = casing.is_object() ? json::find(casing, "segments") : nullptr;
    if (list == nullptr || list->is_null()) return result;
    auto fail = [&](const std::string& text) {
        if (problem != nullptr) *problem = text;
        return std::vector<Segment>{};
    };
    if (!list->is_array()) return fail(json::wrong_kind(where + ".segments", "列表", *list).what());
    for (std::size_t s = 0; s < list->size(); ++s) {
        const Json& entry = (*list)[s];
        const std::string at = where + ".segments[" + std::to_string(s) + "]";
        const auto top = number_at(entry, "topDepth_m");
        const auto bottom = number_at(entry, "bottomDepth_m");
        const auto od = number_at(entry, "od_mm");
        if (!top || !bottom || !od) return fail(at + " 需要数值 topDepth_m、bottomDepth_m 和 od_mm");
        if (!(*od > 0)) return fail(at + ".od_mm 必须大于0");
        if (!(*bottom > *top)) return fail(at + " 的底部深度应大于顶部深度");
        Segment segment{*top, *bottom, *od, "", json::text_form(*json::find(entry, "od_mm"))};
        if (const Json* note = json::find(entry, "note_in"); note != nullptr && !note->is_null())
            segment.note = note->is_string() ? note->get<std::string>() : json::text_form(*note);
        result.push_back(std::move(segment));
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Segment& a, const Segment& b) { return a.top_depth_m < b.top_depth_m; });
    return result;
}

std::string metres(double value) { return platform::numfmt::shortest(value) + "m"; }

}  // namespace

std::vector<Segment> segments(const Json& casing) {
    std::string problem;
    return read(casing, "casing", &problem);
}

std::vector<Segment> segments_of_string(const Json& document, double top_m, double bottom_m) {
    const Json* casings = casing_list(document);
    if (casings == nullptr) return {};
    for (const Json& casing : *casings) {
        if (number_at(casing, "topDepth_m") != top_m || number_at(casing, "bottomDepth_m") != bottom_m)
            continue;
        std::vector<Segment> found = segments(casing);
        if (!found.empty()) return found;
    }
    return {};
}

std::string joined_note(const std::vector<Segment>& segments) {
    std::string text;
    for (const Segment& segment : segments) {
        if (!text.empty()) text += " × ";
        std::string note =
            segment.note.empty() ? "Φ" + platform::numfmt::shortest(segment.od_mm) + "mm" : segment.note;
        for (std::size_t at = note.find('"'); at != std::string::npos; at = note.find('"', at))
            note.replace(at, 1, "″");
        text += note;
    }
    return text;
}

std::vector<std::string> problems(const Json& document) {
    std::vector<std::string> found;
    const Json* casings = casing_list(document);
    if (casings == nullptr) return found;
    for (std::size_t i = 0; i < casings->size(); ++i) {
        const Json& casing = (*casings)[i];
        const std::string where = "wellboreStructure.casingSections[" + std::to_string(i) + "]";
        std::string problem;
        const std::vector<Segment> list = read(casing, where, &problem);
        if (!problem.empty()) {
            found.push_back("套管分段有误: " + problem);
            continue;
        }
        if (list.empty()) continue;
        const auto top = number_at(casing, "topDepth_m");
        const auto bottom = number_at(casing, "bottomDepth_m");
        if (top && std::fabs(list.front().top_depth_m - *top) > kTouching)
            found.push_back("套管分段未从套管顶部开始: " + where + ".segments 始于 " +
                            metres(list.front().top_depth_m) + "，套管顶部 " + metres(*top));
        for (std::size_t s = 1; s < list.size(); ++s) {
            const double gap = list[s].top_depth_m - list[s - 1].bottom_depth_m;
            if (std::fabs(gap) > kTouching)
                found.push_back(std::string("套管分段") + (gap > 0 ? "之间有空缺" : "相互重叠") + ": " +
                                where + " 的一段止于 " + metres(list[s - 1].bottom_depth_m) +
                                "，下一段始于 " + metres(list[s].top_depth_m));
        }
        if (bottom && std::fabs(list.back().bottom_depth_m - *bottom) > kTouching)
            found.push_back("套管分段未到达套管鞋: " + where + ".segments 止于 " +
                            metres(list.back().bottom_depth_m) + "，套管鞋 " + metres(*bottom));
    }
    return found;
}

}  // namespace core_function::tapered
