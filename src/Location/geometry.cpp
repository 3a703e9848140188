// SPDX-License-Identifier: Apache-2.0
// Path layout on the drawing: vertical part, build arc, tangent; and the direction rule.
#include <cmath>
#include <iostream>
#include <numbers>

#include "Location/Location.hpp"
#include "platform/errors.hpp"
#include "platform/numfmt.hpp"

namespace Location {

using core_function::DeviationParameters;
using core_function::kOriginX;
using platform::Failure;
namespace numfmt = platform::numfmt;

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr long kInsertedPoints = 320;

long segment_count(double length, double total) {
    if (!(length > 0)) return 0;
    // nearbyint in the default rounding mode sends exact halves to the even integer.
    const long rounded = static_cast<long>(std::nearbyint(length / total * kInsertedPoints));
    return rounded < 1 ? 1 : rounded;
}

std::string missing_rows(const DeviationParameters& p) {
    std::string names;
    auto add = [&](bool present, const char* name) {
        if (present) return;
        if (!names.empty()) names += ", ";
        names += name;
    };
    add(p.has_kickoff, "造斜点深度");
    add(p.has_angle, "井斜角度");
    add(p.has_target_a, "目标点A深度");
    add(p.has_target_b, "目标点B深度");
    add(p.has_ab_distance, "AB点距离");
    return names;
}

// The path needs a kickoff and lengths that a drawing can hold: a radius that is not negative (a
// target A above the kickoff has none) and a total length that is a positive finite number.
void check_layout_possible(const DeviationParameters& params, double theta_deg, bool straight) {
    using numfmt::fixed;
    const double vertical = std::fabs(params.kickoff_depth);
    if (straight) {
        if (!std::isfinite(vertical))
            throw Failure("井眼轨迹无法布置: 造斜点映射深度 " + fixed(params.kickoff_depth, 4) +
                          "cm 不是有限数值");
        return;
    }
    const core_function::BuildGeometry g = core_function::build_geometry(params, theta_deg);
    const double arc = g.radius * g.theta;
    const double tangent = params.ab_distance;
    const double total = vertical + arc + tangent;
    std::string reason;
    if (!std::isfinite(params.kickoff_depth))
        reason = "造斜点映射深度不是有限数值";
    else if (!(g.radius >= 0) || !std::isfinite(g.radius))
        reason = g.radius_from_vertical_depth ? "辅助圆半径为负或无效（A点垂深应在造斜点之下）"
                                              : "辅助圆半径为负或无效（目标点A应在造斜点之下）";
    else if (!(arc >= 0) || !(tangent >= 0))
        reason = "造斜段或AB段长度为负或无效";
    else if (!(total > 0) || !std::isfinite(total))
        reason = "总长度不是正的有限数值";
    if (reason.empty()) return;
    throw Failure("井眼轨迹无法布置: " + reason + "（造斜点 " + fixed(params.kickoff_depth, 4) +
                  "cm, 井斜角 " + numfmt::shortest(theta_deg) + "°, 目标点A " +
                  fixed(params.target_a_depth, 4) + "cm, A点垂深 " +
                  fixed(params.target_a_vertical_depth, 4) + "cm, 辅助圆半径 " + fixed(g.radius, 4) +
                  "cm, AB点距离 " + fixed(tangent, 4) + "cm, 总长度 " + fixed(total, 4) + "cm）");
}

}  // namespace

SegmentLayout WellTrajectoryGenerator::calculate_segment_lengths(const DeviationParameters& params,
                                                                 double /*origin_x*/, double origin_y) const {
    SegmentLayout layout;
    SegmentLengths& len = layout.lengths;
    len.start_to_kickoff = std::fabs(params.kickoff_depth - origin_y);
    if (well_type != "straight well") {
        const double theta_deg = is_horizontal_well ? 90.0 : params.deviation_angle;
        const core_function::BuildGeometry g = core_function::build_geometry(params, theta_deg);
        len.kickoff_to_a = g.radius * g.theta;
        len.a_to_b = params.ab_distance;
    }
    const double total = len.start_to_kickoff + len.kickoff_to_a + len.a_to_b;

    SegmentCounts& n = layout.points;
    if (total > 0 && std::isfinite(total)) {
        n.start_to_kickoff = segment_count(len.start_to_kickoff, total);
        n.kickoff_to_a = segment_count(len.kickoff_to_a, total);
        n.a_to_b = segment_count(len.a_to_b, total);
    } else {
        n = SegmentCounts{kInsertedPoints, 0, 0};
    }
    // Rounding differences go to the vertical part only, unless that would leave it fewer than
    // none: then the longer of the other two parts gives them up.
    n.start_to_kickoff += kInsertedPoints - (n.start_to_kickoff + n.kickoff_to_a + n.a_to_b);
    if (n.start_to_kickoff < 0) {
        long& longer = n.kickoff_to_a >= n.a_to_b ? n.kickoff_to_a : n.a_to_b;
        longer += n.start_to_kickoff;
        n.start_to_kickoff = 0;
    }

    std::cout << "✓ 各段长度计算完成:\n"
              << "  起始点~造斜点: " << numfmt::fixed(len.start_to_kickoff, 4) << "cm, 分配 "
              << n.start_to_kickoff << " 个点\n"
              << "  造斜点~A点: " << numfmt::fixed(len.kickoff_to_a, 4) << "cm, 分配 " << n.kickoff_to_a
              << " 个点\n"
              << "  A点~B点: " << numfmt::fixed(len.a_to_b, 4) << "cm, 分配 " << n.a_to_b << " 个点\n"
              << "  总长度: " << numfmt::fixed(total, 4)
              << "cm, 总点数: " << n.start_to_kickoff + n.kickoff_to_a + n.a_to_b << "\n";
    return layout;
}

