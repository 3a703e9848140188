#include "plot_well/plot_well.hpp"

namespace plot_well {

std::optional<PilotGuideLine> StratigraphyPlotter::load_and_map_pilot_hole_guide_line() const {
    return std::nullopt;
}

void StratigraphyPlotter::draw_pilot_hole_guide_line(Figure&, double) {}

}  // namespace plot_well
