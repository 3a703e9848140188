#include "large_well.hpp"

#include "platform/json.hpp"

namespace {

std::string generated_well(const char* name, const char* type, int strata, int holes, int casings, int fluids,
                           double total_depth, platform::json::Json deviation) {
    using platform::json::Json;
    Json doc = Json::object();
    doc["wellName"] = name;
    doc["wellType"] = type;
    doc["totalDepth_m"] = total_depth;
    Json layers = Json::array();
    for (int i = 0; i < strata; ++i) {
        // Uneven thicknesses, so that many layers are raised to the minimum.
        double top = total_depth * i / strata;
        double bottom = total_depth * (i + 1) / strata;
        layers.push_back({{"name", "地层" + std::to_string(i + 1)}, {"topDepth_m", top}, {"bottomDepth_m", bottom}});
    }
    doc["stratigraphy"] = layers;
    Json fluid = Json::array();
    for (int i = 0; i < fluids; ++i) {
        double top = total_depth * i / fluids, bottom = total_depth * (i + 1) / fluids;
        double pore = 1.0 + 0.5 * i / fluids;
        fluid.push_back({{"topDepth_m", top},
                         {"bottomDepth_m", bottom},
                         {"porePressure_gcm3", pore},
                         {"pressureWindow_gcm3", {{"min", pore + 0.05}, {"max", pore + 0.2}}}});
    }
    doc["drillingFluidAndPressure"] = fluid;
    Json hole_sections = Json::array(), casing_sections = Json::array();
    for (int i = 0; i < holes; ++i) {
        double top = total_depth * i / holes, bottom = total_depth * (i + 1) / holes;
        hole_sections.push_back({{"topDepth_m", top},
                                 {"bottomDepth_m", bottom},
                                 {"diameter_mm", 660.4 - 2.5 * i},
                                 {"note_in", "段" + std::to_string(i + 1)}});
    }
    for (int i = 0; i < casings; ++i) {
        double bottom = total_depth * (i + 1) / casings;
        casing_sections.push_back({{"topDepth_m", i % 3 == 0 ? 0.0 : bottom * 0.5},
                                   {"bottomDepth_m", bottom},
                                   {"od_mm", 508.0 - 2.0 * i},
                                   {"note_in", "套" + std::to_string(i + 1)}});
    }
    doc["wellboreStructure"] = {{"holeSections", hole_sections}, {"casingSections", casing_sections}};
    doc["deviationData"] = std::move(deviation);
    doc["legendConfig"] = {{"fill", true}};
    return platform::json::dump(doc);
}

}  // namespace

std::string large_well_document() {
    return generated_well("基准测试 大型井", "deviated well", 500, 200, 200, 300, 6000.0,
                          {{"kickoffPoint_m", 2000.0},
                           {"deviationAngle_deg", 40.0},
                           {"targetPointA_m", 3200.0},
                           {"targetPointA_verticalDepth_m", 3000.0},
                           {"targetPointB_m", 5500.0},
                           {"REAL_kickoffPoint_m", 2050.0},
                           {"DistanceAB_m", 2300.0}});
}

std::string large_horizontal_well_document() {
    return generated_well("基准测试 大型水平井", "horizontal well", 400, 150, 150, 200, 6000.0,
                          {{"kickoffPoint_m", 2300.0},
                           {"deviationAngle_deg", 90.0},
                           {"targetPointA_m", 3100.0},
                           {"targetPointA_verticalDepth_m", 2809.3},
                           {"targetPointB_m", 5800.0},
                           {"REAL_kickoffPoint_m", 2300.0},
                           {"DistanceAB_m", 2700.0}});
}

std::string many_fluid_intervals_document() {
    // As many mud intervals as a document may hold, each with its two labels to place.
    return generated_well("基准测试 多钻井液段井", "deviated well", 20, 4, 4, 10000, 4000.0,
                          {{"kickoffPoint_m", 1500.0},
                           {"deviationAngle_deg", 30.0},
                           {"targetPointA_m", 2600.0},
                           {"targetPointA_verticalDepth_m", 2500.0},
                           {"targetPointB_m", 3800.0},
                           {"REAL_kickoffPoint_m", 1500.0},
                           {"DistanceAB_m", 1200.0}});
}
