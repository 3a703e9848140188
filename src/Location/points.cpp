// SPDX-License-Identifier: Apache-2.0
// Attributes of the recorded points: actual depth, detailed type, angle, hole and casing walls.
#include <cmath>
#include <numbers>

#include "Location/Location.hpp"
#include "platform/numfmt.hpp"

namespace Location {

namespace numfmt = platform::numfmt;

namespace {
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

LayerCells layer_cells(const SectionRecord& section, double depth, double x, double y,
                       const Direction& direction,
                       const std::vector<core_function::tapered::Segment>* segments = nullptr) {
    LayerCells cells;
    // Both ends are included; a NaN depth or bound lies in no layer.
    if (!(section.top_depth_m <= depth && depth <= section.bottom_depth_m)) return cells;
    double diameter = section.mapped_diameter_cm;
    // A tapered string: the segment at this depth, the upper one at a crossover.
    if (segments != nullptr)
        for (const auto& segment : *segments)
            if (segment.top_depth_m <= depth && depth <= segment.bottom_depth_m) {
                diameter = segment.od_mm / 10 / 20;
                break;
            }
    cells[0] = numfmt::fixed(diameter, 4);
    if (direction) {
        const auto [ux, uy] = *direction;
        const double h = diameter / 2;
        cells[1] = numfmt::fixed(x - ux * h, 4);
        cells[2] = numfmt::fixed(y - uy * h, 4);
        cells[3] = numfmt::fixed(x + ux * h, 4);
        cells[4] = numfmt::fixed(y + uy * h, 4);
    }
    return cells;
}

// The diameter text of a layer, when the layer exists and is not empty at this point.
const std::string* diameter_text(const std::vector<LayerCells>& layers, std::size_t index) {
    if (index >= layers.size() || layers[index][0].empty()) return nullptr;
    return &layers[index][0];
}

}  // namespace

void WellTrajectoryGenerator::add_trajectory_point(const std::string& point_type, double x, double y,
                                                   std::optional<double> actual_depth,
                                                   std::optional<std::string> detailed_type,
                                                   std::optional<double> aux_center_x,
                                                   std::optional<double> aux_center_y) {
    TrajectoryPoint point;
    point.point_type = point_type;
    point.x = x;
    point.y = y;
    // Both are computed before the point is appended: the counting rules depend on it.
    point.actual_depth_m = actual_depth ? *actual_depth : calculate_actual_depth(point_type, y);
    point.detailed_type = detailed_type ? *detailed_type : get_detailed_type(point_type);
    if (point_type == "起始点" || point_type == "造斜点") point.deviation_angle = 0.0;
    point.aux_center_x = aux_center_x;
    point.aux_center_y = aux_center_y;
    trajectory_points.push_back(std::move(point));
}

double WellTrajectoryGenerator::calculate_actual_depth(const std::string& point_type, double y) const {
    if (point_type == "起始点") return key_depth_value(key_depths.start, "起始点");
    if (point_type == "造斜点") return key_depth_value(key_depths.kickoff, "造斜点");
    if (point_type == "A点") return key_depth_value(key_depths.target_a, "A点");
    if (point_type == "B点") return key_depth_value(key_depths.target_b, "B点");
    if (point_type == "插入点") return calculate_insertion_point_depth(y);
    return 0.0;
}

double WellTrajectoryGenerator::calculate_insertion_point_depth(double /*y*/) const {
    const long c = static_cast<long>(trajectory_points.size());
    const long nv = segment_points.start_to_kickoff;
    const long na = segment_points.kickoff_to_a;
    const long nt = segment_points.a_to_b;
    // Positions count from the record order, so each segment's first point still follows the
    // rule of the segment before it.
    if (c <= nv + 2) {
        const double s = key_depth_value(key_depths.start, "起始点");
        const double k = key_depth_value(key_depths.kickoff, "造斜点");
        if (!(nv > 0)) return k;
        return s + static_cast<double>(c - 1) / nv * (k - s);
    }
    if (c <= nv + na + 3) {
        const double k = key_depth_value(key_depths.kickoff, "造斜点");
        const double a = key_depth_value(key_depths.target_a, "A点");
        if (!(na > 0)) return a;
        return k + static_cast<double>(c - (nv + 2)) / na * (a - k);
    }
    if (c <= nv + na + nt + 4) {
        const double a = key_depth_value(key_depths.target_a, "A点");
        const double b = key_depth_value(key_depths.target_b, "B点");
        if (!(nt > 0)) return b;
        return a + static_cast<double>(c - (nv + na + 3)) / nt * (b - a);
    }
    return 0.0;
}

std::string WellTrajectoryGenerator::get_detailed_type(const std::string& point_type) const {
    if (point_type != "插入点") return point_type;
    const long c = static_cast<long>(trajectory_points.size());
    const long nv = segment_points.start_to_kickoff;
    const long na = segment_points.kickoff_to_a;
    const long nt = segment_points.a_to_b;
    if (c <= nv + 2) return "直井段插入点";
    if (c <= nv + na + 2) return "造斜段插入点";
    if (c <= nv + na + nt + 3) return "稳斜段插入点";
    return "插入点";
}

double WellTrajectoryGenerator::calculate_ab_deviation_angle(double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    if (dx != 0) return std::atan2(dx, dy) * kRadToDeg;
    return 0.0;
}

std::optional<double> WellTrajectoryGenerator::get_deviation_angle_for_point(
    const std::string& point_type, const std::string& detailed_type) const {
    if (point_type == "起始点" || point_type == "造斜点") return 0.0;
    if (point_type == "插入点") {
        if (detailed_type == "直井段插入点") return 0.0;
        if (detailed_type == "稳斜段插入点") return ab_deviation_angle;
        return std::nullopt;
    }
    if (point_type == "A点" || point_type == "B点") return ab_deviation_angle;
    return std::nullopt;
}

void WellTrajectoryGenerator::update_deviation_angles() {
    for (TrajectoryPoint& point : trajectory_points)
        if (!point.drilled)
            point.deviation_angle = get_deviation_angle_for_point(point.point_type, point.detailed_type);
}

HoleCasingInfo WellTrajectoryGenerator::get_hole_casing_info(double actual_depth, double x, double y,
                                                             const Direction& direction) const {
    HoleCasingInfo info;
    info.holes.reserve(hole_sections.size());
    for (const SectionRecord& section : hole_sections)
        info.holes.push_back(layer_cells(section, actual_depth, x, y, direction));
    info.casings.reserve(casing_sections.size());
    for (std::size_t i = 0; i < casing_sections.size(); ++i) {
        const bool tapered = i < casing_segments.size() && !casing_segments[i].empty();
        info.casings.push_back(layer_cells(casing_sections[i], actual_depth, x, y, direction,
                                           tapered ? &casing_segments[i] : nullptr));
    }
    return info;
}

std::string WellTrajectoryGenerator::calculate_casing_fill_thickness(std::size_t casing_layer,
                                                                     const HoleCasingInfo& info) {
    if (casing_layer == 0) return "";
    const std::string* casing = diameter_text(info.casings, casing_layer - 1);
    if (casing == nullptr) return "";
    // Computed from the 4-decimal texts, not from the unrounded diameters.
    const std::string* outer = diameter_text(info.holes, casing_layer - 1);
    if (outer == nullptr && casing_layer > 1) outer = diameter_text(info.casings, casing_layer - 2);
    if (outer == nullptr) return "";
    double outer_diameter = 0;
    double casing_diameter = 0;
    if (!numfmt::parse_real(*outer, outer_diameter) || !numfmt::parse_real(*casing, casing_diameter))
        return "";
    return numfmt::fixed((outer_diameter - casing_diameter) / 2, 4);
}

}  // namespace Location
