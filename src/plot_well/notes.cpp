#include "plot_well/plot_well.hpp"

namespace plot_well {

void StratigraphyPlotter::draw_hole_and_casing_notes(Figure&, const Table&, const Table&, double,
                                                     double) {}

}  // namespace plot_well
