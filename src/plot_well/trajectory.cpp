// SPDX-License-Identifier: Apache-2.0
// The well path in the well structure area, recomputed from the trajectory parameters, and
// the virtual point derived from the hole walls of location.csv.
#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <numbers>
#include <utility>

#include "platform/errors.hpp"
#include "platform/numfmt.hpp"
#include "plot_well/plot_well.hpp"

namespace plot_well {

namespace canvas = render::canvas;
using platform::Failure;
using platform::numfmt::fixed;

namespace {

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

canvas::LineStyle path_style() { return {canvas::parse_color("red"), 2, 1, canvas::dashed()}; }

void path_line(Figure& area, canvas::Point from, canvas::Point to) {
    if (finite(from.x, from.y) && finite(to.x, to.y)) area.line(from, to, path_style());
}

// Not-a-number points break the polyline, as they would break a drawn curve.
void path_polyline(Figure& area, const std::vector<canvas::Point>& points) {
    std::vector<canvas::Point> run;
    auto flush = [&] {
        if (run.size() >= 2) area.polyline(run, path_style());
        run.clear();
    };
    for (const auto& point : points) {
        if (finite(point.x, point.y))
            run.push_back(point);
        else
            flush();
    }
    flush();
}

void marker_with_letter(StratigraphyPlotter& plotter, Figure& area, double x, double y,
                        const std::string& letter) {
    if (!finite(x, y)) return;
    canvas::MarkerStyle dot;
    dot.color = canvas::parse_color("red");
    area.marker({x, y}, canvas::Marker::Circle, 6, dot);
    canvas::TextStyle style;
    style.size_pt = 8;
    style.bold = true;
    style.color = canvas::parse_color("black");
    style.ha = canvas::HAlign::Left;
    style.va = canvas::VAlign::Center;
    plotter.place_free_label(area, {x + 0.1, y}, letter, style, plotter.well_structure_bounds(),
                             LabelKind::TrajectoryMark, 0, canvas::Point{x, y});
}

// The length of the scale bar: 1, 2 or 5 times a power of ten metres, at most `most`.
double round_length(double most) {
    const double power = std::pow(10.0, std::floor(std::log10(most)));
    for (double factor : {5.0, 2.0, 1.0})
        if (factor * power <= most) return factor * power;
    return power;
}

// The last laid-out point of location.csv ("B点").
std::optional<canvas::Point> path_end_of(const Table& location) {
    if (!location.has("是否为关键点") || !location.has("横坐标") || !location.has("纵坐标"))
        return std::nullopt;
    for (std::size_t row = location.rows(); row-- > 0;) {
        if (location.text(row, "是否为关键点").value_or("") != "B点") continue;
        const auto x = location.number(row, "横坐标"), y = location.number(row, "纵坐标");
        if (x && y) return canvas::Point{*x, *y};
        return std::nullopt;
    }
    return std::nullopt;
}

double total_depth_number(const Json& depth) {
    if (!depth.is_number()) throw platform::json::wrong_kind("totalDepth_m", "数值", depth);
    return depth.get<double>();
}

}  // namespace

std::optional<VirtualPoint> StratigraphyPlotter::_calculate_virtual_point_from_location() const {
    try {
        read_location_.reset();
        read_location_failure_.reset();
        try {
            read_location_ = platform::csv::read_table(location_csv);
        } catch (const std::exception& e) {
            read_location_failure_ = e.what();
            throw;
        }
        const Table& table = *read_location_;
        std::vector<std::size_t> wall_columns;
        for (std::size_t c = 0; c < table.columns().size(); ++c) {
            const std::string& name = table.columns()[c];
            if (name.find("井筒") != std::string::npos &&
                (name.find("横坐标") != std::string::npos || name.find("纵坐标") != std::string::npos))
                wall_columns.push_back(c);
        }
        if (wall_columns.empty()) {
            std::cout << "⚠️ 未找到井筒坐标列\n";
            return std::nullopt;
        }

        std::optional<double> largest_x, largest_y;
        for (std::size_t c : wall_columns) {
            const std::string& name = table.columns()[c];
            const bool is_x = name.find("横坐标") != std::string::npos;
            std::vector<double> values;
            try {
                for (std::size_t r = 0; r < table.rows(); ++r) {
                    if (table.missing(r, c)) continue;
                    const auto value = table.number(r, c);
                    if (!value) throw Failure("无法将 '" + table.raw(r, c) + "' 转换为数值");
                    if (std::isfinite(*value)) values.push_back(*value);
                }
            } catch (const std::exception& e) {
                std::cout << "⚠️ 处理列 " << name << " 时出错: " << e.what() << "\n";
                continue;
            }
            std::optional<double>& largest = is_x ? largest_x : largest_y;
            for (double value : values)
                if (!largest || value > *largest) largest = value;
        }
        if (!largest_x || !largest_y) {
            std::cout << "⚠️ 未找到有效的井筒坐标数据\n";
            return std::nullopt;
        }
        std::cout << "✓ 从location.csv计算虚拟点坐标: (" << fixed(*largest_x, 4) << ", "
                  << fixed(*largest_y, 4) << ")cm\n";
        return VirtualPoint{*largest_x, *largest_y};
    } catch (const std::exception& e) {
        std::cout << "⚠️ 计算虚拟点坐标失败: " << e.what() << "\n";
        return std::nullopt;
    }
}

std::optional<TrajectoryResult> StratigraphyPlotter::draw_trajectory_design(
    Figure& area, const Table& deviation, double content_height, std::optional<VirtualPoint> virtual_point,
    Table* location, bool draw_virtual_point) {
    const double area_left = layer_width_cm + drilling_fluid_width_cm;
    canvas::ShapeStyle background;
    background.face = canvas::parse_color("white");
    background.edge = canvas::parse_color("black");
    background.edge_width_pt = 1.0;
    area.rectangle(area_left, 0, trajectory_width_cm, content_height, background);

    const double origin_x = core_function::kOriginX;
    const double origin_y = 0;
    TrajectoryResult result;
    result.virtual_point = virtual_point;
    result.origin_x = origin_x;
    result.origin_y = origin_y;

    if (location != nullptr && location->has("视平移_m")) {
        draw_survey_path(area, *location, content_height, result);
    } else if (well_type == "straight well") {
        core_function::DeviationDataExtractor extractor(well_data_json);
        const auto mapping = extractor.load_stratigraphy_mapping("stratigraphy.csv");
        const double kickoff = extractor.calculate_mapped_depth(total_depth_number(total_depth_m), mapping);
        std::cout << "✓ 直井模式：造斜点设置为总井深 " << platform::json::text_form(total_depth_m)
                  << "m (映射深度: " << fixed(kickoff, 4) << "cm)\n";
        path_line(area, {origin_x, origin_y}, {origin_x, kickoff});
        result.a_y = kickoff;
        result.kickoff_depth = kickoff;
        result.aux_x = origin_x, result.aux_y = kickoff;
        result.radius = 0;
        result.deviation_angle_rad = 0.0;
        result.a_x = origin_x;
        result.b_x = origin_x, result.b_y = kickoff;
        result.extend_x = origin_x, result.extend_y = kickoff;
    } else {
        auto params = core_function::DeviationParameters::from_table(deviation);
        core_function::use_real_kickoff_when_missing(params);
        if (!params.complete()) {
            std::cout << "❌ 井眼轨迹数据不完整\n";
            return std::nullopt;
        }
        const double theta_deg = is_horizontal_well ? 90.0 : params.deviation_angle;
        const double kickoff = params.kickoff_depth;
        path_line(area, {origin_x, origin_y}, {origin_x, kickoff});

        core_function::BuildGeometry g = core_function::build_geometry(params, theta_deg);
        core_function::print_build_geometry(g, params);
        const double theta = g.theta;
        // Without a target B the trajectory stage ran the tangent on to the bottom of the well:
        // its last point stands where B would.
        const bool has_target_b = !std::isnan(params.target_b_depth);
        if (!has_target_b && location != nullptr) {
            if (const auto end = path_end_of(*location)) {
                g.bx = end->x;
                g.by = end->y;
            }
        }
        const double distance = has_target_b ? params.ab_distance : std::hypot(g.bx - g.ax, g.by - g.ay);

        std::vector<canvas::Point> arc;
        constexpr int kArcPoints = 20;
        const double start = std::numbers::pi;
        const double stop = std::numbers::pi - theta;
        const double step = (stop - start) / (kArcPoints - 1);
        for (int i = 0; i < kArcPoints; ++i) {
            const double phi = i == kArcPoints - 1 ? stop : start + i * step;
            arc.push_back({g.cx + g.radius * std::cos(phi), g.cy + g.radius * std::sin(phi)});
        }
        path_polyline(area, arc);
        path_line(area, {g.ax, g.ay}, {g.bx, g.by});
        const double extend_x = g.bx + (distance / 10) * std::sin(theta);
        const double extend_y = g.by + (distance / 10) * std::cos(theta);
        path_line(area, {g.bx, g.by}, {extend_x, extend_y});

        marker_with_letter(*this, area, g.ax, g.ay, "A");
        if (has_target_b) marker_with_letter(*this, area, g.bx, g.by, "B");

        if (params.has_real_kickoff && std::isfinite(params.real_kickoff_depth)) {
            const canvas::Point mark{origin_x, params.real_kickoff_depth};
            canvas::MarkerStyle dot;
            if (is_side_tracking) {
                dot.color = canvas::parse_color("orange");
                area.marker(mark, canvas::Marker::Circle, 4, dot);
                canvas::MarkerStyle cross;
                cross.color = canvas::parse_color("black");
                cross.edge_width_pt = 1;
                area.marker(mark, canvas::Marker::Cross, 6, cross);
            } else {
                dot.color = canvas::parse_color("blue");
                area.marker(mark, canvas::Marker::Circle, 4, dot);
            }
        }

        result.a_y = g.ay;
        result.kickoff_depth = kickoff;
        result.aux_x = g.cx, result.aux_y = g.cy;
        result.radius = g.radius;
        result.deviation_angle_rad = theta;
        result.a_x = g.ax;
        result.b_x = g.bx, result.b_y = g.by;
        result.extend_x = extend_x, result.extend_y = extend_y;
    }

    if (virtual_point) {
        const double x = virtual_point->x;
        const double y = virtual_point->y;
        if (draw_virtual_point) {
            canvas::MarkerStyle ring;
            ring.color = canvas::parse_color("purple");
            ring.edge_width_pt = 1;
            area.marker({x, y}, canvas::Marker::Ring, 4, ring);
            canvas::TextStyle style;
            style.size_pt = 8;
            style.bold = true;
            style.color = ring.color;
            style.ha = canvas::HAlign::Left;
            style.va = canvas::VAlign::Center;
            place_free_label(area, {x + 0.1, y}, "虚拟点", style, well_structure_bounds(),
                             LabelKind::TrajectoryMark, 0, canvas::Point{x, y});
            std::cout << "✓ 绘制虚拟点: (" << fixed(x, 4) << ", " << fixed(y, 4) << ")cm\n";
        } else {
            std::cout << "✓ 虚拟点坐标: (" << fixed(x, 4) << ", " << fixed(y, 4)
                      << ")cm，但Key验证失败，不绘制虚拟点\n";
        }
    }

    if (location != nullptr && location->rows() > 0) draw_hole_and_casing(area, std::move(*location));
    return result;
}

void StratigraphyPlotter::draw_mudline(Figure& area, double mapped_y) {
    const double left = layer_width_cm + drilling_fluid_width_cm;
    area.line({left, mapped_y}, {left + trajectory_width_cm, mapped_y},
              {canvas::parse_color("#1F6FB2"), 1.2, 1, canvas::dashed()});
    canvas::TextStyle style;
    style.size_pt = 7;
    style.color = canvas::parse_color("#1F6FB2");
    style.ha = canvas::HAlign::Right;
    style.va = canvas::VAlign::Bottom;
    draw_label(area, {left + trajectory_width_cm - 0.08, mapped_y - 0.03}, "泥线", style, LabelKind::Legend);
}

void StratigraphyPlotter::draw_survey_path(Figure& area, const Table& location, double content_height,
                                           TrajectoryResult& result) {
    const std::size_t type_col = location.index("是否为关键点");
    const std::size_t x_col = location.index("横坐标"), y_col = location.index("纵坐标");
    const std::size_t section_col = location.index("视平移_m");
    std::vector<canvas::Point> path;
    std::optional<canvas::Point> a, b, kickoff;
    double scale = 0, widest = 0;
    for (std::size_t r = 0; r < location.rows(); ++r) {
        const std::string type = location.text(r, type_col).value_or("");
        const auto x = location.number(r, x_col), y = location.number(r, y_col);
        if (type == "预测井底" || !x || !y) continue;
        path.push_back({*x, *y});
        if (type == "A点") a = path.back();
        if (type == "B点") b = path.back();
        if (type == "造斜点") kickoff = path.back();
        // The horizontal scale, read back where the displacement is largest.
        const auto section = location.number(r, section_col);
        if (section && std::fabs(*section) > widest)
            widest = std::fabs(*section), scale = (*x - result.origin_x) / *section;
    }
    path_polyline(area, path);
    if (a) marker_with_letter(*this, area, a->x, a->y, "A");
    if (b) marker_with_letter(*this, area, b->x, b->y, "B");
    std::cout << "✓ 按测斜数据绘制井眼轨迹: " << path.size() << " 个点\n";

    const double kickoff_y = kickoff ? kickoff->y : path.empty() ? 0 : path.back().y;
    result.kickoff_depth = kickoff_y;
    result.a_y = a ? a->y : kickoff_y;
    result.a_x = a ? a->x : result.origin_x;
    result.aux_x = result.origin_x, result.aux_y = kickoff_y;
    if (b) result.b_x = b->x, result.b_y = b->y;
    if (!path.empty()) result.extend_x = path.back().x, result.extend_y = path.back().y;

    if (!(scale > 0) || !std::isfinite(scale)) return;
    // A scale bar in metres at the area's bottom, about a quarter of its width long.
    const double metres = round_length(trajectory_width_cm / 4 / scale);
    const double left = layer_width_cm + drilling_fluid_width_cm + 0.3, y = content_height - 0.3;
    const double right = left + metres * scale;
    canvas::LineStyle bar{canvas::parse_color("black"), 1, 1, {}};
    area.line({left, y}, {right, y}, bar);
    area.line({left, y - 0.08}, {left, y + 0.08}, bar);
    area.line({right, y - 0.08}, {right, y + 0.08}, bar);
    canvas::TextStyle style;
    style.size_pt = 7;
    style.color = canvas::parse_color("black");
    style.ha = canvas::HAlign::Center;
    style.va = canvas::VAlign::Bottom;
    // Whole metres as digits, as far as they are exact.
    const std::string length = metres >= 1 && metres < 1e15
                                   ? platform::numfmt::integer(static_cast<std::int64_t>(metres))
                                   : platform::numfmt::shortest(metres);
    draw_label(area, {(left + right) / 2, y - 0.1}, "水平 " + length + "m", style, LabelKind::Legend);
}

}  // namespace plot_well
