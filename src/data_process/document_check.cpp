// SPDX-License-Identifier: Apache-2.0
// The document check: values a document cannot be drawn with (refusals) and values that
// contradict each other (warnings). Every run's data stage starts with it and refuses the
// document on the first kind; --check gives the same verdict.
//
// A value of a kind no stage could read is refused here; where a stage reads a value it tells
// its own failure in its own words. A new check is one more function in kChecks.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core_function/core_function.hpp"
#include "data_process/data_process.hpp"
#include "platform/numfmt.hpp"

namespace data_process {

namespace {

namespace json = platform::json;

// Missing keys, nulls and values of another kind all come back as nullopt, so a number written as
// text, such as "1200", makes a comparison drop out instead of failing.
std::optional<double> number_at(const Json& object, const std::string& key) {
    const Json* value = json::find(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}
// Takes the result of a lookup as it is, null included, so a nested value can be read without
// testing its parent first.
std::optional<double> number_at(const Json* object, const std::string& key) {
    return object ? number_at(*object, key) : std::nullopt;
}

// The key must exist, because the lookup is dereferenced untested. Callers get here only after
// number_at returned a value for the same key.
std::string shown(const Json& object, const std::string& key) {
    return json::text_form(*json::find(object, key));
}

// The entries of an array of objects at `key` (missing or of another kind: none).
const Json* array_at(const Json& object, const std::string& key) {
    const Json* value = json::find(object, key);
    return value && value->is_array() ? value : nullptr;
}

// Null covers both a missing wellboreStructure and a key that holds no array; callers take either
// as nothing to compare.
const Json* sections(const Json& document, const std::string& key) {
    const Json* structure = json::find(document, "wellboreStructure");
    return structure ? array_at(*structure, key) : nullptr;
}

// The index counts from zero, so the third layer is named stratigraphy[2].
std::string indexed(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// The entries the stages draw (each key present and not null), by their position in the
// document, in the order the stages sort them (ascending `sort_key`, ties in document order).
// None when one of them holds something else than a number: the stage reading it says so.
std::optional<std::vector<std::size_t>> sorted_entries(const Json* list, const std::vector<std::string>& keys,
                                                       const std::string& sort_key) {
    std::vector<std::size_t> order;
    if (!list) return order;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& entry = (*list)[i];
        bool drawn = entry.is_object();
        for (const std::string& key : keys) {
            const Json* value = json::find(entry, key);
            if ((!value || value->is_null()) && key == sort_key && entry.is_object())
                return std::nullopt;  // the stage cannot sort the list and says so itself
            if (!value || value->is_null())
                drawn = drawn && key == "od_mm" && json::find(entry, "segments");  // a tapered string
            else if (!value->is_number())
                return std::nullopt;
        }
        if (drawn) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return *number_at((*list)[a], sort_key) < *number_at((*list)[b], sort_key);
    });
    return order;
}

std::string joined(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}

// A number where a number belongs: text, a truth value, a list or an object could be read by no
// stage. `nullable`: null leaves the entry out (sections, fluid intervals) instead of refusing it.
void number_kind(const Json& object, const std::string& key, const std::string& where, bool nullable,
                 Problems& problems) {
    const Json* value = json::find(object, key);
    if (!value || value->is_number() || (nullable && value->is_null())) return;
    problems.refuse(joined(where, key) + " 应为数值，实际为" + json::kind_name(*value) +
                    (value->is_null() ? "" : ": " + json::text_form(*value)));
}

void negative(const Json& object, const std::string& key, const std::string& where, Problems& problems) {
    const std::optional<double> value = number_at(object, key);
    if (value && *value < 0)
        problems.refuse("数值不能为负: " + joined(where, key) + " = " + shown(object, key));
}

// The entries of the list at `key`, when it is a list; entries that are no objects are left to
// the stage reading the list.
template <typename Visit>
void each_entry(const Json* list, const std::string& path, Visit visit) {
    if (!list || !list->is_array()) return;
    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].is_object()) visit((*list)[i], indexed(path, i));
}

