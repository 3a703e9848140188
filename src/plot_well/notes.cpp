// SPDX-License-Identifier: Apache-2.0
// Inch notes of the hole sections and casing strings.
#include <algorithm>
#include <cmath>
#include <limits>

#include "plot_well/plot_well.hpp"

namespace plot_well {

namespace canvas = render::canvas;

namespace {

struct Section {
    double top, bottom;
    std::string note;
    int layer;  // row number in the file, from 1: the section's layer in location.csv
};

// Rows ordered by mapped top; equal tops keep their file order, missing tops go last.
std::vector<Section> sections_by_mapped_top(const Table& table) {
    const std::size_t top_column = table.index("映射顶部_cm");
    const std::size_t bottom_column = table.index("映射底部_cm");
    const std::size_t note_column = table.index("备注_in");
    // The trajectory stage numbers the layers in file order, leaving out rows without a top depth.
    const std::optional<std::size_t> depth_column =
        table.has("顶部深度_m") ? std::optional<std::size_t>(table.index("顶部深度_m")) : std::nullopt;
    std::vector<Section> sections;
    int layer = 0;
    for (std::size_t row = 0; row < table.rows(); ++row) {
        const bool numbered = !depth_column || !table.missing(row, *depth_column);
        if (numbered) ++layer;
        sections.push_back({table.number(row, top_column).value_or(std::nan("")),
                            table.number(row, bottom_column).value_or(std::nan("")),
                            table.text(row, note_column).value_or(""), numbered ? layer : 0});
    }
    std::stable_sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) {
        if (std::isnan(b.top)) return !std::isnan(a.top);
        return a.top < b.top;
    });
    return sections;
}

canvas::TextStyle note_style(canvas::Color color) { return bold_note_style(8, color); }

// Just right of a string's rightmost wall near the height `y`, where its note reads as its own.
std::optional<double> right_of_walls_at(const std::vector<canvas::Point>& walls, double y) {
    constexpr double kNearCm = 0.2, kGapCm = 0.25;
    std::optional<double> right;
    for (const canvas::Point& p : walls)
        if (std::fabs(p.y - y) <= kNearCm && (!right || p.x > *right)) right = p.x;
    if (right) *right += kGapCm;
    return right;
}

}  // namespace

canvas::TextStyle bold_note_style(double size_pt, canvas::Color color) {
    canvas::TextStyle style;
    style.size_pt = size_pt;
    style.bold = true;
    style.color = color;
    style.ha = canvas::HAlign::Left;
    style.va = canvas::VAlign::Center;
    return style;
}

std::optional<canvas::Point> nearest_point(const std::vector<canvas::Point>& points, canvas::Point to) {
    std::optional<canvas::Point> nearest;
    double best = std::numeric_limits<double>::infinity();
    for (const canvas::Point& p : points) {
        const double d = std::hypot(p.x - to.x, p.y - to.y);
        if (d < best) {
            best = d;
            nearest = p;
        }
    }
    return nearest;
}

void StratigraphyPlotter::remember_section_walls(const Table& location) {
    section_walls.clear();
    hole_outlines.clear();
    path_by_depth.clear();
    tvd_by_depth.clear();
    if (!location.has("实际深度_m")) return;
    std::vector<std::size_t> all(location.rows());
    for (std::size_t r = 0; r < all.size(); ++r) all[r] = r;
    const std::vector<std::size_t> rows = _order_by_actual_depth(location, all);
    if (location.has("横坐标") && location.has("纵坐标")) {
        const std::size_t md = location.index("实际深度_m");
        const std::size_t x = location.index("横坐标"), y = location.index("纵坐标");
        for (std::size_t r : rows) {
            const auto depth = location.number(r, md), px = location.number(r, x), py = location.number(r, y);
            if (depth && px && py) path_by_depth.push_back({*depth, {*px, *py}});
        }
    }
    // A surveyed well carries its vertical depths; nothing needs to be read back off the drawing.
    if (location.has("垂深_m")) {
        const std::size_t md = location.index("实际深度_m"), tvd = location.index("垂深_m");
        for (std::size_t r : rows) {
            const auto depth = location.number(r, md), vertical = location.number(r, tvd);
            if (depth && vertical) tvd_by_depth.push_back({*depth, *vertical});
        }
    }
    for (const std::string& name : location.columns()) {
        // One pass per section: at its outer x column.
        const std::size_t first = name.find("第"), word = name.find("层");
        if (first != 0 || word == std::string::npos) continue;
        const std::string rest = name.substr(word + std::string("层").size());
        for (const std::string type : {"井筒", "套管"}) {
            if (rest != type + "外侧横坐标") continue;
            const std::string head = name.substr(0, word + std::string("层").size()) + type;
            if (!location.has(head + "外侧纵坐标") || !location.has(head + "内侧横坐标") ||
                !location.has(head + "内侧纵坐标"))
                continue;
            int layer = 0;
            try {
                layer = std::stoi(name.substr(first + std::string("第").size()));
            } catch (const std::exception&) {
                continue;
            }
            const std::size_t ox = location.index(head + "外侧横坐标"),
                              oy = location.index(head + "外侧纵坐标");
            const std::size_t ix = location.index(head + "内侧横坐标"),
                              iy = location.index(head + "内侧纵坐标");
            std::vector<canvas::Point> outer, inner;
            for (std::size_t r : rows) {
                const auto a = location.number(r, ox), b = location.number(r, oy);
                const auto c = location.number(r, ix), d = location.number(r, iy);
                if (!a || !b || !c || !d) continue;
                outer.push_back({*a, *b});
                inner.push_back({*c, *d});
            }
            std::vector<canvas::Point>& walls = section_walls[{type, layer}];
            walls = outer;
            walls.insert(walls.end(), inner.begin(), inner.end());
            if (type == "井筒" && outer.size() > 1) {
                std::vector<canvas::Point> outline = outer;
                outline.insert(outline.end(), inner.rbegin(), inner.rend());
                hole_outlines[layer] = std::move(outline);
            }
        }
    }
}

