#include "plot_well/plot_well.hpp"

namespace plot_well {

void StratigraphyPlotter::draw_hole_and_casing(Figure&, const Table&) {}

void StratigraphyPlotter::_draw_layer_contour(Figure&, const Table&, const WallColumns&, int,
                                              const std::string&,
                                              const std::optional<core_function::PaletteColor>&,
                                              const std::string&, const WallColumns*) {}

void StratigraphyPlotter::_draw_casing_head_triangle(Figure&, const Table&,
                                                     const std::vector<std::size_t>&,
                                                     const WallColumns&, const std::string&, int) {}

void StratigraphyPlotter::_draw_casing_hanger(Figure&, const Table&, const std::vector<std::size_t>&,
                                              const WallColumns&, const std::string&, int) {}

void StratigraphyPlotter::_draw_single_casing_head_triangle_with_direction(Figure&, double, double,
                                                                           double, double, double,
                                                                           const std::string&) {}

void StratigraphyPlotter::_draw_single_casing_hanger_with_direction(Figure&, double, double, double,
                                                                    double, double,
                                                                    const std::string&) {}

}  // namespace plot_well
