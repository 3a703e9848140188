// SPDX-License-Identifier: Apache-2.0
#include "large_well.hpp"

#include <algorithm>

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
        layers.push_back(
            {{"name", "地层" + std::to_string(i + 1)}, {"topDepth_m", top}, {"bottomDepth_m", bottom}});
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
                           {"targetPointB_m", 5800.0},
                           {"REAL_kickoffPoint_m", 2050.0},
                           {"DistanceAB_m", 2600.0}});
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
                           {"targetPointB_m", 3900.0},
                           {"REAL_kickoffPoint_m", 1500.0},
                           {"DistanceAB_m", 1300.0}});
}

namespace {

struct Interval {
    const char* name;
    double top, bottom;
};
struct Section {
    double top, bottom, diameter_mm;
    const char* note;
};

std::string offshore_well(const char* name, const char* type, double total_depth,
                          const std::vector<Interval>& formations, const std::vector<Section>& holes,
                          const std::vector<Section>& casings, platform::json::Json deviation) {
    using platform::json::Json;
    Json doc = Json::object();
    doc["wellName"] = name;
    doc["wellType"] = type;
    doc["totalDepth_m"] = total_depth;
    Json layers = Json::array();
    for (const Interval& f : formations)
        layers.push_back({{"name", f.name}, {"topDepth_m", f.top}, {"bottomDepth_m", f.bottom}});
    doc["stratigraphy"] = layers;
    Json fluid = Json::array();
    const int windows = 7;
    for (int i = 0; i < windows; ++i) {
        const double top = total_depth * i / windows, bottom = total_depth * (i + 1) / windows;
        const double pore = 1.03 + 0.09 * i;
        fluid.push_back({{"topDepth_m", top},
                         {"bottomDepth_m", bottom},
                         {"porePressure_gcm3", pore},
                         {"pressureWindow_gcm3", {{"min", pore + 0.04}, {"max", pore + 0.25}}}});
    }
    doc["drillingFluidAndPressure"] = fluid;
    Json hole_sections = Json::array(), casing_sections = Json::array();
    for (const Section& h : holes)
        hole_sections.push_back({{"topDepth_m", h.top},
                                 {"bottomDepth_m", h.bottom},
                                 {"diameter_mm", h.diameter_mm},
                                 {"note_in", h.note}});
    for (const Section& c : casings)
        casing_sections.push_back({{"topDepth_m", c.top},
                                   {"bottomDepth_m", c.bottom},
                                   {"od_mm", c.diameter_mm},
                                   {"note_in", c.note}});
    doc["wellboreStructure"] = {{"holeSections", hole_sections}, {"casingSections", casing_sections}};
    doc["deviationData"] = std::move(deviation);
    doc["legendConfig"] = {{"fill", true}};
    return platform::json::dump(doc);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> north_sea_style_documents() {
    const std::vector<Interval> formations = {
        {"Nordland 群", 0, 1050},     {"Hordaland 群", 1050, 2070},    {"Rogaland 群", 2070, 2320},
        {"Shetland 群", 2320, 2680},  {"Cromer Knoll 群", 2680, 2790}, {"Viking 群", 2790, 2980},
        {"Draupne 组", 2980, 3050},   {"Heather 组", 3050, 3120},      {"Vestland 群", 3120, 3330},
        {"Hugin 组", 3330, 3460},     {"Sleipner 组", 3460, 3560},     {"Skagerrak 组", 3560, 4100},
        {"Smith Bank 组", 4100, 4700}};
    auto down_to = [&](double depth) {
        std::vector<Interval> cut;
        for (const Interval& f : formations)
            if (f.top < depth) cut.push_back({f.name, f.top, std::min(f.bottom, depth)});
        return cut;
    };
    std::vector<std::pair<std::string, std::string>> wells;
    wells.emplace_back("north_sea_deviated",
                       offshore_well("北海式 斜井 A-12", "deviated well", 3520, down_to(3520),
                                     {{0, 220, 914.4, "36\""},
                                      {220, 1000, 660.4, "26\""},
                                      {1000, 2300, 444.5, "17 1/2\""},
                                      {2300, 3100, 311.2, "12 1/4\""},
                                      {3100, 3520, 215.9, "8 1/2\""}},
                                     {{0, 218, 762.0, "30\""},
                                      {0, 995, 508.0, "20\""},
                                      {0, 2295, 339.7, "13 3/8\""},
                                      {0, 3095, 244.5, "9 5/8\""},
                                      {2950, 3515, 177.8, "7\" 尾管"}},
                                     {{"kickoffPoint_m", 450.0},
                                      {"deviationAngle_deg", 32.0},
                                      {"targetPointA_m", 2300.0},
                                      {"targetPointA_verticalDepth_m", 2010.0},
                                      {"targetPointB_m", 3500.0},
                                      {"REAL_kickoffPoint_m", 470.0},
                                      {"DistanceAB_m", 1200.0}}));
    wells.emplace_back("north_sea_horizontal",
                       offshore_well("北海式 水平井 F-5H", "horizontal well", 4600, down_to(3560),
                                     {{0, 210, 914.4, "36\""},
                                      {210, 1020, 444.5, "17 1/2\""},
                                      {1020, 2650, 311.2, "12 1/4\""},
                                      {2650, 3300, 215.9, "8 1/2\""},
                                      {3300, 4600, 152.4, "6\""}},
                                     {{0, 208, 762.0, "30\""},
                                      {0, 1015, 339.7, "13 3/8\""},
                                      {0, 2645, 244.5, "9 5/8\""},
                                      {2500, 3295, 177.8, "7\" 尾管"},
                                      {3200, 4590, 114.3, "4 1/2\" 筛管"}},
                                     {{"kickoffPoint_m", 1800.0},
                                      {"deviationAngle_deg", 90.0},
                                      {"targetPointA_m", 3300.0},
                                      {"targetPointA_verticalDepth_m", 2950.0},
                                      {"targetPointB_m", 4600.0},
                                      {"REAL_kickoffPoint_m", 1800.0},
                                      {"DistanceAB_m", 1300.0}}));
    wells.emplace_back("north_sea_deep",
                       offshore_well("北海式 深斜井 C-3", "deviated well", 4700, down_to(4700),
                                     {{0, 230, 914.4, "36\""},
                                      {230, 1100, 660.4, "26\""},
                                      {1100, 2700, 444.5, "17 1/2\""},
                                      {2700, 3900, 311.2, "12 1/4\""},
                                      {3900, 4700, 215.9, "8 1/2\""}},
                                     {{0, 228, 762.0, "30\""},
                                      {0, 1095, 508.0, "20\""},
                                      {0, 2695, 339.7, "13 3/8\""},
                                      {0, 3895, 244.5, "9 5/8\""},
                                      {3700, 4695, 177.8, "7\" 尾管"}},
                                     {{"kickoffPoint_m", 900.0},
                                      {"deviationAngle_deg", 24.0},
                                      {"targetPointA_m", 3400.0},
                                      {"targetPointA_verticalDepth_m", 3150.0},
                                      {"targetPointB_m", 4650.0},
                                      {"REAL_kickoffPoint_m", 920.0},
                                      {"DistanceAB_m", 1250.0}}));
    return wells;
}

std::string without_fill(const std::string& document) {
    platform::json::Json doc = platform::json::parse(document);
    doc["legendConfig"]["fill"] = false;
    return platform::json::dump(doc);
}

std::vector<std::pair<std::string, std::string>> generated_documents() {
    std::vector<std::pair<std::string, std::string>> documents = north_sea_style_documents();
    documents.emplace_back("large_well", large_well_document());
    documents.emplace_back("large_horizontal_well", large_horizontal_well_document());
    documents.emplace_back("many_fluid_intervals", many_fluid_intervals_document());
    return documents;
}
