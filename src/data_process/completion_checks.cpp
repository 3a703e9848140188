// SPDX-License-Identifier: Apache-2.0
// Checks of the completion keys: the cement tops of the casing strings, the perforations,
// the tubing and the packers. Each problem is one Chinese message; the extractors fail with
// them, and a document check can list them without running the stage.
#include <algorithm>
#include <optional>
#include <utility>

#include "core_function/extract_common.hpp"
#include "data_process/data_process.hpp"

namespace data_process {

namespace {

namespace json = platform::json;

const Json* structure_of(const Json& document) {
    const Json* structure = json::find(document, "wellboreStructure");
    return structure && structure->is_object() ? structure : nullptr;
}

std::string item(const std::string& list_key, std::size_t position) {
    return list_key + " 第" + std::to_string(position) + "项";
}

// A number of an entry; records the problem and gives nothing when it is absent or not a
// number. `optional` keys may be absent or null.
std::optional<double> number_of(const Json& entry, const std::string& key, const std::string& what,
                                std::vector<std::string>& problems, bool optional = false) {
    const Json* value = json::find(entry, key);
    if (value == nullptr || value->is_null()) {
        if (!optional) problems.push_back(what + "缺少 '" + key + "'");
        return std::nullopt;
    }
    if (!value->is_number()) {
        problems.push_back(json::wrong_kind(what + "的 " + key, "数值", *value).what());
        return std::nullopt;
    }
    return value->get<double>();
}

void check_note(const Json& entry, const std::string& key, const std::string& what,
                std::vector<std::string>& problems) {
    const Json* value = json::find(entry, key);
    if (value && !value->is_null() && !value->is_string())
        problems.push_back(json::wrong_kind(what + "的 " + key, "文本", *value).what());
}

// False, with the problem recorded, when the depth is negative.
bool check_depth(const Json& entry, const std::string& key, const std::string& what,
                 std::vector<std::string>& problems) {
    if (entry[key].get<double>() >= 0) return true;
    problems.push_back(what + "的 " + key + " 不能为负数: " + json::text_form(entry[key]));
    return false;
}

std::string metres(const Json& entry, const std::string& key) { return json::text_form(entry[key]) + "m"; }

// The cased intervals, from every casing string with numeric top and bottom, merged.
std::vector<std::pair<double, double>> cased_intervals(const Json& structure) {
    std::vector<std::pair<double, double>> intervals;
    const Json* casings = json::find(structure, "casingSections");
    if (casings == nullptr || !casings->is_array()) return intervals;
    for (const Json& casing : *casings) {
        const Json* top = json::find(casing, "topDepth_m");
        const Json* bottom = json::find(casing, "bottomDepth_m");
        if (top && bottom && top->is_number() && bottom->is_number())
            intervals.emplace_back(top->get<double>(), bottom->get<double>());
    }
    std::sort(intervals.begin(), intervals.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& interval : intervals) {
        if (!merged.empty() && interval.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, interval.second);
        else
            merged.push_back(interval);
    }
    return merged;
}

bool is_cased(const std::vector<std::pair<double, double>>& cased, double top, double bottom) {
    return std::any_of(cased.begin(), cased.end(), [&](const auto& interval) {
        return interval.first <= top && bottom <= interval.second;
    });
}

}  // namespace

std::vector<std::string> cement_problems(const Json& document) {
    std::vector<std::string> problems;
    const Json* structure = structure_of(document);
    const Json* casings = structure ? json::find(*structure, "casingSections") : nullptr;
    if (casings == nullptr || !casings->is_array()) return problems;
    std::size_t position = 0;
    for (const Json& casing : *casings) {
        ++position;
        if (!core_function::extract::has_value(casing, "cementTop_m")) continue;
        const std::string what = item("casingSections", position);
        const auto top = number_of(casing, "cementTop_m", what, problems);
        const auto shoe = number_of(casing, "bottomDepth_m", what, problems);
        if (!top || !check_depth(casing, "cementTop_m", what, problems)) continue;
        if (shoe && *top > *shoe)
            problems.push_back(what + "的水泥返高 " + metres(casing, "cementTop_m") + " 低于套管鞋 " +
                               metres(casing, "bottomDepth_m"));
    }
    return problems;
}

std::vector<std::string> completion_problems(const Json& document) {
    std::vector<std::string> problems;
    const Json* structure = structure_of(document);
    if (structure == nullptr) return problems;
    const auto cased = cased_intervals(*structure);

    if (const Json* perforations = json::find(*structure, "perforations");
        perforations && !perforations->is_null()) {
        if (!perforations->is_array()) {
            problems.push_back(json::wrong_kind("perforations", "列表", *perforations).what());
        } else {
            std::size_t position = 0;
            for (const Json& perforation : *perforations) {
                const std::string what = item("perforations", ++position);
                if (!perforation.is_object()) {
                    problems.push_back(json::wrong_kind(what, "字典", perforation).what());
                    continue;
                }
                const auto top = number_of(perforation, "topDepth_m", what, problems);
                const auto bottom = number_of(perforation, "bottomDepth_m", what, problems);
                check_note(perforation, "note", what, problems);
                if (!top || !bottom) continue;
                const bool top_ok = check_depth(perforation, "topDepth_m", what, problems);
                if (!check_depth(perforation, "bottomDepth_m", what, problems) || !top_ok) continue;
                if (*top > *bottom)
                    problems.push_back(what + "的顶部深度 " + metres(perforation, "topDepth_m") +
                                       " 大于底部深度 " + metres(perforation, "bottomDepth_m"));
                else if (!is_cased(cased, *top, *bottom))
                    problems.push_back(what + " (" + json::text_form(perforation["topDepth_m"]) + "-" +
                                       metres(perforation, "bottomDepth_m") + ") 不在任何套管段内");
            }
        }
    }

    std::optional<double> tubing_bottom;
    bool tubing_present = false;
    if (const Json* tubing = json::find(*structure, "tubing"); tubing && !tubing->is_null()) {
        tubing_present = true;
        if (!tubing->is_object()) {
            problems.push_back(json::wrong_kind("tubing", "字典", *tubing).what());
        } else {
            const std::string what = "tubing ";
            const auto od = number_of(*tubing, "od_mm", what, problems);
            tubing_bottom = number_of(*tubing, "bottomDepth_m", what, problems);
            check_note(*tubing, "note_in", what, problems);
            if (od && !(*od > 0))
                problems.push_back("tubing 的 od_mm 必须大于0: " + json::text_form((*tubing)["od_mm"]));
            if (tubing_bottom && check_depth(*tubing, "bottomDepth_m", what, problems)) {
                const Json* total = json::find(document, "totalDepth_m");
                if (total && total->is_number() && total->get<double>() > 0 &&
                    *tubing_bottom > total->get<double>())
                    problems.push_back("tubing 的底部深度 " + metres(*tubing, "bottomDepth_m") +
                                       " 超过总井深 " + json::text_form(*total) + "m");
            }
        }
    }

    if (const Json* packers = json::find(*structure, "packers"); packers && !packers->is_null()) {
        if (!packers->is_array()) {
            problems.push_back(json::wrong_kind("packers", "列表", *packers).what());
        } else {
            std::size_t position = 0;
            for (const Json& packer : *packers) {
                const std::string what = item("packers", ++position);
                if (!packer.is_object()) {
                    problems.push_back(json::wrong_kind(what, "字典", packer).what());
                    continue;
                }
                const auto depth = number_of(packer, "depth_m", what, problems);
                check_note(packer, "note", what, problems);
                if (!depth || !check_depth(packer, "depth_m", what, problems)) continue;
                if (!tubing_present)
                    problems.push_back(what + "没有可坐封的油管 (缺少 tubing)");
                else if (tubing_bottom && *depth > *tubing_bottom)
                    problems.push_back(what + "的深度 " + metres(packer, "depth_m") + " 低于油管底部 " +
                                       metres((*structure)["tubing"], "bottomDepth_m"));
            }
        }
    }
    return problems;
}

}  // namespace data_process