void WellTrajectoryGenerator::generate_trajectory_points(const platform::csv::Table& deviation_table,
                                                         double total_height) {
    DeviationParameters params;
    const bool straight = well_type == "straight well";
    if (straight) {
        const DeviationParameters from_file = DeviationParameters::from_table(deviation_table);
        double kickoff = 0;
        if (from_file.has_kickoff && !std::isnan(from_file.kickoff_depth)) {
            kickoff = from_file.kickoff_depth;
            std::cout << "✓ 直井模式：造斜点设置为 " << numfmt::fixed(kickoff, 4)
                      << "cm (来自deviationData.csv)\n";
        } else {
            try {
                core_function::DeviationDataExtractor extractor(well_data_json);
                const auto scale = extractor.load_stratigraphy_mapping("stratigraphy.csv");
                const auto total = json_number(total_depth_m);
                if (!total)
                    throw Failure("totalDepth_m 不是数值: " + platform::json::text_form(total_depth_m));
                kickoff = extractor.calculate_mapped_depth(*total, scale);
                std::cout << "✓ 直井模式：造斜点设置为总井深 " << platform::json::text_form(total_depth_m)
                          << "m (映射深度: " << numfmt::fixed(kickoff, 4) << "cm)\n";
            } catch (const std::exception&) {
                kickoff = total_height * 0.8;
                std::cout << "✓ 直井模式：造斜点设置为 " << numfmt::fixed(kickoff, 2) << "cm\n";
            }
        }
        params.kickoff_depth = kickoff;
        params.deviation_angle = 0;
        params.target_a_depth = kickoff;
        params.target_b_depth = kickoff;
        params.ab_distance = 0;
        params.has_kickoff = params.has_angle = params.has_target_a = params.has_target_b =
            params.has_ab_distance = true;
    } else {
        params = DeviationParameters::from_table(deviation_table);
        if (!params.complete()) throw Failure("井眼轨迹数据缺少必要的参数: " + missing_rows(params));
    }
    if (!straight) use_real_kickoff_when_missing(params);
    const double theta_deg = is_horizontal_well ? 90.0 : params.deviation_angle;
    if (!straight && std::isnan(params.target_b_depth)) extend_tangent_to_deepest(params, theta_deg);
    check_layout_possible(params, theta_deg, straight);

    const SegmentLayout layout = calculate_segment_lengths(params, kOriginX, 0.0);
    segment_points = layout.points;
    trajectory_points.clear();
    trajectory_points.reserve(kInsertedPoints + 4);

    const double k = params.kickoff_depth;
    const long nv = segment_points.start_to_kickoff;
    add_trajectory_point("起始点", kOriginX, 0.0);
    for (long i = 1; i <= nv; ++i) add_trajectory_point("插入点", kOriginX, k * i / (nv + 1));
    add_trajectory_point("造斜点", kOriginX, k);

    if (straight) {
        // The path of a straight well ends at its kickoff point.
        ab_deviation_angle = 0.0;
        std::cout << "✓ 直井模式：A~B段偏移角设置为 0.0°\n";
        assign_measured_depths();
        check_points_reach_bottoms();
        return;
    }

    const core_function::BuildGeometry g = core_function::build_geometry(params, theta_deg);
    core_function::print_build_geometry(g, params);
    std::cout << "✓ B点坐标 = (" << numfmt::fixed(g.bx, 4) << ", " << numfmt::fixed(g.by, 4) << ")cm\n";

    ab_deviation_angle = calculate_ab_deviation_angle(g.ax, g.ay, g.bx, g.by);
    std::cout << "✓ A~B段偏移角预计算完成: " << numfmt::fixed(*ab_deviation_angle, 2) << "°\n";

    const long na = segment_points.kickoff_to_a;
    for (long i = 1; i <= na; ++i) {
        const double phi = std::numbers::pi - g.theta * i / (na + 1);
        add_trajectory_point("插入点", g.cx + g.radius * std::cos(phi), g.cy + g.radius * std::sin(phi),
                             std::nullopt, std::nullopt, g.cx, g.cy);
    }
    add_trajectory_point("A点", g.ax, g.ay);

    const long nt = segment_points.a_to_b;
    for (long i = 1; i <= nt; ++i) {
        add_trajectory_point("插入点", g.ax + (g.bx - g.ax) * i / (nt + 1),
                             g.ay + (g.by - g.ay) * i / (nt + 1));
    }
    add_trajectory_point("B点", g.bx, g.by);
    assign_measured_depths();
    check_points_reach_bottoms();
}

Direction WellTrajectoryGenerator::calculate_direction_vector(const TrajectoryPoint& point) const {
    if (point.normal) return point.normal;
    if (point.aux_center_x && point.aux_center_y) {
        const double dx = point.x - *point.aux_center_x;
        const double dy = point.y - *point.aux_center_y;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length == 0) return std::nullopt;
        return std::make_pair(-dx / length, -dy / length);
    }
    if (point.deviation_angle) {
        const double alpha = *point.deviation_angle * kDegToRad;
        return std::make_pair(std::cos(alpha), -std::sin(alpha));
    }
    return std::nullopt;
}

}  // namespace Location
