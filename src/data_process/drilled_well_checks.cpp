// SPDX-License-Identifier: Apache-2.0
// Checks of the well as drilled: its survey, its tapered strings and its depth datum.
#include "core_function/datum.hpp"
#include "core_function/survey.hpp"
#include "core_function/tapered.hpp"
#include "data_process/data_process.hpp"
#include "platform/argv.hpp"

namespace data_process {

namespace survey = core_function::survey;

survey::Findings survey_findings(const Json& document) {
    survey::Findings found;
    try {
        const auto source = survey::load(document, platform::argv::run_document());
        if (!source) return found;
        std::optional<double> total;
        if (const Json* depth = platform::json::find(document, "totalDepth_m"); depth && depth->is_number())
            total = depth->get<double>();
        found = survey::check(source->stations, total);
        for (std::string& error : found.errors) error = "测斜数据有误: " + error;
    } catch (const std::exception& error) {
        found.errors.push_back(std::string("测斜数据无法读取: ") + error.what());
    }
    return found;
}

std::optional<double> vertical_total_depth(const Json& document, std::optional<double> total_depth_m) {
    if (!total_depth_m || !survey::has_survey(document)) return total_depth_m;
    try {
        const auto source = survey::load(document, platform::argv::run_document());
        if (!source || !survey::check(source->stations, std::nullopt).errors.empty()) return total_depth_m;
        return survey::at_md(survey::minimum_curvature(source->stations), *total_depth_m).tvd_m;
    } catch (const std::exception&) {
        return total_depth_m;
    }
}

void drilled_well_checks(const Json& document, std::vector<std::string>& problems) {
    const survey::Findings found = survey_findings(document);
    problems.insert(problems.end(), found.errors.begin(), found.errors.end());
    problems.insert(problems.end(), found.warnings.begin(), found.warnings.end());
    if (const Json* deviation = platform::json::find(document, "deviationData");
        deviation && deviation->is_object())
        if (const Json* azimuth = platform::json::find(*deviation, "verticalSectionAzimuth_deg");
            azimuth && !azimuth->is_null() && !azimuth->is_number())
            problems.push_back(std::string(platform::json::wrong_kind(
                                               "deviationData.verticalSectionAzimuth_deg", "数值", *azimuth)
                                               .what()) +
                               "，视平移方位取最后测点的闭合方位");
    for (const auto& more :
         {core_function::tapered::problems(document), core_function::datum_problems(document)})
        problems.insert(problems.end(), more.begin(), more.end());
}

}  // namespace data_process
