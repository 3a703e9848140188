// SPDX-License-Identifier: Apache-2.0
// Measured depths along the laid-out path, and the depths the path has to reach.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "Location/Location.hpp"
#include "platform/errors.hpp"
#include "platform/numfmt.hpp"

namespace Location {

using platform::Failure;
namespace numfmt = platform::numfmt;

namespace {

// Metres per drawn centimetre of the depth scale's last layer, for a path without any span
// that has metres of its own; 0 when there is no scale.
double scale_rate() {
    try {
        const auto scale = core_function::DepthMappingMixin::load_stratigraphy_mapping("stratigraphy.csv");
        if (scale.empty()) return 0;
        const double rate = scale.back().bottomDepth_m / scale.back().mapped_bottom_cm;
        return std::isfinite(rate) && rate > 0 ? rate : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string metres_text(double metres) { return numfmt::fixed(metres, 2); }

}  // namespace

WellTrajectoryGenerator::KeyMetres WellTrajectoryGenerator::key_point_metres(
    const std::vector<double>& along, const std::vector<double>& given, const std::vector<const char*>& names,
    bool report) const {
    KeyMetres result;
    result.metres.assign(along.size(), 0.0);
    double rate = std::nan("");
    for (std::size_t k = 0; k < along.size(); ++k) {
        if (k == 0) {
            result.metres[0] = std::isfinite(given[0]) ? given[0] : 0.0;
            continue;
        }
        const double previous = result.metres[k - 1];
        const double span = along[k] - along[k - 1];
        // A key depth counts when it runs forward with the path.
        if (std::isfinite(given[k]) && (given[k] > previous || (given[k] == previous && !(span > 0)))) {
            result.metres[k] = given[k];
            if (span > 0 && given[k] > previous) rate = (given[k] - previous) / span;
            continue;
        }
        if (std::isnan(rate)) rate = scale_rate();
        result.metres[k] = previous + (span > 0 ? rate * span : 0.0);
        if (report && given[k] == 0) {
            std::cout << "⚠️ " << names[k] << "没有实际井深，按轨迹长度推算为 "
                      << metres_text(result.metres[k]) << "m\n";
        } else if (report) {
            std::cout << "⚠️ " << names[k] << "的实际井深 " << numfmt::shortest(given[k]) << "m 不在"
                      << names[k - 1] << "之下，按轨迹长度推算为 " << metres_text(result.metres[k]) << "m\n";
        }
    }
    result.rate = std::isnan(rate) ? 0.0 : rate;
    return result;
}

void WellTrajectoryGenerator::assign_measured_depths() {
    const std::size_t count = trajectory_points.size();
    if (count == 0) return;
    std::vector<double> along(count, 0.0);
    for (std::size_t p = 1; p < count; ++p) {
        const TrajectoryPoint& a = trajectory_points[p - 1];
        const TrajectoryPoint& b = trajectory_points[p];
        const double step = std::hypot(b.x - a.x, b.y - a.y);
        along[p] = along[p - 1] + (std::isfinite(step) ? step : 0.0);
    }

    std::vector<std::size_t> keys;
    std::vector<double> key_along, given;
    std::vector<const char*> names;
    for (std::size_t p = 0; p < count; ++p) {
        const std::string& type = trajectory_points[p].point_type;
        const Json* depth = nullptr;
        const char* name = nullptr;
        if (type == "起始点") {
            depth = &key_depths.start, name = "起始点";
        } else if (type == "造斜点") {
            depth = &key_depths.kickoff, name = "造斜点";
        } else if (type == "A点") {
            depth = &key_depths.target_a, name = "A点";
        } else if (type == "B点") {
            depth = &key_depths.target_b, name = "B点";
        }
        if (depth == nullptr) continue;
        keys.push_back(p);
        key_along.push_back(along[p]);
        given.push_back(key_depth_value(*depth, name));
        names.push_back(name);
    }
    if (keys.empty() || keys.front() != 0) {
        keys.insert(keys.begin(), 0);
        key_along.insert(key_along.begin(), 0.0);
        given.insert(given.begin(), 0.0);
        names.insert(names.begin(), "起始点");
    }
    const KeyMetres metres = key_point_metres(key_along, given, names, true);

    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::size_t first = keys[k];
        const std::size_t end = k + 1 < keys.size() ? keys[k + 1] : count;
        const double from = metres.metres[k];
        const double span = k + 1 < keys.size() ? key_along[k + 1] - key_along[k] : 0.0;
        const double gain = k + 1 < keys.size() ? metres.metres[k + 1] - from : 0.0;
        for (std::size_t p = first; p < end; ++p) {
            const double walked = along[p] - key_along[k];
            double md = from;
            if (k + 1 < keys.size())
                md = span > 0 ? from + gain * (walked / span) : from;
            else
                md = from + metres.rate * walked;
            trajectory_points[p].actual_depth_m = md;
        }
    }
}

std::vector<WellTrajectoryGenerator::NamedBottom> WellTrajectoryGenerator::required_bottoms() const {
    std::vector<NamedBottom> bottoms;
    auto sections = [&](const std::vector<SectionRecord>& records, const char* word) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (!std::isfinite(records[i].bottom_depth_m)) continue;
            std::string name = "第" + std::to_string(i + 1) + "层" + word;
            if (!records[i].note.empty()) name += " (" + records[i].note + ")";
            bottoms.push_back({name, records[i].bottom_depth_m});
        }
    };
    sections(hole_sections, "井筒");
    sections(casing_sections, "套管");
    if (core_function::has_completion_topic(well_data)) {
        try {
            const platform::csv::Table table = platform::csv::read_table(completion_csv);
            if (table.has("类型") && table.has("底部深度_m")) {
                for (std::size_t r = 0; r < table.rows(); ++r) {
                    const auto bottom = table.number(r, "底部深度_m");
                    if (!bottom || !std::isfinite(*bottom)) continue;
                    bottoms.push_back(
                        {table.text(r, "类型").value_or("完井") + " " + numfmt::shortest(*bottom) + "m",
                         *bottom});
                }
            }
        } catch (const std::exception&) {
            // The plot draws no completion without the file either.
        }
    }
    return bottoms;
}

