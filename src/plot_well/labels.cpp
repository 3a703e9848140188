// Placement of the plot's texts: each remembers its ink, so that later ones keep clear of it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "plot_well/plot_well.hpp"

namespace plot_well {

namespace canvas = render::canvas;

namespace {

// One point of the picture at its nominal size, in drawing centimetres.
constexpr double kPointCm = 2.54 / 72;
// Space kept between the ink of two texts.
constexpr double kGapCm = 0.6 * kPointCm;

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

    // The vertical offsets at which the text would meet a text beside or under it, merged.
    std::vector<std::pair<double, double>> blocked;
    for (const PlacedLabel& placed : placed_labels) {
        if (!(start.x0 < placed.ink.x1 + kGapCm && placed.ink.x0 < start.x1 + kGapCm)) continue;
        blocked.emplace_back(placed.ink.y0 - kGapCm - start.y1, placed.ink.y1 + kGapCm - start.y0);
    }
    std::sort(blocked.begin(), blocked.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& span : blocked) {
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    auto free_at = [&](double offset) {
        if (start.y0 + offset < bounds.y0 - 1e-9 || start.y1 + offset > bounds.y1 + 1e-9) return false;
        const auto after =
            std::upper_bound(merged.begin(), merged.end(), offset,
                             [](double value, const auto& span) { return value < span.first; });
        return after == merged.begin() || !(offset < std::prev(after)->second);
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
