// SPDX-License-Identifier: Apache-2.0
// The drilling-fluid design column: density scale, pore pressure lines, mud density windows.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/numfmt.hpp"
#include "plot_well/plot_well.hpp"

namespace plot_well {

namespace canvas = render::canvas;
using platform::numfmt::shortest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

canvas::TextStyle label_style(bool bold, const canvas::Color& color, canvas::HAlign ha, canvas::VAlign va) {
    canvas::TextStyle style;
    style.size_pt = 8;
    style.bold = bold;
    style.color = color;
    style.ha = ha;
    style.va = va;
    return style;
}

}  // namespace

double StratigraphyPlotter::density_to_x(double density) const {
    return layer_width_cm + (density - 1.0) / 1.2 * drilling_fluid_width_cm;
}

void StratigraphyPlotter::draw_drilling_fluid_design(Figure& area, const Table& drilling_fluid,
                                                     double content_height) {
    const canvas::Color black = canvas::parse_color("black");
    const canvas::Color red = canvas::parse_color("red");
    const canvas::Color lightblue = canvas::parse_color("lightblue");

    canvas::ShapeStyle band;
    band.face = canvas::parse_color("white");
    band.edge = black;
    band.edge_width_pt = 1.0;
    area.rectangle(layer_width_cm, 0, drilling_fluid_width_cm, content_height, band);

    for (const char* label : {"1.0", "1.3", "1.6", "1.9", "2.2"}) {
        double density = 0;
        platform::numfmt::parse_real(label, density);
        draw_label(area, {density_to_x(density), -0.3}, label,
                   label_style(false, black, canvas::HAlign::Center, canvas::VAlign::Top),
                   LabelKind::DensityScale);
    }

    // The scale's unit, above its digits.
    draw_label(area, {density_to_x(1.6), -0.66}, "g/cm³",
               label_style(false, black, canvas::HAlign::Center, canvas::VAlign::Top),
               LabelKind::DensityScale);

    if (drilling_fluid.rows() == 0) return;
    const std::size_t top_col = drilling_fluid.index("映射顶部_cm");
    const std::size_t bottom_col = drilling_fluid.index("映射底部_cm");
    const std::size_t pore_col = drilling_fluid.index("孔隙压力_gcm3");
    const std::size_t min_col = drilling_fluid.index("泥浆密度窗口最小值_gcm3");
    const std::size_t max_col = drilling_fluid.index("泥浆密度窗口最大值_gcm3");

    const canvas::Box bounds{layer_width_cm, 0, layer_width_cm + drilling_fluid_width_cm,
                             content_height_cm.value_or(std::numeric_limits<double>::infinity())};
    canvas::LineStyle pore_line{red, 2, 1, canvas::solid()};
    canvas::LineStyle window_edge{lightblue, 1, 1, canvas::solid()};
    canvas::ShapeStyle window;
    window.face = lightblue;
    window.alpha = 0.3;

    for (std::size_t r = 0; r < drilling_fluid.rows(); ++r) {
        const double top = drilling_fluid.number(r, top_col).value_or(kNaN);
        const double bottom = drilling_fluid.number(r, bottom_col).value_or(kNaN);
        const double middle = (top + bottom) / 2;
        const double pore = drilling_fluid.number(r, pore_col).value_or(kNaN);
        const double low = drilling_fluid.number(r, min_col).value_or(kNaN);
        const double high = drilling_fluid.number(r, max_col).value_or(kNaN);
        const double pore_x = density_to_x(pore);
        const double low_x = density_to_x(low);
        const double high_x = density_to_x(high);

        if (finite(pore_x, top) && std::isfinite(bottom))
            area.line({pore_x, top}, {pore_x, bottom}, pore_line);
        if (finite(low_x, high_x) && finite(top, bottom)) {
            // The window is drawn between its two bounds whichever way round the table gives them.
            area.rectangle(std::min(low_x, high_x), std::min(top, bottom), std::fabs(high_x - low_x),
                           std::fabs(bottom - top), window);
        }
        if (finite(top, bottom)) {
            if (std::isfinite(low_x)) area.line({low_x, top}, {low_x, bottom}, window_edge);
            if (std::isfinite(high_x)) area.line({high_x, top}, {high_x, bottom}, window_edge);
        }
        // The labels keep clear of the lines and of each other, within the band.
        if (finite(pore_x, middle))
            place_free_label(area, {pore_x - 0.1, middle}, shortest(pore),
                             label_style(true, red, canvas::HAlign::Right, canvas::VAlign::Center), bounds,
                             LabelKind::FluidLabel, 0, canvas::Point{pore_x, middle});
        if (finite(low_x, middle)) {
            // Where every leader from the middle would cross the pore label there, the leader
            // starts on the window's edge at the label's height instead.
            std::vector<canvas::Point>& edge = window_edges.emplace_back();
            const double length = std::fabs(bottom - top);
            const int steps = static_cast<int>(std::clamp(length / 0.05, 1.0, 400.0));
            for (int i = 0; i <= steps; ++i) edge.push_back({low_x, top + (bottom - top) * i / steps});
            LabelRequest request;
            request.at = {low_x, middle};
            request.text = shortest(low) + "-" + shortest(high);
            request.style = label_style(false, black, canvas::HAlign::Left, canvas::VAlign::Center);
            request.bounds = bounds;
            request.kind = LabelKind::FluidLabel;
            request.feature = canvas::Point{low_x, middle};
            request.fallback_feature_points = &edge;
            place_free_label(area, request);
        }
    }
}

}  // namespace plot_well
