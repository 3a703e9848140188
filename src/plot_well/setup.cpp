#include "plot_well/plot_well.hpp"

namespace plot_well {

StratigraphyPlotter::StratigraphyPlotter(std::string stratigraphy_csv, std::string drilling_fluid_csv,
                                         std::string deviation_csv, std::string hole_sections_csv,
                                         std::string casing_sections_csv, std::string well_data_json,
                                         std::string location_csv)
    : stratigraphy_csv(std::move(stratigraphy_csv)),
      drilling_fluid_csv(std::move(drilling_fluid_csv)),
      deviation_csv(std::move(deviation_csv)),
      hole_sections_csv(std::move(hole_sections_csv)),
      casing_sections_csv(std::move(casing_sections_csv)),
      well_data_json(std::move(well_data_json)),
      location_csv(std::move(location_csv)) {}

Json StratigraphyPlotter::load_well_data() const { return Json::object(); }
Json StratigraphyPlotter::load_legend_config() const { return Json::object(); }
void StratigraphyPlotter::detect_side_tracking_status() {}
std::string StratigraphyPlotter::detect_well_type(const Json&) { return "straight well"; }
void StratigraphyPlotter::adjust_trajectory_width() {}
Table StratigraphyPlotter::load_stratigraphy_data() const { return {}; }
Table StratigraphyPlotter::load_drilling_fluid_data() const { return {}; }
Table StratigraphyPlotter::load_deviation_data() const { return {}; }
Table StratigraphyPlotter::load_location_data() const { return {}; }
Table StratigraphyPlotter::load_hole_sections_data() const { return {}; }
Table StratigraphyPlotter::load_casing_sections_data() const { return {}; }
void StratigraphyPlotter::process() {}
bool StratigraphyPlotter::legend_on(const std::string&) const { return false; }

void main() {}

}  // namespace plot_well