void well_kinds(const Json& document, Problems& problems) {
    if (const Json* type = json::find(document, "wellType"); type && !type->is_string() && !type->is_null())
        problems.refuse(json::wrong_kind("wellType", "文本", *type).what());
    if (const Json* deviation = json::find(document, "deviationData");
        deviation && !deviation->is_object() && !deviation->is_null())
        problems.refuse(json::wrong_kind("deviationData", "字典", *deviation).what());
    number_kind(document, "totalDepth_m", "", true, problems);
    negative(document, "totalDepth_m", "", problems);
    // Only the title block shows the field: it is left empty there.
    if (const Json* field = json::find(document, "fieldName");
        field && !field->is_string() && !field->is_null())
        problems.push_back(json::wrong_kind("fieldName", "文本", *field).what());
}

// The trajectory parameters of a deviated or horizontal well: a number, or nothing (null, "" or
// "null" in any letter case); a straight well's are replaced by the data stage.
bool no_value_text(const Json& value) {
    if (!value.is_string()) return false;
    std::string text = value.get<std::string>();
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text.empty() || text == "null";
}

void trajectory_kinds(const Json& document, Problems& problems) {
    const Json* deviation = json::find(document, "deviationData");
    if (!deviation || !deviation->is_object()) return;
    const Json* type = json::find(document, "wellType");
    if (type && type->is_string() && core_function::normalized_well_type(document) == "straight well") return;
    for (const char* key : {"kickoffPoint_m", "REAL_kickoffPoint_m", "deviationAngle_deg", "targetPointA_m",
                            "targetPointA_verticalDepth_m", "targetPointB_m", "DistanceAB_m"}) {
        const Json* value = json::find(*deviation, key);
        if (value && !no_value_text(*value)) number_kind(*deviation, key, "deviationData", true, problems);
        negative(*deviation, key, "deviationData", problems);
    }
}

void strata_kinds(const Json& document, Problems& problems) {
    const Json* layers = json::find(document, "stratigraphy");
    if (layers && layers->is_array() && layers->empty())
        problems.refuse("stratigraphy 为空: 至少需要一个地层才能确定深度比例");
    each_entry(layers, "stratigraphy", [&](const Json& layer, const std::string& where) {
        for (const char* key : {"topDepth_m", "bottomDepth_m"}) {
            number_kind(layer, key, where, false, problems);
            negative(layer, key, where, problems);
        }
    });
}

void sections_kinds(const Json& document, Problems& problems) {
    for (const auto& list : {std::pair{"holeSections", "diameter_mm"}, std::pair{"casingSections", "od_mm"}})
        each_entry(sections(document, list.first), std::string("wellboreStructure.") + list.first,
                   [&](const Json& section, const std::string& where) {
                       for (const char* value : {"topDepth_m", "bottomDepth_m", list.second}) {
                           number_kind(section, value, where, true, problems);
                           negative(section, value, where, problems);
                       }
                   });
}

void fluid_kinds(const Json& document, Problems& problems) {
    each_entry(array_at(document, "drillingFluidAndPressure"), "drillingFluidAndPressure",
               [&](const Json& interval, const std::string& where) {
                   for (const char* key : {"topDepth_m", "bottomDepth_m", "porePressure_gcm3"}) {
                       number_kind(interval, key, where, true, problems);
                       negative(interval, key, where, problems);
                   }
                   const Json* window = json::find(interval, "pressureWindow_gcm3");
                   if (!window || !window->is_object()) return;
                   for (const char* key : {"min", "max"}) {
                       number_kind(*window, key, where + ".pressureWindow_gcm3", true, problems);
                       negative(*window, key, where + ".pressureWindow_gcm3", problems);
                   }
               });
}

