// SPDX-License-Identifier: Apache-2.0
// The JSON Schema of the document: the bundled examples pass it, documents of the wrong shape fail.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "install/install_fixture.hpp"
#include "support/test_support.hpp"

namespace {

using install_test::quoted;
using nlohmann::ordered_json;

std::string schema_path() { return test_support::source_dir() + "/docs/well_data.schema.json"; }

test_support::RunResult validate(const std::vector<std::string>& documents) {
    std::string command = install_test::python() + " " +
                          quoted(test_support::source_dir() + "/tests/install/validate_documents.py") + " " +
                          quoted(schema_path());
    for (const std::string& document : documents) command += " " + quoted(document);
    return test_support::run_command(command, test_support::source_dir());
}

ordered_json example(const std::string& name) {
    return ordered_json::parse(test_support::read_file(test_support::example(name)));
}

TEST(Schema, TheBundledExamplesAndTheReferencesMinimalDocumentAreValid) {
    test_support::TempDir dir;
    // The reference's minimal example is the JSON block after its last heading.
    const std::string reference = test_support::read_file(test_support::source_dir() + "/docs/document.md");
    const std::size_t heading = reference.rfind("\n## ");
    const std::size_t start = reference.find("```json\n", heading);
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = reference.find("```", start + 8);
    test_support::write_file(dir.file("minimal.json"), reference.substr(start + 8, end - start - 8));

    const auto result =
        validate({test_support::example("straight_well.json"), test_support::example("deviated_well.json"),
                  test_support::example("horizontal_well.json"), test_support::example("production_well.json"),
                  dir.file("minimal.json")});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(test_support::lines_of(result.output).size(), 5u) << result.output;
}

TEST(Schema, DocumentsOfTheWrongShapeFailIt) {
    struct Case {
        const char* what;
        const char* base;
        void (*change)(ordered_json&);
    };
    const Case cases[] = {
        {"stratigraphy as an object", "deviated_well.json",
         [](ordered_json& d) { d["stratigraphy"] = ordered_json::object(); }},
        {"an empty stratigraphy", "straight_well.json",
         [](ordered_json& d) { d["stratigraphy"] = ordered_json::array(); }},
        {"a layer depth given as text", "straight_well.json",
         [](ordered_json& d) { d["stratigraphy"][0]["bottomDepth_m"] = "350"; }},
        {"a hole section without a diameter", "straight_well.json",
         [](ordered_json& d) { d["wellboreStructure"]["holeSections"][1].erase("diameter_mm"); }},
        {"no casing strings", "straight_well.json",
         [](ordered_json& d) { d["wellboreStructure"].erase("casingSections"); }},
        {"a deviated well without trajectory parameters", "deviated_well.json",
         [](ordered_json& d) { d.erase("deviationData"); }},
        {"a horizontal well without its target A key", "horizontal_well.json",
         [](ordered_json& d) { d["deviationData"].erase("targetPointA_m"); }},
        {"a well type of null", "straight_well.json", [](ordered_json& d) { d["wellType"] = nullptr; }},
        {"a legend switch as text", "straight_well.json",
         [](ordered_json& d) { d["legendConfig"]["fill"] = "yes"; }},
        {"a pressure window without its maximum", "deviated_well.json",
         [](ordered_json& d) { d["drillingFluidAndPressure"][0]["pressureWindow_gcm3"].erase("max"); }},
        {"a top level that is an array", "straight_well.json",
         [](ordered_json& d) { d = ordered_json::array({d}); }},
        {"a cement top given as text", "production_well.json",
         [](ordered_json& d) { d["wellboreStructure"]["casingSections"][0]["cementTop_m"] = "0"; }},
        {"a perforation without its bottom", "production_well.json",
         [](ordered_json& d) { d["wellboreStructure"]["perforations"][0].erase("bottomDepth_m"); }},
        {"tubing as a list", "production_well.json",
         [](ordered_json& d) { d["wellboreStructure"]["tubing"] = ordered_json::array(); }},
        {"a packer at a negative depth", "production_well.json",
         [](ordered_json& d) { d["wellboreStructure"]["packers"][0]["depth_m"] = -5; }},
    };
    test_support::TempDir dir;
    std::vector<std::string> documents;
    for (const Case& c : cases) {
        ordered_json document = example(c.base);
        c.change(document);
        documents.push_back(dir.file(std::to_string(documents.size()) + ".json"));
        test_support::write_file(documents.back(), document.dump(2));
    }
    const auto result = validate(documents);
    EXPECT_EQ(result.status, 1) << result.output;
    const auto lines = test_support::lines_of(result.output);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const bool rejected = i < lines.size() && lines[i].rfind("invalid " + documents[i], 0) == 0;
        EXPECT_TRUE(rejected) << cases[i].what << "\n" << result.output;
    }
}

TEST(Schema, AStraightWellNeedsNoTrajectoryParametersWhateverTheCaseOfItsType) {
    test_support::TempDir dir;
    ordered_json document = example("straight_well.json");
    document["wellType"] = "  Straight Well ";
    document.erase("deviationData");
    test_support::write_file(dir.file("straight.json"), document.dump(2));
    const auto result = validate({dir.file("straight.json")});
    EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
