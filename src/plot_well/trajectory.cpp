#include "plot_well/plot_well.hpp"

namespace plot_well {

std::optional<TrajectoryResult> StratigraphyPlotter::draw_trajectory_design(Figure&, const Table&, double,
                                                                            std::optional<VirtualPoint>,
                                                                            const Table*, bool) {
    return std::nullopt;
}
std::optional<VirtualPoint> StratigraphyPlotter::_calculate_virtual_point_from_location() const {
    return std::nullopt;
}

}  // namespace plot_well
