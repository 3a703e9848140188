#include "plot_well/plot_well.hpp"

namespace plot_well {

void StratigraphyPlotter::draw_drilling_fluid_design(Figure&, const Table&, double) {}
double StratigraphyPlotter::density_to_x(double density) const {
    return layer_width_cm + (density - 1.0) / 1.2 * drilling_fluid_width_cm;
}

}  // namespace plot_well
