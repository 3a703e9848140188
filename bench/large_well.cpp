#include "large_well.hpp"

#include "platform/json.hpp"

std::string large_well_document() {
    using platform::json::Json;
    const int strata = 500, holes = 200, casings = 200, fluids = 300;
    const double total_depth = 6000.0;
    Json doc = Json::object();
    doc["wellName"] = "基准测试 大型井";
    doc["wellType"] = "deviated well";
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
    doc["deviationData"] = {{"kickoffPoint_m", 2000.0},      {"deviationAngle_deg", 40.0},
                            {"targetPointA_m", 3200.0},      {"targetPointA_verticalDepth_m", 3000.0},
                            {"targetPointB_m", 5500.0},      {"REAL_kickoffPoint_m", 2050.0},
                            {"DistanceAB_m", 2300.0}};
    doc["legendConfig"] = {{"fill", true}};
    return platform::json::dump(doc);
}
