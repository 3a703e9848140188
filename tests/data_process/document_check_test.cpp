// SPDX-License-Identifier: Apache-2.0
// The document check: one message for each contradiction, naming the keys and their values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_process/data_process.hpp"

namespace {

using data_process::check_document;
using data_process::Json;

// A deviated well without a problem; each case breaks it in one place.
Json sound_well() {
    return Json::parse(R"({
      "wellType": "deviated well", "totalDepth_m": 3000,
      "stratigraphy": [{"name": "上", "topDepth_m": 0, "bottomDepth_m": 1000},
                       {"name": "下", "topDepth_m": 1000, "bottomDepth_m": 3000}],
      "drillingFluidAndPressure": [{"topDepth_m": 0, "bottomDepth_m": 3000, "porePressure_gcm3": 1.1,
                                    "pressureWindow_gcm3": {"min": 1.2, "max": 1.4}}],
      "deviationData": {"kickoffPoint_m": 1000, "deviationAngle_deg": 30, "targetPointA_m": 2000,
                        "targetPointA_verticalDepth_m": 1900, "targetPointB_m": 3000},
      "wellboreStructure": {
        "holeSections": [{"topDepth_m": 0, "bottomDepth_m": 1000, "diameter_mm": 311.1},
                         {"topDepth_m": 1000, "bottomDepth_m": 3000, "diameter_mm": 215.9}],
        "casingSections": [{"topDepth_m": 0, "bottomDepth_m": 995, "od_mm": 244.5},
                           {"topDepth_m": 0, "bottomDepth_m": 2990, "od_mm": 177.8}]}})");
}

struct Change {
    const char* pointer;
    const char* value;  // JSON text; nullptr removes the key
};
struct Case {
    const char* what;
    std::vector<Change> changes;
    std::vector<std::string> problems;
};

Json broken(const std::vector<Change>& changes) {
    Json document = sound_well();
    for (const Change& change : changes) {
        const Json::json_pointer at(change.pointer);
        if (change.value)
            document[at] = Json::parse(change.value);
        else
            document[at.parent_pointer()].erase(at.back());
    }
    return document;
}

