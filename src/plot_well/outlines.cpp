// SPDX-License-Identifier: Apache-2.0
// Hole and casing wall outlines, casing head triangles and hanger squares.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

#include "core_function/path_geometry.hpp"
#include "platform/errors.hpp"
#include "platform/numfmt.hpp"
#include "plot_well/plot_well.hpp"

namespace plot_well {

namespace canvas = render::canvas;
using core_function::ColorUtils;
using core_function::PaletteColor;

namespace {

constexpr double kMarkSize = 0.2;
const std::string kHoleWord = "井筒";
const std::string kCasingWord = "套管";

canvas::LineStyle outline_style(const std::string& color) {
    return canvas::LineStyle{canvas::parse_color(color), 1.0, 0.8, canvas::solid()};
}

// Unit vector of (dx, dy); a zero or undefined direction falls back to (1, 0).
canvas::Point unit_or_default(double dx, double dy) {
    const double length = std::hypot(dx, dy);
    if (!(length > 0) || !std::isfinite(length)) return {1.0, 0.0};
    return {dx / length, dy / length};
}

// Layer number of a column name: the text between the first "第" and the next "层".
int layer_number(const std::string& name) {
    const std::size_t start = name.find("第") + std::string("第").size();
    const std::size_t end = name.find("层", start);
    std::string text = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    std::size_t digits = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    const bool whole = digits < text.size() && std::all_of(text.begin() + digits, text.end(),
                                                           [](char c) { return c >= '0' && c <= '9'; });
    if (!whole || text.size() > 9) throw platform::Failure("无法识别列 " + name + " 的层号: " + text);
    return std::stoi(text);
}

std::map<int, LayerColumns> index_layer_columns(const Table& location) {
    std::map<int, LayerColumns> layers;
    for (const std::string& name : location.columns()) {
        const bool hole = name.find(kHoleWord) != std::string::npos;
        if (!hole && name.find(kCasingWord) == std::string::npos) continue;
        if (name.find("第") == std::string::npos || name.find("层") == std::string::npos) continue;
        LayerColumns& layer = layers[layer_number(name)];
        WallColumns& walls = hole ? layer.hole : layer.casing;
        const bool inner = name.find("内侧") != std::string::npos;
        if (!inner && name.find("外侧") == std::string::npos) continue;
        if (name.find("横坐标") != std::string::npos)
            (inner ? walls.inner_x : walls.outer_x) = name;
        else if (name.find("纵坐标") != std::string::npos)
            (inner ? walls.inner_y : walls.outer_y) = name;
    }
    return layers;
}

struct WallPoint {
    double inner_x, inner_y, outer_x, outer_y;
};

// The positions of one layer's wall columns, looked up once for all rows.
struct WallIndex {
    const WallColumns& names;
    std::size_t inner_x, inner_y, outer_x, outer_y;
    WallIndex(const Table& location, const WallColumns& columns)
        : names(columns),
          inner_x(location.index(columns.inner_x)),
          inner_y(location.index(columns.inner_y)),
          outer_x(location.index(columns.outer_x)),
          outer_y(location.index(columns.outer_y)) {}
};

WallPoint wall_point(const Table& location, std::size_t row, const WallIndex& columns) {
    auto value = [&](std::size_t col, const std::string& column) {
        const std::optional<double> number = location.number(row, col);
        if (!number)
            throw platform::Failure("无法将 '" + location.raw(row, col) + "' 转换为数值 (列 " + column + ")");
        return *number;
    };
    return WallPoint{
        value(columns.inner_x, columns.names.inner_x), value(columns.inner_y, columns.names.inner_y),
        value(columns.outer_x, columns.names.outer_x), value(columns.outer_y, columns.names.outer_y)};
}

canvas::Point direction_at(const Table& location, std::size_t row) {
    const auto dx = location.number(row, "方向向量横坐标");
    const auto dy = location.number(row, "方向向量纵坐标");
    return {dx.value_or(std::nan("")), dy.value_or(std::nan(""))};
}

// Ends every layer's walls at its section's bottom: wall cells of points deeper than the bottom
// are cleared, and the first such point (the extrapolated predicted bottom, or a point past the
// shoe) takes the walls interpolated at the bottom. The table is changed in place: a long well's
// table is too large to copy.
void end_walls_at_bottoms(Table& location, const std::map<int, LayerColumns>& layers,
                          const std::map<int, double>& hole_bottom_m,
                          const std::map<int, double>& casing_bottom_m) {
    if ((hole_bottom_m.empty() && casing_bottom_m.empty()) || !location.has("实际深度_m")) return;
    std::vector<std::size_t> all(location.rows());
    for (std::size_t row = 0; row < all.size(); ++row) all[row] = row;
    const std::vector<std::size_t> order = StratigraphyPlotter::_order_by_actual_depth(location, all);
    const std::size_t depth_col = location.index("实际深度_m");

    // Every row is changed at most once per layer and only after it was read, and the rows read
    // for the interpolation lie above the bottom, so the walls read are those of the file.
    auto clip = [&](const WallColumns& walls, double bottom, const std::string& fill_column) {
        if (!walls.complete() || !std::isfinite(bottom)) return;
        const std::size_t cols[] = {location.index(walls.inner_x), location.index(walls.inner_y),
                                    location.index(walls.outer_x), location.index(walls.outer_y)};
        const bool has_fill = location.has(fill_column);
        const std::size_t fill_col = has_fill ? location.index(fill_column) : 0;
        std::optional<std::size_t> last_inside;
        bool past = false;
        for (std::size_t row : order) {
            const auto depth = location.number(row, depth_col);
            if (!depth) continue;
            const bool walled = std::all_of(std::begin(cols), std::end(cols), [&](std::size_t col) {
                return location.number(row, col).has_value();
            });
            if (!walled) continue;
            if (*depth <= bottom) {
                last_inside = row;
                continue;
            }
            const double last_depth = last_inside ? *location.number(*last_inside, depth_col) : bottom;
            if (!past && last_inside && last_depth < bottom) {
                const double t = (bottom - last_depth) / (*depth - last_depth);
                for (std::size_t col : cols) {
                    const double a = *location.number(*last_inside, col), b = *location.number(row, col);
                    location.set_number(row, col, a + t * (b - a));
                }
            } else {
                for (std::size_t col : cols) location.clear(row, col);
                if (has_fill) location.clear(row, fill_col);
            }
            past = true;
        }
    };
    for (const auto& [layer, columns] : layers) {
        if (const auto it = hole_bottom_m.find(layer); it != hole_bottom_m.end())
            clip(columns.hole, it->second, "");
        if (const auto it = casing_bottom_m.find(layer); it != casing_bottom_m.end())
            clip(columns.casing, it->second, "第" + std::to_string(layer) + "层套管填充厚度");
    }
}

}  // namespace

std::vector<std::size_t> StratigraphyPlotter::_order_by_actual_depth(const Table& location,
                                                                     std::vector<std::size_t> rows) {
    const std::size_t depth_column = location.index("实际深度_m");
    std::vector<std::optional<double>> depth(location.rows());
    for (std::size_t row : rows) depth[row] = location.number(row, depth_column);
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        if (!depth[b]) return depth[a].has_value();
        return depth[a] && *depth[a] < *depth[b];
    });
    return rows;
}