// A layer or section whose top lies below its bottom would give a negative thickness, which
// shrinks the depth scale and stretches everything else.
void top_above_bottom(const Json& entry, const std::string& where, const std::string& label,
                      Problems& problems) {
    const std::optional<double> top = number_at(entry, "topDepth_m"),
                                bottom = number_at(entry, "bottomDepth_m");
    if (top && bottom && *top > *bottom)
        problems.refuse("顶深大于底深: " + where + label + ".topDepth_m = " + shown(entry, "topDepth_m") +
                        " > bottomDepth_m = " + shown(entry, "bottomDepth_m"));
}

void strata_order(const Json& document, Problems& problems) {
    each_entry(
        array_at(document, "stratigraphy"), "stratigraphy", [&](const Json& layer, const std::string& where) {
            const Json* name = json::find(layer, "name");
            const std::string label = name && !name->is_null() ? " (" + json::text_form(*name) + ")" : "";
            top_above_bottom(layer, where, label, problems);
        });
}

void sections_order(const Json& document, Problems& problems) {
    for (const char* key : {"holeSections", "casingSections"})
        each_entry(sections(document, key), std::string("wellboreStructure.") + key,
                   [&](const Json& section, const std::string& where) {
                       top_above_bottom(section, where, "", problems);
                   });
}

// A total depth of zero or less counts as not given, which turns off the checks that compare
// against it.
std::optional<double> total_depth(const Json& document) {
    const std::optional<double> depth = number_at(document, "totalDepth_m");
    return depth && *depth > 0 ? depth : std::nullopt;
}

void section_counts(const Json& document, Problems& problems) {
    const Json* holes = sections(document, "holeSections");
    const Json* casings = sections(document, "casingSections");
    // Fewer casings than holes is an open-hole section at the bottom: normal.
    if (!holes || !casings || casings->size() <= holes->size()) return;
    problems.push_back("套管数量与井眼数量不同: wellboreStructure.casingSections 有 " +
                       std::to_string(casings->size()) + " 个, wellboreStructure.holeSections 有 " +
                       std::to_string(holes->size()) + " 个");
}

// Casing i stands in hole i of the sorted lists, as the picture and the drawing pair them.
void casing_shoes(const Json& document, Problems& problems) {
    const Json* holes = sections(document, "holeSections");
    const Json* casings = sections(document, "casingSections");
    const auto hole_sorted =
        sorted_entries(holes, {"topDepth_m", "bottomDepth_m", "diameter_mm"}, "topDepth_m");
    // Casings sort by bottom, holes by top. With hole bottoms 500 and 2000 from the top down, and
    // casings listed with bottoms 1990 and 495, the casing order is 1, 0: 495 is held against 500
    // and 1990 against 2000, and nothing is reported.
    const auto casing_sorted =
        sorted_entries(casings, {"topDepth_m", "bottomDepth_m", "od_mm"}, "bottomDepth_m");
    if (!hole_sorted || !casing_sorted) return;
    const std::vector<std::size_t>& hole_order = *hole_sorted;
    const std::vector<std::size_t>& casing_order = *casing_sorted;
    // Stops at the shorter list, so surplus holes or casings have no partner and are not compared.
    for (std::size_t i = 0; i < std::min(hole_order.size(), casing_order.size()); ++i) {
        const Json& hole = (*holes)[hole_order[i]];
        const Json& casing = (*casings)[casing_order[i]];
        // A shoe exactly at the hole bottom passes. Both values exist because bottomDepth_m was
        // among the required keys of both lists.
        if (*number_at(casing, "bottomDepth_m") <= *number_at(hole, "bottomDepth_m")) continue;
        problems.push_back(
            "套管鞋深于所在井眼的底部: " + indexed("wellboreStructure.casingSections", casing_order[i]) +
            ".bottomDepth_m = " + shown(casing, "bottomDepth_m") + " > " +
            indexed("wellboreStructure.holeSections", hole_order[i]) +
            ".bottomDepth_m = " + shown(hole, "bottomDepth_m"));
    }
}

