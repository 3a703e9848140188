// SPDX-License-Identifier: Apache-2.0
// The path of a surveyed well on the drawing, point by point along measured depth.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>

#include "Location/Location.hpp"
#include "platform/errors.hpp"
#include "platform/numfmt.hpp"

namespace Location {

namespace survey = core_function::survey;
using core_function::kOriginX;
using platform::Failure;
namespace numfmt = platform::numfmt;

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr long kInsertedPoints = 320;
// Room left between the widest wall and the area's edge.
constexpr double kEdgeRoomCm = 0.15;

struct Mark {
    double md_m;
    const char* type;
    const char* detail;
};

int rank(const char* type) {
    const std::string t = type;
    if (t == "测点" || t == "插入点") return 0;
    return 1;  // a key point names a station it falls on
}

}  // namespace

void WellTrajectoryGenerator::generate_survey_points(const survey::Source& source) {
    const survey::Findings found = survey::check(source.stations, json_number(total_depth_m));
    if (!found.errors.empty()) throw Failure(found.errors.front());
    for (const std::string& warning : found.warnings) std::cout << "⚠️ " << warning << "\n";

    std::vector<survey::PathPoint> path = survey::minimum_curvature(source.stations);
    section_azimuth_deg = survey::section_azimuth_deg(well_data, path);
    const double vs_a = section_azimuth_deg * kDegToRad;
    std::cout << "✓ 测斜数据: " << source.stations.size() << " 个测点 (" << source.origin << ")，视平移方位 "
              << numfmt::fixed(section_azimuth_deg, 2) << "°\n";

    core_function::DeviationDataExtractor extractor(well_data_json);
    const core_function::StratigraphyMapping scale = extractor.load_stratigraphy_mapping("stratigraphy.csv");
    auto mapped = [&](double tvd) { return extractor.calculate_mapped_depth(tvd, scale); };
    auto located = [&](double md) {
        survey::PathPoint point = survey::at_md(path, md);
        point.section_m = point.northing_m * std::cos(vs_a) + point.easting_m * std::sin(vs_a);
        return point;
    };

    // Down to the deepest of the survey, total depth and every section's bottom.
    double end_md = path.back().md_m;
    if (const auto total = json_number(total_depth_m); total && *total > end_md) end_md = *total;
    for (const NamedBottom& bottom : required_bottoms()) end_md = std::max(end_md, bottom.bottom_m);

    // One horizontal scale for the whole path, chosen so that its widest hole stays in the area.
    double widest = 0;
    for (const auto* sections : {&hole_sections, &casing_sections})
        for (const SectionRecord& section : *sections)
            if (std::isfinite(section.mapped_diameter_cm))
                widest = std::max(widest, section.mapped_diameter_cm);
    double most = 0, least = 0;
    for (const survey::PathPoint& point : path) {
        const double section = point.northing_m * std::cos(vs_a) + point.easting_m * std::sin(vs_a);
        most = std::max(most, section), least = std::min(least, section);
    }
    const double end_section = located(end_md).section_m;
    most = std::max(most, end_section), least = std::min(least, end_section);
    const double left = 2.123 + 3.0, right = left + trajectory_width_cm;
    double scale_x = std::numeric_limits<double>::infinity();
    if (most > 0) scale_x = std::min(scale_x, (right - kOriginX - widest / 2 - kEdgeRoomCm) / most);
    if (least < 0) scale_x = std::min(scale_x, (kOriginX - left - widest / 2 - kEdgeRoomCm) / -least);
    if (!std::isfinite(scale_x) || scale_x < 0) scale_x = 0;
    horizontal_scale_cm_per_m = scale_x;
    std::cout << "✓ 水平比例: 1cm = " << numfmt::fixed(scale_x > 0 ? 1 / scale_x : 0, 2) << "m\n";

    auto place = [&](const survey::PathPoint& point) {
        return std::make_pair(kOriginX + scale_x * point.section_m, mapped(point.tvd_m));
    };

    std::vector<Mark> marks{{0.0, "起始点", "起始点"}};
    for (const survey::Station& station : source.stations)
        if (station.md_m > 0) marks.push_back({station.md_m, "测点", "测点"});
    auto key = [&](const Json& depth, double fallback, const char* type) {
        const auto value = json_number(depth);
        const double md = value && *value > 0 ? *value : fallback;
        if (md > 0 && md <= end_md) marks.push_back({md, type, type});
        if (md > end_md)
            std::cout << "⚠️ " << type << " " << numfmt::shortest(md) << "m 深于轨迹末端 "
                      << numfmt::shortest(end_md) << "m，未在轨迹上标出\n";
    };
    key(key_depths.kickoff, survey::kickoff_md(source.stations), "造斜点");
    key(key_depths.target_a, 0, "A点");
    key(key_depths.target_b, 0, "B点");
    if (end_md > path.back().md_m) marks.push_back({end_md, "井底", "测斜数据以下按最后测点方向延伸"});
    std::stable_sort(marks.begin(), marks.end(),
                     [](const Mark& a, const Mark& b) { return a.md_m < b.md_m; });
    std::vector<Mark> unique;
    for (const Mark& mark : marks) {
        if (!unique.empty() && unique.back().md_m == mark.md_m) {
            if (rank(mark.type) > rank(unique.back().type)) unique.back() = mark;
            continue;
        }
        unique.push_back(mark);
    }

    // No two points further apart on the drawing than on a designed path of the same length.
    constexpr int kSteps = 16;
    std::vector<double> drawn(unique.size(), 0);
    double total_length = 0;
    for (std::size_t m = 1; m < unique.size(); ++m) {
        auto [px, py] = place(located(unique[m - 1].md_m));
        for (int k = 1; k <= kSteps; ++k) {
            const double md = unique[m - 1].md_m + (unique[m].md_m - unique[m - 1].md_m) * k / kSteps;
            const auto [x, y] = place(located(md));
            drawn[m] += std::hypot(x - px, y - py);
            px = x, py = y;
        }
        total_length += drawn[m];
    }
    const double spacing = total_length / (kInsertedPoints + 1);

    auto add = [&](double md, const char* type, const char* detail) {
        TrajectoryPoint point;
        point.point_type = type;
        point.detailed_type = detail;
        survey::PathPoint at = located(md);
        std::tie(point.x, point.y) = place(at);
        point.actual_depth_m = md;
        // The drawn direction: the displacement at the horizontal scale, the depth through the
        // depth scale's local ratio.
        const double inc = at.inclination_deg * kDegToRad, azi = at.azimuth_deg * kDegToRad;
        const double step = 0.5;
        const double upper = std::max(0.0, at.tvd_m - step);
        const double ratio = (mapped(at.tvd_m + step) - mapped(upper)) / (at.tvd_m + step - upper);
        const double tx = scale_x * std::sin(inc) * std::cos(azi - vs_a);
        const double ty = ratio * std::cos(inc);
        point.deviation_angle = tx == 0 && ty == 0 ? 0.0 : std::atan2(tx, ty) * kRadToDeg;
        point.drilled = at;
        trajectory_points.push_back(std::move(point));
    };

    trajectory_points.clear();
    for (std::size_t m = 0; m < unique.size(); ++m) {
        if (m > 0 && spacing > 0 && std::isfinite(spacing)) {
            const long pieces = std::max(1L, static_cast<long>(std::ceil(drawn[m] / spacing - 1e-9)));
            for (long k = 1; k < pieces; ++k)
                add(unique[m - 1].md_m + (unique[m].md_m - unique[m - 1].md_m) * k / pieces, "插入点",
                    "测点间插入点");
        }
        add(unique[m].md_m, unique[m].type, unique[m].detail);
    }
    check_points_reach_bottoms();
    std::cout << "✓ 测斜轨迹点: " << trajectory_points.size() << " 个 (测深 0-" << numfmt::shortest(end_md)
              << "m)\n";
}

}  // namespace Location