void StratigraphyPlotter::draw_hole_and_casing(Figure& area, Table location) {
    const std::map<int, LayerColumns> layers = index_layer_columns(location);
    end_walls_at_bottoms(location, layers, hole_bottom_m, casing_bottom_m);
    remember_section_walls(location);
    casing_outline_colors.clear();
    folded_sections.clear();
    // Sections whose half diameter exceeds the build arc's radius at one of its points: their
    // inner wall would fold over itself there. The widest hole among them is named.
    std::string widest_folded;
    double widest = -1;
    if (location.has("横坐标") && location.has("纵坐标") && location.has("圆心横坐标") &&
        location.has("圆心纵坐标")) {
        // The arc's radius at each point, the same for every section.
        const std::size_t x_col = location.index("横坐标"), y_col = location.index("纵坐标");
        const std::size_t cx_col = location.index("圆心横坐标"), cy_col = location.index("圆心纵坐标");
        std::vector<std::optional<double>> radius(location.rows());
        for (std::size_t row = 0; row < location.rows(); ++row) {
            const auto x = location.number(row, x_col), y = location.number(row, y_col);
            const auto cx = location.number(row, cx_col), cy = location.number(row, cy_col);
            if (x && y && cx && cy) radius[row] = std::hypot(*x - *cx, *y - *cy);
        }
        for (const auto& [layer, columns] : layers) {
            for (const std::string& word : {kHoleWord, kCasingWord}) {
                const std::string diameter_column = "第" + std::to_string(layer) + "层" + word;
                if (!location.has(diameter_column)) continue;
                const std::size_t diameter_col = location.index(diameter_column);
                double largest = -1;
                for (std::size_t row = 0; row < location.rows(); ++row) {
                    const auto diameter = location.number(row, diameter_col);
                    if (!radius[row] || !diameter) continue;
                    if (*diameter / 2 > *radius[row]) largest = std::max(largest, *diameter);
                }
                if (largest < 0) continue;
                folded_sections.push_back(diameter_column);
                const double rank = word == kHoleWord ? largest + 1e6 : largest;
                if (rank > widest) {
                    widest = rank;
                    widest_folded = diameter_column;
                }
            }
        }
    }
    const auto casing_count = std::count_if(layers.begin(), layers.end(),
                                            [](const auto& entry) { return entry.second.casing.complete(); });
    const std::vector<PaletteColor> casing_colors = ColorUtils::get_casing_colors(int(casing_count));
    std::size_t next_color = 0;
    draw_cement(area, location);
    for (const auto& [layer, columns] : layers) {
        const bool has_hole = columns.hole.complete();
        if (has_hole) {
            _draw_layer_contour(area, location, columns.hole, layer, kHoleWord, std::nullopt, "gray",
                                nullptr);
        }
        if (columns.casing.complete()) {
            const PaletteColor& color = casing_colors[next_color++];
            casing_outline_colors[layer] = color.resolved();
            _draw_layer_contour(area, location, columns.casing, layer, kCasingWord, color,
                                ColorUtils::darken_color(color), has_hole ? &columns.hole : nullptr);
        }
    }
    if (!widest_folded.empty()) {
        std::cout << "⚠️ 造斜段弯曲半径小于" << widest_folded
                  << "的半径，轮廓内侧会自相交叠，已截去交叠部分\n";
    }
    draw_pilot_hole_guide_line(area, core_function::kOriginX);
    draw_completion(area, location);
}

