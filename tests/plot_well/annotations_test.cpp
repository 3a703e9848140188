// SPDX-License-Identifier: Apache-2.0
// Depths on the plot and the title block: there only when asked for, and each depth the
// document's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/numfmt.hpp"
#include "plot_well/plot_well.hpp"
#include "support/test_support.hpp"

namespace {

namespace canvas = render::canvas;
using platform::json::Json;
using plot_well::StratigraphyPlotter;
using test_support::ChangeDir;
using test_support::TempDir;

std::string document_number(const Json& value) { return platform::json::text_form(value); }

// The texts of the plot of a document, drawn in its own folder.
std::vector<std::string> plot_texts(const Json& document) {
    TempDir dir;
    test_support::write_file(dir.file("well_data.json"), platform::json::dump(document));
    const auto run = test_support::run_program(dir.path(), "well_data.json");
    EXPECT_EQ(run.status, 0) << run.output;
    ChangeDir in(dir.path());
    StratigraphyPlotter plotter;
    std::vector<std::string> texts;
    plotter.on_figure_drawn = [&](const canvas::Figure& figure) {
        for (const canvas::TextRecord& t : figure.texts()) texts.push_back(t.content);
    };
    test_support::CaptureStdout capture;
    plotter.process();
    capture.text();
    return texts;
}

bool has_text_starting(const std::vector<std::string>& texts, const std::string& start) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.rfind(start, 0) == 0; });
}

TEST(Annotations, ShoesCementAndLinerTopsTheTotalDepthAndTheTitleBlockCarryTheDocumentsValues) {
    Json production = platform::json::load(test_support::example("production_well.json"));
    Json horizontal = platform::json::load(test_support::example("horizontal_well.json"));
    horizontal["fieldName"] = "华北油田";
    horizontal["datum"] = {{"type", "RKB"}, {"elevation_m", 8.5}};
    for (Json* document : {&production, &horizontal}) {
        SCOPED_TRACE(document_number((*document)["wellName"]));
        (*document)["legendConfig"]["annotations"] = true;
        const std::vector<std::string> texts = plot_texts(*document);
        const Json& structure = (*document)["wellboreStructure"];
        for (const Json& casing : structure["casingSections"]) {
            const std::string shoe = "Φ" + document_number(casing["od_mm"]) + " @ " +
                                     document_number(casing["bottomDepth_m"]) + "m";
            EXPECT_TRUE(has_text_starting(texts, shoe)) << shoe;
            // A shoe well below the kickoff stands deeper along the well than below the surface.
            const double kickoff = (*document)["deviationData"]["kickoffPoint_m"].get<double>();
            if (casing["bottomDepth_m"].get<double>() > kickoff + 300) {
                EXPECT_TRUE(has_text_starting(texts, shoe + "/TVD ")) << shoe;
            }
            if (casing.contains("cementTop_m")) {
                const std::string cement = "水泥返高 @ " + document_number(casing["cementTop_m"]) + "m";
                EXPECT_TRUE(has_text_starting(texts, cement)) << cement;
            }
            if (casing["topDepth_m"].get<double>() > 0) {
                const std::string liner = "尾管顶 @ " + document_number(casing["topDepth_m"]) + "m";
                EXPECT_TRUE(has_text_starting(texts, liner)) << liner;
            }
        }
        EXPECT_TRUE(
            has_text_starting(texts, "井底 @ " + document_number((*document)["totalDepth_m"]) + "m/TVD "));
        if (structure.contains("tubing")) {
            const std::string tubing = " @ " + document_number(structure["tubing"]["bottomDepth_m"]) + "m";
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
                return t.rfind("油管: ", 0) == 0 && t.size() > tubing.size() &&
                       t.compare(t.size() - tubing.size(), tubing.size(), tubing) == 0;
            }));
            const std::string packer = "封隔器: " + structure["packers"][0]["note"].get<std::string>() +
                                       " @ " + document_number(structure["packers"][0]["depth_m"]) + "m";
            EXPECT_TRUE(has_text_starting(texts, packer)) << packer;
        }
        // The title block.
        for (const std::string& cell :
             {std::string("井名"), (*document)["wellName"].get<std::string>(),
              std::string("深度: m, 尺寸: mm/in, 密度: g/cm³"), std::string("well_data.json"),
              "MD " + document_number((*document)["totalDepth_m"]) + "m / TVD "})
            EXPECT_TRUE(has_text_starting(texts, cell)) << cell;
    }
    EXPECT_TRUE(has_text_starting(plot_texts(horizontal), "华北油田"));
    EXPECT_TRUE(has_text_starting(plot_texts(horizontal), "RKB 8.5m"));
    EXPECT_TRUE(has_text_starting(plot_texts(production), "—")) << "no field name, no datum";
}

TEST(Annotations, AFieldNameThatIsNoTextLeavesItsCellEmpty) {
    Json document = platform::json::load(test_support::example("production_well.json"));
    document["legendConfig"]["annotations"] = true;
    document["fieldName"] = {{"name", "华北"}};
    const std::vector<std::string> texts = plot_texts(document);
    EXPECT_TRUE(has_text_starting(texts, "油田"));
    EXPECT_FALSE(std::any_of(texts.begin(), texts.end(),
                             [](const std::string& t) { return t.find("华北") != std::string::npos; }));
}

TEST(Annotations, WithoutTheSwitchThePlotHasNoDepthLabelsAndNoTitleBlock) {
    for (const char* example : {"straight_well.json", "production_well.json"}) {
        SCOPED_TRACE(example);
        const std::vector<std::string> texts =
            plot_texts(platform::json::load(test_support::example(example)));
        for (const std::string& t : texts) {
            EXPECT_EQ(t.find(" @ "), std::string::npos) << t;
            EXPECT_NE(t, "井名");
        }
    }
}

TEST(Annotations, TheAnnotateOptionSwitchesThemOnForARun) {
    TempDir dir;
    test_support::write_file(dir.file("well_data.json"),
                             test_support::read_file(test_support::example("straight_well.json")));
    const auto run = test_support::run_program(dir.path(), "--annotate --format svg well_data.json");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string svg = test_support::read_file(dir.file("well_structure_plot.svg"));
    // A straight well: measured depths only.
    EXPECT_NE(svg.find(">Φ177.8 @ 2795m<"), std::string::npos);
    EXPECT_NE(svg.find(">井底 @ 2800m<"), std::string::npos);
    EXPECT_NE(svg.find(">直井<"), std::string::npos);
    EXPECT_EQ(svg.find("TVD 2"), std::string::npos);
}

}  // namespace
