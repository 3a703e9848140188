#include "plot_well/plot_well.hpp"

namespace plot_well {

void StratigraphyPlotter::create_combined_plot(const Table&, const Table&, const Table&, const Table&,
                                               const Table&, const std::string&,
                                               std::optional<VirtualPoint>, bool) {}
std::vector<platform::canvas::Color> StratigraphyPlotter::get_layer_colors(int) { return {}; }
void StratigraphyPlotter::draw_depth_legend(Figure&, const Table&, double) {}

}  // namespace plot_well