TEST(DocumentCheck, EachContradictionGivesOneMessageWithItsKeysAndValues) {
    const std::vector<Case> cases = {
        {"a sound document", {}, {}},
        {"one casing fewer than holes is an open-hole section",
         {{"/wellboreStructure/casingSections",
           R"([{"topDepth_m": 0, "bottomDepth_m": 995, "od_mm": 244.5}])"}},
         {}},
        {"one casing more than holes",
         {{"/wellboreStructure/casingSections/2",
           R"({"topDepth_m": 0, "bottomDepth_m": 2000, "od_mm": 139.7})"}},
         {"套管数量与井眼数量不同: wellboreStructure.casingSections 有 3 个, wellboreStructure.holeSections "
          "有 2 个"}},
        {"a string touching its hole's bottom at the shoe",
         {{"/wellboreStructure/casingSections/0/bottomDepth_m", "1000"},
          {"/wellboreStructure/casingSections/1/bottomDepth_m", "3000"}},
         {}},
        {"the second pair's shoe below its hole, the first sound",
         {{"/wellboreStructure/casingSections/1/bottomDepth_m", "3000.5"}},
         {"套管鞋深于所在井眼的底部: wellboreStructure.casingSections[1].bottomDepth_m = 3000.5 > "
          "wellboreStructure.holeSections[1].bottomDepth_m = 3000",
          "井段深于总深度: wellboreStructure.casingSections[1].bottomDepth_m = 3000.5 > totalDepth_m = "
          "3000"}},
        {"a casing shoe below its hole",
         {{"/wellboreStructure/casingSections/0/bottomDepth_m", "1005"}},
         {"套管鞋深于所在井眼的底部: wellboreStructure.casingSections[0].bottomDepth_m = 1005 > "
          "wellboreStructure.holeSections[0].bottomDepth_m = 1000"}},
        {"casings listed deepest first still pair with their holes by shoe depth",
         {{"/wellboreStructure/casingSections",
           R"([{"topDepth_m": 0, "bottomDepth_m": 2990, "od_mm": 177.8},
               {"topDepth_m": 0, "bottomDepth_m": 995, "od_mm": 244.5}])"}},
         {}},
        {"a density window upside down",
         {{"/drillingFluidAndPressure/0/pressureWindow_gcm3/min", "1.5"}},
         {"密度窗口下限大于上限: drillingFluidAndPressure[0].pressureWindow_gcm3.min = 1.5 > max = 1.4"}},
        {"a pore pressure above the window",
         {{"/drillingFluidAndPressure/0/porePressure_gcm3", "1.45"}},
         {"孔隙压力高于密度窗口: drillingFluidAndPressure[0].porePressure_gcm3 = 1.45 > "
          "pressureWindow_gcm3.max = 1.4"}},
        {"target A's vertical depth beyond its measured depth",
         {{"/deviationData/targetPointA_verticalDepth_m", "2100"}},
         {"A点垂深大于A点斜深: deviationData.targetPointA_verticalDepth_m = 2100 > "
          "deviationData.targetPointA_m = "
          "2000"}},
        {"A deeper than B",
         {{"/deviationData/targetPointB_m", "1800.0"}},
         {"A点深于B点: deviationData.targetPointA_m = 2000 > deviationData.targetPointB_m = 1800.0"}},
        {"a kickoff deeper than A",
         {{"/deviationData/kickoffPoint_m", "2100"}},
         {"造斜点深于A点: deviationData.kickoffPoint_m = 2100 > deviationData.targetPointA_m = 2000"}},
        {"an empty kickoff point is stood in for by the real kickoff depth",
         {{"/deviationData/kickoffPoint_m", "null"}, {"/deviationData/REAL_kickoffPoint_m", "2500"}},
         {"造斜点深于A点: deviationData.REAL_kickoffPoint_m = 2500 > deviationData.targetPointA_m = 2000"}},
        {"a straight well's trajectory parameters are replaced, not checked",
         {{"/wellType", R"("Straight Well ")"}, {"/deviationData/targetPointB_m", "1800"}},
         {}},
        {"stratigraphy short of the total depth",
         {{"/stratigraphy/1/bottomDepth_m", "2800"}},
         {"地层未达到总深度: stratigraphy[1].bottomDepth_m = 2800 < totalDepth_m = 3000"}},
        {"a hole section and a casing below the total depth",
         {{"/wellboreStructure/holeSections/1/bottomDepth_m", "3100"},
          {"/wellboreStructure/casingSections/1/bottomDepth_m", "3050"}},
         {"井段深于总深度: wellboreStructure.holeSections[1].bottomDepth_m = 3100 > totalDepth_m = 3000",
          "井段深于总深度: wellboreStructure.casingSections[1].bottomDepth_m = 3050 > totalDepth_m = 3000"}},
        {"overlapping strata",
         {{"/stratigraphy/1/topDepth_m", "900"}},
         {"地层重叠: stratigraphy[0].bottomDepth_m = 1000 > stratigraphy[1].topDepth_m = 900"}},
        {"a gap between strata, listed in reverse order",
         {{"/stratigraphy",
           R"([{"name": "下", "topDepth_m": 1100, "bottomDepth_m": 3000},
               {"name": "上", "topDepth_m": 0, "bottomDepth_m": 1000}])"}},
         {"地层之间有间断: stratigraphy[1].bottomDepth_m = 1000 < stratigraphy[0].topDepth_m = 1100"}},
        {"a shoe without a depth, which the stage cannot sort by: no casing paired with the wrong hole",
         {{"/wellboreStructure/casingSections/0/bottomDepth_m", "null"},
          {"/wellboreStructure/casingSections/1/bottomDepth_m", "2995"},
          {"/wellboreStructure/holeSections/0/bottomDepth_m", "900"}},
         {}},
        {"a field name that is no text, which the title block cannot show",
         {{"/fieldName", R"({"name": "华北"})"}},
         {"fieldName 应为文本，实际为字典"}},
        {"a field name given as text", {{"/fieldName", R"("华北油田")"}}, {}},
        {"the parts missing altogether",
         {{"/stratigraphy", nullptr},
          {"/deviationData", nullptr},
          {"/wellboreStructure", nullptr},
          {"/drillingFluidAndPressure", nullptr}},
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(check_document(broken(c.changes)), c.problems) << c.what;
}

// Values no stage can draw with are refused, each with its key and value; the contradictions
// beside them stay warnings.
TEST(DocumentCheck, ValuesNoStageCanDrawWithAreRefusedByName) {
    using data_process::examine_document;
    struct Refusal {
        const char* what;
        std::vector<Change> changes;
        std::vector<std::string> refusals;
    };
    const std::vector<Refusal> cases = {
        {"numbers written as text, a truth value, a list",
         {{"/totalDepth_m", R"("3000")"},
          {"/wellboreStructure/casingSections/0/bottomDepth_m", R"("深")"},
          {"/drillingFluidAndPressure/0/pressureWindow_gcm3/max", "[1.5]"},
          {"/stratigraphy/0/topDepth_m", "true"}},
         {"totalDepth_m 应为数值，实际为文本: 3000",
          "stratigraphy[0].topDepth_m 应为数值，实际为布尔值: True",
          "wellboreStructure.casingSections[0].bottomDepth_m 应为数值，实际为文本: 深",
          "drillingFluidAndPressure[0].pressureWindow_gcm3.max 应为数值，实际为列表: [1.5]"}},
        {"a stratum without a bottom, a section without a diameter (left out, not refused)",
         {{"/stratigraphy/1/bottomDepth_m", "null"},
          {"/wellboreStructure/holeSections/0/diameter_mm", "null"}},
         {"stratigraphy[1].bottomDepth_m 应为数值，实际为空值"}},
        {"a numeric well type and a trajectory given as a list",
         {{"/wellType", "7"}, {"/deviationData", "[]"}},
         {"wellType 应为文本，实际为整数", "deviationData 应为字典，实际为列表"}},
        {"an empty stratigraphy",
         {{"/stratigraphy", "[]"}},
         {"stratigraphy 为空: 至少需要一个地层才能确定深度比例"}},
        {"a stratum whose top lies below its bottom, named",
         {{"/stratigraphy/1/topDepth_m", "3500"}},
         {"顶深大于底深: stratigraphy[1] (下).topDepth_m = 3500 > bottomDepth_m = 3000"}},
        {"a section upside down",
         {{"/wellboreStructure/holeSections/1/topDepth_m", "3200"}},
         {"顶深大于底深: wellboreStructure.holeSections[1].topDepth_m = 3200 > bottomDepth_m = 3000"}},
        {"negative depths and diameters",
         {{"/stratigraphy/0/topDepth_m", "-10"},
          {"/wellboreStructure/casingSections/1/od_mm", "-177.8"},
          {"/drillingFluidAndPressure/0/topDepth_m", "-1e308"}},
         {"数值不能为负: stratigraphy[0].topDepth_m = -10",
          "数值不能为负: wellboreStructure.casingSections[1].od_mm = -177.8",
          "数值不能为负: drillingFluidAndPressure[0].topDepth_m = -1e+308"}},
    };
    for (const Refusal& c : cases) {
        std::vector<std::string> refused;
        for (const auto& finding : examine_document(broken(c.changes)))
            if (finding.refused) refused.push_back(finding.text);
        EXPECT_EQ(refused, c.refusals) << c.what;
    }
    for (const auto& finding : examine_document(sound_well())) ADD_FAILURE() << finding.text;
}

TEST(DocumentCheck, ADocumentThatIsNoObjectHasNoProblemsToName) {
    for (const char* text : {"[]", "null", "3", R"("well")"})
        EXPECT_TRUE(check_document(Json::parse(text)).empty()) << text;
}

}  // namespace