void density_windows(const Json& document, Problems& problems) {
    const Json* intervals = array_at(document, "drillingFluidAndPressure");
    if (!intervals) return;
    for (std::size_t i = 0; i < intervals->size(); ++i) {
        const Json& interval = (*intervals)[i];
        const std::string where = indexed("drillingFluidAndPressure", i);
        const Json* window = json::find(interval, "pressureWindow_gcm3");
        // Without a window both limits are nullopt. A present `high` therefore proves `window` is
        // not null, which the messages below depend on when they dereference it.
        const std::optional<double> low = number_at(window, "min"), high = number_at(window, "max");
        if (low && high && *low > *high)
            problems.push_back("密度窗口下限大于上限: " + where + ".pressureWindow_gcm3.min = " +
                               shown(*window, "min") + " > max = " + shown(*window, "max"));
        // Independent of the test above and of `min`, so one interval can give two lines: min 1.5,
        // max 1.2 and pore pressure 1.3 break both rules.
        const std::optional<double> pore = number_at(interval, "porePressure_gcm3");
        if (pore && high && *pore > *high)
            problems.push_back("孔隙压力高于密度窗口: " + where +
                               ".porePressure_gcm3 = " + shown(interval, "porePressure_gcm3") +
                               " > pressureWindow_gcm3.max = " + shown(*window, "max"));
    }
}

// A straight well's trajectory parameters are replaced by the data stage; they are not checked.
void trajectory(const Json& document, Problems& problems) {
    const Json* deviation = json::find(document, "deviationData");
    if (!deviation || !deviation->is_object()) return;
    const Json* type = json::find(document, "wellType");
    // The kind is tested before the type is normalized. A missing or non-text wellType does not
    // end the check, and the depths are still compared.
    if (type && type->is_string() && core_function::normalized_well_type(document) == "straight well") return;

    const std::string path = "deviationData.";
    const auto a = number_at(*deviation, "targetPointA_m");
    const auto a_vertical = number_at(*deviation, "targetPointA_verticalDepth_m");
    const auto b = number_at(*deviation, "targetPointB_m");
    // Depth measured along the hole can't be less than the vertical depth of the same point; equal
    // values mean a vertical path down to it and pass.
    if (a && a_vertical && *a_vertical > *a)
        problems.push_back("A点垂深大于A点斜深: " + path + "targetPointA_verticalDepth_m = " +
                           shown(*deviation, "targetPointA_verticalDepth_m") + " > " + path +
                           "targetPointA_m = " + shown(*deviation, "targetPointA_m"));
    if (a && b && *a > *b)
        problems.push_back("A点深于B点: " + path + "targetPointA_m = " + shown(*deviation, "targetPointA_m") +
                           " > " + path + "targetPointB_m = " + shown(*deviation, "targetPointB_m"));
    // The drawing falls back on the real kickoff depth when the kickoff point is empty.
    std::string kickoff_key = "kickoffPoint_m";
    std::optional<double> kickoff = number_at(*deviation, kickoff_key);
    if (!kickoff) {
        // The key changes together with the value, so the message names and prints the field
        // really compared. A kickoffPoint_m of 0 is a number and stays in use.
        kickoff_key = "REAL_kickoffPoint_m";
        kickoff = number_at(*deviation, kickoff_key);
    }
    if (a && kickoff && *kickoff > *a)
        problems.push_back("造斜点深于A点: " + path + kickoff_key + " = " + shown(*deviation, kickoff_key) +
                           " > " + path + "targetPointA_m = " + shown(*deviation, "targetPointA_m"));
}