void StratigraphyPlotter::_draw_layer_contour(Figure& area, const Table& location, const WallColumns& columns,
                                              int layer, const std::string& type_word,
                                              const std::optional<PaletteColor>& casing_color,
                                              const std::string& edge_color,
                                              const WallColumns* hole_columns) {
    const std::string name = "第" + std::to_string(layer) + "层" + type_word;
    const std::size_t walls[] = {location.index(columns.inner_x), location.index(columns.inner_y),
                                 location.index(columns.outer_x), location.index(columns.outer_y)};
    std::vector<std::size_t> valid_rows;
    for (std::size_t row = 0; row < location.rows(); ++row) {
        if (std::none_of(std::begin(walls), std::end(walls),
                         [&](std::size_t col) { return location.missing(row, col); }))
            valid_rows.push_back(row);
    }
    if (valid_rows.empty()) {
        std::cout << "⚠️ " << name << "没有有效的坐标数据\n";
        return;
    }

    std::vector<WallPoint> by_row(location.rows());
    try {
        const WallIndex index(location, columns);
        for (std::size_t row : valid_rows) by_row[row] = wall_point(location, row, index);
    } catch (const platform::Failure& error) {
        std::cout << "⚠️ " << name << "坐标转换失败: " << error.what() << "\n";
        return;
    }

    valid_rows = _order_by_actual_depth(location, std::move(valid_rows));

    // Down the outer wall, up the inner wall, closed at the shallowest point.
    std::vector<canvas::Point> outer, inner;
    for (std::size_t row : valid_rows) {
        outer.push_back({by_row[row].outer_x, by_row[row].outer_y});
        inner.push_back({by_row[row].inner_x, by_row[row].inner_y});
    }
    if (std::find(folded_sections.begin(), folded_sections.end(), name) != folded_sections.end()) {
        // The trajectory stage cuts the loops; a point file that still has them is cut here.
        std::vector<canvas::Point> path;
        double half = 0;
        for (std::size_t k = 0; k < outer.size(); ++k) {
            path.push_back({(outer[k].x + inner[k].x) / 2, (outer[k].y + inner[k].y) / 2});
            half = std::max(half, std::hypot(outer[k].x - inner[k].x, outer[k].y - inner[k].y) / 2);
        }
        core_function::cut_wall_loops(inner, path, half);
        core_function::cut_wall_loops(outer, path, half);
    }
    std::vector<canvas::Point> outline = outer;
    outline.insert(outline.end(), inner.rbegin(), inner.rend());
    outline.push_back(outline.front());
    area.polyline(outline, outline_style(edge_color), canvas::Layer::Lines);

    if (type_word == kCasingWord && hole_columns != nullptr) {
        if (legend_on("fill") && casing_color) {
            _fill_casing_with_scattered_points(area, location, columns, layer, *casing_color);
        }
        _draw_casing_head_triangle(area, location, valid_rows, columns, edge_color, layer);
        _draw_casing_hanger(area, location, valid_rows, columns, edge_color, layer);
    }
    std::cout << "✓ 绘制" << name << "轮廓，共 " << valid_rows.size() << " 个点\n";
}

