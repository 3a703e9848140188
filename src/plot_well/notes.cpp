// Inch notes of the hole sections and casing strings.
#include <algorithm>
#include <cmath>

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

canvas::TextStyle note_style(canvas::Color color) {
    canvas::TextStyle style;
    style.size_pt = 8;
    style.bold = true;
    style.color = color;
    style.ha = canvas::HAlign::Left;
    style.va = canvas::VAlign::Center;
    return style;
}

}  // namespace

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
            place_free_label(area, {x, section.top + 0.6 * (section.bottom - section.top)},
                             "井筒: " + section.note, style, bounds, LabelKind::HoleNote);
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
            const bool shared = section.bottom > a_y;
            const canvas::TextStyle style = note_style(color);
            const double line = area.measure_points("套管: " + section.note, style).second * 2.54 / 72;
            const double y = shared ? (is_horizontal_well ? kickoff_depth : a_y) + line * sharing++
                                    : section.top + 0.6 * (section.bottom - section.top);
            place_free_label(area, {x, y}, "套管: " + section.note, style, bounds, LabelKind::CasingNote,
                             section.layer);
        }
    }
}

}  // namespace plot_well