void StratigraphyPlotter::draw_hole_and_casing_notes(Figure& area, const Table& hole_sections,
                                                     const Table& casing_sections, double a_y,
                                                     double kickoff_depth) {
    const double left = layer_width_cm + drilling_fluid_width_cm;
    const double width = trajectory_width_cm;

    const canvas::Box bounds = well_structure_bounds();
    if (legend_on("holeLegend") && hole_sections.rows() > 0) {
        const double x = is_horizontal_well ? left + width / 6 : left + width / 4;
        const canvas::TextStyle style = note_style(canvas::parse_color("gray"));
        for (const Section& section : sections_by_mapped_top(hole_sections)) {
            const canvas::Point at{x, section.top + 0.6 * (section.bottom - section.top)};
            const std::vector<canvas::Point>& walls = section_walls[{"井筒", section.layer}];
            place_free_label(area, {at,
                                    "井筒: " + section.note,
                                    style,
                                    bounds,
                                    LabelKind::HoleNote,
                                    0,
                                    nearest_point(walls, at),
                                    {},
                                    &walls});
        }
    }

    if (legend_on("casingLegend") && casing_sections.rows() > 0) {
        const double x = (is_horizontal_well || well_type == "deviated well") ? left + 2 * width / 3
                                                                              : left + 3 * width / 4;
        const std::vector<Section> sections = sections_by_mapped_top(casing_sections);
        // A note takes its own string's colour: the strings are coloured in file order.
        const auto colors = core_function::ColorUtils::get_casing_colors(int(sections.size()));
        int sharing = 0;
        for (const Section& section : sections) {
            const auto outline = casing_outline_colors.find(section.layer);
            const canvas::Color color = outline != casing_outline_colors.end() ? outline->second
                                        : section.layer > 0
                                            ? colors[std::size_t(section.layer - 1)].resolved()
                                            : colors.back().resolved();
            // Strings reaching the deviated part share one line at A (or the kickoff of a horizontal
            // well): there they stand one under the other, in order.
            // A surveyed path has no common tangent: each note starts beside its own string.
            const bool surveyed = !tvd_by_depth.empty();
            const bool shared = !surveyed && section.bottom > a_y;
            const canvas::TextStyle style = note_style(color);
            const double line = area.measure_points("套管: " + section.note, style).second * 2.54 / 72;
            const double y = shared ? (is_horizontal_well ? kickoff_depth : a_y) + line * sharing++
                                    : section.top + 0.6 * (section.bottom - section.top);
            const std::vector<canvas::Point>& walls = section_walls[{"套管", section.layer}];
            const double note_x = surveyed ? right_of_walls_at(walls, y).value_or(x) : x;
            place_free_label(area, {{note_x, y},
                                    "套管: " + section.note,
                                    style,
                                    bounds,
                                    LabelKind::CasingNote,
                                    section.layer,
                                    nearest_point(walls, {x, y}),
                                    {},
                                    &walls});
        }
    }
}

}  // namespace plot_well
