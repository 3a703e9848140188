#include "plot_well/plot_well.hpp"

namespace plot_well {

void StratigraphyPlotter::_fill_casing_with_scattered_points(Figure&, const Table&, const WallColumns&,
                                                             int, const core_function::PaletteColor&) {}

double StratigraphyPlotter::_get_casing_fill_thickness_for_point(const Table&, std::size_t, int) const {
    return _get_default_casing_fill_thickness();
}

double StratigraphyPlotter::_get_default_casing_fill_thickness() const { return 0.13333333333333333; }

void StratigraphyPlotter::_fill_casing_points_along_direction(Figure&, double, double, double, double,
                                                              double, const std::string&,
                                                              const std::string&) {}

}  // namespace plot_well