void StratigraphyPlotter::_draw_casing_head_triangle(Figure& area, const Table& location,
                                                     const std::vector<std::size_t>& valid_rows,
                                                     const WallColumns& columns,
                                                     const std::string& edge_color, int layer) {
    try {
        // Deepest inner wall; on a horizontal stretch the point farthest along the well.
        std::optional<std::size_t> bottom;
        WallPoint best{};
        const WallIndex index(location, columns);
        for (std::size_t row : valid_rows) {
            const WallPoint p = wall_point(location, row, index);
            if (!bottom || p.inner_y > best.inner_y ||
                (p.inner_y == best.inner_y && p.inner_x + p.outer_x > best.inner_x + best.outer_x)) {
                bottom = row;
                best = p;
            }
        }
        if (!bottom) throw platform::Failure("没有有效的坐标点");
        const canvas::Point d = direction_at(location, *bottom);
        _draw_single_casing_head_triangle_with_direction(area, best.inner_x, best.inner_y, d.y, -d.x,
                                                         kMarkSize, edge_color);
        _draw_single_casing_head_triangle_with_direction(area, best.outer_x, best.outer_y, -d.x, -d.y,
                                                         kMarkSize, edge_color);
        std::cout << "✓ 绘制第" << layer << "层套管头三角形\n";
    } catch (const std::exception& error) {
        std::cout << "⚠️ 绘制第" << layer << "层套管头三角形失败: " << error.what() << "\n";
    }
}

void StratigraphyPlotter::_draw_casing_hanger(Figure& area, const Table& location,
                                              const std::vector<std::size_t>& valid_rows,
                                              const WallColumns& columns, const std::string& edge_color,
                                              int layer) {
    try {
        // Shallowest inner wall; on a horizontal stretch the point nearest the start of the well.
        std::optional<std::size_t> top;
        WallPoint best{};
        const WallIndex index(location, columns);
        for (std::size_t row : valid_rows) {
            const WallPoint p = wall_point(location, row, index);
            if (!top || p.inner_y < best.inner_y ||
                (p.inner_y == best.inner_y && p.inner_x + p.outer_x < best.inner_x + best.outer_x)) {
                top = row;
                best = p;
            }
        }
        if (!top) throw platform::Failure("没有有效的坐标点");
        // A string hung from the surface has no hanger (-0.0 compares equal to 0).
        if (best.inner_y == 0 || best.outer_y == 0) {
            std::cout << "✓ 第" << layer << "层套管起始位置纵坐标为0，跳过悬挂器绘制\n";
            return;
        }
        const canvas::Point d = direction_at(location, *top);
        _draw_single_casing_hanger_with_direction(area, best.inner_x, best.inner_y, d.x, d.y, kMarkSize,
                                                  edge_color);
        _draw_single_casing_hanger_with_direction(area, best.outer_x, best.outer_y, d.y, -d.x, kMarkSize,
                                                  edge_color);
        std::cout << "✓ 绘制第" << layer << "层悬挂器\n";
    } catch (const std::exception& error) {
        std::cout << "⚠️ 绘制第" << layer << "层悬挂器失败: " << error.what() << "\n";
    }
}

void StratigraphyPlotter::_draw_single_casing_head_triangle_with_direction(Figure& area, double x, double y,
                                                                           double dx, double dy, double size,
                                                                           const std::string& color) {
    const canvas::Point u = unit_or_default(dx, dy);
    const canvas::Point p{-u.y, u.x};
    const canvas::Point v1{x, y};
    const canvas::Point v2{x + size * u.x, y + size * u.y};
    const canvas::Point v3{x + size * p.x, y + size * p.y};
    canvas::ShapeStyle face;
    face.face = canvas::parse_color("black");
    face.alpha = 0.8;
    area.polygon({v1, v2, v3}, face, canvas::Layer::Shapes);
    area.polyline({v1, v2, v3, v1}, outline_style(color), canvas::Layer::Lines);
}

void StratigraphyPlotter::_draw_single_casing_hanger_with_direction(Figure& area, double x, double y,
                                                                    double dx, double dy, double size,
                                                                    const std::string& color) {
    const canvas::Point u = unit_or_default(dx, dy);
    const canvas::Point p{u.y, -u.x};
    const canvas::Point v1{x, y};
    const canvas::Point v2{x + size * u.x, y + size * u.y};
    const canvas::Point v3{x + size * u.x + size * p.x, y + size * u.y + size * p.y};
    const canvas::Point v4{x + size * p.x, y + size * p.y};
    const canvas::LineStyle style = outline_style(color);
    area.polyline({v1, v2, v3, v4, v1}, style, canvas::Layer::Lines);
    area.line(v1, v3, style, canvas::Layer::Lines);
    area.line(v2, v4, style, canvas::Layer::Lines);
}

}  // namespace plot_well
