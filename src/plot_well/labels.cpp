// Placement of the plot's texts: each remembers its ink, so that later ones keep clear of it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "plot_well/plot_well.hpp"

namespace plot_well {

namespace canvas = platform::canvas;

namespace {

// One point of the picture at its nominal size, in drawing centimetres.
constexpr double kPointCm = 2.54 / 72;
// Space kept between the ink of two texts.
constexpr double kGapCm = 0.6 * kPointCm;

bool overlaps(const canvas::Box& a, const canvas::Box& b) {
    return a.x0 < b.x1 + kGapCm && b.x0 < a.x1 + kGapCm && a.y0 < b.y1 + kGapCm && b.y0 < a.y1 + kGapCm;
}

canvas::Box shifted(const canvas::Box& box, double dx, double dy) {
    return {box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy};
}

// The shift that brings [low, high] inside [min, max]; a span wider than the bounds keeps its
// start at min.
double shift_into(double low, double high, double min, double max) {
    if (high > max) return std::max(max - high, min - low);
    if (low < min) return min - low;
    return 0;
}

}  // namespace

void StratigraphyPlotter::_labels_for(const Figure& area) {
    if (labels_figure == area.serial()) return;
    placed_labels.clear();
    labels_figure = area.serial();
}

canvas::ItemId StratigraphyPlotter::draw_label(Figure& area, canvas::Point at, const std::string& text,
                                               const canvas::TextStyle& style, LabelKind kind) {
    _labels_for(area);
    const canvas::ItemId id = area.text(at, text, style);
    if (std::isfinite(at.x) && std::isfinite(at.y) && !text.empty())
        placed_labels.push_back({kind, text, area.ink_extent(id), style.color});
    return id;
}

canvas::ItemId StratigraphyPlotter::place_free_label(Figure& area, canvas::Point at, const std::string& text,
                                                     const canvas::TextStyle& style,
                                                     const canvas::Box& bounds, LabelKind kind,
                                                     int casing_layer) {
    _labels_for(area);
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || text.empty()) return area.text(at, text, style);
    const canvas::Box ink = area.ink_extent_at(at, text, style);
    const double dx = shift_into(ink.x0, ink.x1, bounds.x0, bounds.x1);
    const double dy = shift_into(ink.y0, ink.y1, bounds.y0, bounds.y1);
    const canvas::Box start = shifted(ink, dx, dy);

    auto free_at = [&](double offset) {
        const canvas::Box candidate = shifted(start, 0, offset);
        if (candidate.y0 < bounds.y0 - 1e-9 || candidate.y1 > bounds.y1 + 1e-9) return false;
        return std::none_of(placed_labels.begin(), placed_labels.end(),
                            [&](const PlacedLabel& placed) { return overlaps(candidate, placed.ink); });
    };
    // A line at a time, down before up at each distance.
    const double line = std::max(area.measure_points(text, style).second * kPointCm, kPointCm);
    const double reach = std::isfinite(bounds.y1 - bounds.y0) ? bounds.y1 - bounds.y0 : 200 * line;
    double offset = 0;
    bool found = free_at(0);
    for (int step = 1; !found && step * line <= reach + line; ++step) {
        for (double candidate : {step * line, -step * line}) {
            if (free_at(candidate)) {
                offset = candidate;
                found = true;
                break;
            }
        }
    }
    const canvas::ItemId id = area.text({at.x + dx, at.y + dy + offset}, text, style);
    placed_labels.push_back({kind, text, area.ink_extent(id), style.color, casing_layer});
    return id;
}

canvas::Box StratigraphyPlotter::well_structure_bounds() const {
    const double left = layer_width_cm + drilling_fluid_width_cm;
    return {left, 0, left + trajectory_width_cm,
            content_height_cm.value_or(std::numeric_limits<double>::infinity())};
}

}  // namespace plot_well