void strata(const Json& document, Problems& problems) {
    const Json* layers = array_at(document, "stratigraphy");
    const auto sorted = sorted_entries(layers, {"topDepth_m", "bottomDepth_m"}, "topDepth_m");
    if (!sorted || sorted->empty()) return;
    const std::vector<std::size_t>& order = *sorted;
    for (std::size_t k = 1; k < order.size(); ++k) {
        const Json& upper = (*layers)[order[k - 1]];
        const Json& lower = (*layers)[order[k]];
        const double bottom = *number_at(upper, "bottomDepth_m"), top = *number_at(lower, "topDepth_m");
        if (bottom == top) continue;
        problems.push_back(std::string(bottom > top ? "地层重叠: " : "地层之间有间断: ") +
                           indexed("stratigraphy", order[k - 1]) + ".bottomDepth_m = " +
                           shown(upper, "bottomDepth_m") + (bottom > top ? " > " : " < ") +
                           indexed("stratigraphy", order[k]) + ".topDepth_m = " + shown(lower, "topDepth_m"));
    }
    // Strata are in vertical depth: a surveyed well reaches less deep than its measured depth.
    const std::optional<double> total = vertical_total_depth(document, total_depth(document));
    if (!total) return;
    std::size_t deepest = order.front();
    for (std::size_t index : order)
        if (*number_at((*layers)[index], "bottomDepth_m") > *number_at((*layers)[deepest], "bottomDepth_m"))
            deepest = index;
    if (*number_at((*layers)[deepest], "bottomDepth_m") < *total)
        problems.push_back(
            "地层未达到总深度: " + indexed("stratigraphy", deepest) +
            ".bottomDepth_m = " + shown((*layers)[deepest], "bottomDepth_m") +
            " < totalDepth_m = " + shown(document, "totalDepth_m") +
            (*total != *total_depth(document) ? " (垂深 " + platform::numfmt::fixed(*total, 2) + "m)" : ""));
}

// Walks the lists unsorted and judges each entry alone, so a bottom depth that is no number skips
// that entry and not the list, unlike in sorted_entries.
void sections_below_total_depth(const Json& document, Problems& problems) {
    const std::optional<double> total = total_depth(document);
    if (!total) return;
    for (const std::string key : {"holeSections", "casingSections"}) {
        const Json* list = sections(document, key);
        if (!list) continue;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::optional<double> bottom = number_at((*list)[i], "bottomDepth_m");
            if (bottom && *bottom > *total)
                problems.push_back("井段深于总深度: " + indexed("wellboreStructure." + key, i) +
                                   ".bottomDepth_m = " + shown((*list)[i], "bottomDepth_m") +
                                   " > totalDepth_m = " + shown(document, "totalDepth_m"));
        }
    }
}

// The completion keys: the messages their topics fail with, kinds of value included, since
// no other stage reads these keys.
void completion(const Json& document, Problems& problems) {
    for (const auto& found : {cement_problems(document), completion_problems(document)})
        for (const std::string& problem : found) problems.warn(problem);
}

// The survey, the tapered strings and the datum, as warnings.
void drilled_well(const Json& document, Problems& problems) {
    std::vector<std::string> found;
    drilled_well_checks(document, found);
    for (std::string& problem : found) problems.warn(std::move(problem));
}

using Check = void (*)(const Json& document, Problems& problems);
const Check kChecks[] = {
    well_kinds,
    strata_kinds,
    sections_kinds,
    fluid_kinds,
    trajectory_kinds,
    strata_order,
    sections_order,
    section_counts,
    casing_shoes,
    density_windows,
    trajectory,
    strata,
    sections_below_total_depth,
    completion,
    drilled_well,
};

}  // namespace

std::vector<Finding> examine_document(const Json& document) {
    Problems problems;
    if (document.is_object())
        for (Check check : kChecks) check(document, problems);
    return std::move(problems.findings);
}

std::vector<std::string> check_document(const Json& document) {
    std::vector<std::string> texts;
    for (Finding& finding : examine_document(document)) texts.push_back(std::move(finding.text));
    return texts;
}

}  // namespace data_process
