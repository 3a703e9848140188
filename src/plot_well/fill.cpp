// SPDX-License-Identifier: Apache-2.0
// Dotted fill of the casing annuli.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "platform/errors.hpp"
#include "platform/numfmt.hpp"
#include "plot_well/plot_well.hpp"

namespace plot_well {

namespace canvas = render::canvas;

namespace {

constexpr double kDefaultFillThickness = 0.13333333333333333;
constexpr double kSmallestThickness = 0.001;
constexpr double kDotDiameterPt = 2.0;
constexpr double kDotAlpha = 0.6;

double required_number(const Table& location, std::size_t row, std::size_t col, const std::string& column) {
    const std::optional<double> number = location.number(row, col);
    if (!number)
        throw platform::Failure("无法将 '" + location.raw(row, col) + "' 转换为数值 (列 " + column + ")");
    return *number;
}

}  // namespace

void StratigraphyPlotter::_fill_casing_with_scattered_points(
    Figure& area, const Table& location, const WallColumns& columns, int layer,
    const core_function::PaletteColor& casing_color) {
    const std::string layer_text = std::to_string(layer);
    try {
        const std::string value_columns[] = {columns.inner_x, columns.inner_y,  columns.outer_x,
                                             columns.outer_y, "方向向量横坐标", "方向向量纵坐标"};
        std::vector<std::size_t> indices;
        for (const std::string& column : value_columns) indices.push_back(location.index(column));
        std::vector<std::size_t> rows;
        for (std::size_t row = 0; row < location.rows(); ++row) {
            if (std::none_of(indices.begin(), indices.end(),
                             [&](std::size_t col) { return location.missing(row, col); }))
                rows.push_back(row);
        }
        if (rows.empty()) {
            std::cout << "⚠️ 第" << layer_text << "层套管数据不完整，跳过散装点填充\n";
            return;
        }
        // value_columns[k] is at indices[k]: inner x, inner y, outer x, outer y, dx, dy.
        auto value = [&](std::size_t row, std::size_t k) {
            return required_number(location, row, indices[k], value_columns[k]);
        };
        for (std::size_t row : rows)
            for (std::size_t k = 0; k < indices.size(); ++k) value(row, k);
        rows = _order_by_actual_depth(location, std::move(rows));
        std::cout << "✓ 第" << layer_text << "层套管选中 " << rows.size() << " 个点进行散装点填充\n";

        const std::string dot_color = core_function::ColorUtils::lighten_color(casing_color, 0.4);
        const std::string thickness_column = "第" + layer_text + "层套管填充厚度";
        const bool has_thickness = location.has(thickness_column);
        const std::size_t thickness_col = has_thickness ? location.index(thickness_column) : 0;
        std::optional<canvas::Color> dot_rgba;
        try {
            dot_rgba = canvas::parse_color(dot_color);
        } catch (const std::exception&) {
            // Each point then tells its own failure below.
        }
        std::vector<canvas::Point> points;
        // The dots of one wall point, as _fill_casing_points_along_direction draws them; its
        // label is only made for a failure.
        auto fill_along = [&](double x, double y, double ux, double uy, double thickness, std::size_t row,
                              const char* side) {
            auto label = [&] { return "第" + layer_text + "层" + side + "套管点" + std::to_string(row); };
            if (!dot_rgba) {
                _fill_casing_points_along_direction(area, x, y, ux, uy, thickness, dot_color, label());
                return;
            }
            try {
                const double step = thickness / 3;
                points.clear();
                for (double d : {0.0, step, 2 * step, thickness}) points.push_back({x + ux * d, y + uy * d});
                area.dots(points, kDotDiameterPt, *dot_rgba, kDotAlpha, canvas::Layer::Shapes);
            } catch (const std::exception& error) {
                std::cout << "⚠️ 填充套管散装点失败 (" << label() << "): " << error.what()
                          << "\n";
            }
        };
        for (std::size_t row : rows) {
            // As _get_casing_fill_thickness_for_point, with the column looked up once.
            double thickness = 0;
            if (!has_thickness || location.missing(row, thickness_col)) {
                thickness = _get_default_casing_fill_thickness();
            } else {
                const std::optional<double> given = location.number(row, thickness_col);
                thickness = !given || std::isnan(*given) || *given <= kSmallestThickness
                                ? _get_default_casing_fill_thickness()
                                : *given;
            }
            const double dx = value(row, 4);
            const double dy = value(row, 5);
            const double length = std::hypot(dx, dy);
            const double ux = length == 0 ? 1.0 : dx / length;
            const double uy = length == 0 ? 0.0 : dy / length;
            fill_along(value(row, 0), value(row, 1), ux, uy, thickness, row, "内侧");
            fill_along(value(row, 2), value(row, 3), -ux, -uy, thickness, row, "外侧");
        }
        std::cout << "✓ 第" << layer_text << "层套管散装点填充完成\n";
    } catch (const std::exception& error) {
        std::cout << "⚠️ 第" << layer_text << "层套管散装点填充失败: " << error.what() << "\n";
    }
}

double StratigraphyPlotter::_get_casing_fill_thickness_for_point(const Table& location, std::size_t row,
                                                                 int layer) const {
    try {
        const std::string column = "第" + std::to_string(layer) + "层套管填充厚度";
        if (!location.has(column) || location.missing(row, column))
            return _get_default_casing_fill_thickness();
        const std::optional<double> thickness = location.number(row, column);
        // Not a number, or too thin to show (the casing may even be wider than the hole).
        if (!thickness || std::isnan(*thickness) || *thickness <= kSmallestThickness)
            return _get_default_casing_fill_thickness();
        return *thickness;
    } catch (const std::exception&) {
        return _get_default_casing_fill_thickness();
    }
}

double StratigraphyPlotter::_get_default_casing_fill_thickness() const {
    std::cout << "✓ 使用默认套管填充厚度: " << platform::numfmt::fixed(kDefaultFillThickness, 4) << "cm\n";
    return kDefaultFillThickness;
}

void StratigraphyPlotter::_fill_casing_points_along_direction(Figure& area, double x, double y, double ux,
                                                              double uy, double thickness,
                                                              const std::string& color,
                                                              const std::string& label) {
    try {
        // Evenly spaced from the wall point, both ends included.
        const double step = thickness / 3;
        const double distances[] = {0.0, step, 2 * step, thickness};
        std::vector<canvas::Point> points;
        for (double d : distances) points.push_back({x + ux * d, y + uy * d});
        area.dots(points, kDotDiameterPt, canvas::parse_color(color), kDotAlpha, canvas::Layer::Shapes);
    } catch (const std::exception& error) {
        std::cout << "⚠️ 填充套管散装点失败 (" << label << "): " << error.what() << "\n";
    }
}

}  // namespace plot_well