void WellTrajectoryGenerator::check_points_reach_bottoms() const {
    const std::size_t count = trajectory_points.size();
    if (count == 0) return;
    // The last row of the file repeats the last step twelve times beyond the last point.
    double reach = trajectory_points.back().actual_depth_m;
    if (count >= 2) reach += (reach - trajectory_points[count - 2].actual_depth_m) * 12;
    constexpr double kTolerance = 0.005;  // half a centimetre: the file shows 2 decimals
    for (const NamedBottom& bottom : required_bottoms()) {
        if (bottom.bottom_m > reach + kTolerance)
            throw Failure("轨迹点只到 " + metres_text(reach) + "m，到不了" + bottom.name + "的底部 " +
                          numfmt::shortest(bottom.bottom_m) + "m");
    }
    if (const auto total = json_number(total_depth_m); total && *total > reach + kTolerance) {
        std::cout << "⚠️ 轨迹点只到 " << metres_text(reach) << "m，未到总井深 "
                  << platform::json::text_form(total_depth_m) << "m\n";
    }
}

void WellTrajectoryGenerator::extend_tangent_to_deepest(core_function::DeviationParameters& params,
                                                        double theta_deg) {
    const core_function::BuildGeometry g = core_function::build_geometry(params, theta_deg);
    const double kickoff_along = std::fabs(params.kickoff_depth);
    const double a_along = kickoff_along + g.radius * g.theta;
    const KeyMetres metres = key_point_metres(
        {0.0, kickoff_along, a_along},
        {key_depth_value(key_depths.start, "起始点"), key_depth_value(key_depths.kickoff, "造斜点"),
         key_depth_value(key_depths.target_a, "A点")},
        {"起始点", "造斜点", "A点"}, false);
    const double a_metres = metres.metres[2];
    double deepest = a_metres;
    if (const auto total = json_number(total_depth_m); total && std::isfinite(*total))
        deepest = std::max(deepest, *total);
    for (const NamedBottom& bottom : required_bottoms()) deepest = std::max(deepest, bottom.bottom_m);
    const double length = metres.rate > 0 ? (deepest - a_metres) / metres.rate : 0.0;
    params.ab_distance = std::max(0.0, length);
    params.has_ab_distance = true;
    key_depths.target_b = std::max(deepest, a_metres);
    std::cout << "⚠️ 缺少目标点B: 稳斜段从A点沿 " << numfmt::shortest(theta_deg)
              << "° 延伸至最深深度 " << numfmt::shortest(deepest) << "m ("
              << numfmt::fixed(params.ab_distance, 4) << "cm)\n";
}

}  // namespace Location
