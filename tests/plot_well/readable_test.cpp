// SPDX-License-Identifier: Apache-2.0
// Whole plots of the bundled examples and of a crowded well: texts that never overprint, stay
// inside their area and wear their own string's colour; outlines that end at their shoe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/csv.hpp"
#include "platform/json.hpp"
#include "plot_well/plot_fixture.hpp"
#include "plot_well/plot_well.hpp"

namespace {

namespace canvas = render::canvas;
using platform::json::Json;
using plot_fixture::Picture;
using plot_well::LabelKind;
using plot_well::PlacedLabel;
using plot_well::StratigraphyPlotter;
using test_support::ChangeDir;
using test_support::TempDir;

// A horizontal well with ten thin layers of long names, five strings ending below A (two of them
// liners hung inside the others) and drilling-fluid windows around their pore pressure.
Json crowded_well() {
    Json document = platform::json::load(test_support::example("horizontal_well.json"));
    Json layers = Json::array();
    layers.push_back({{"name", "第四系 平原组"}, {"topDepth_m", 0}, {"bottomDepth_m", 1000}});
    for (int i = 0; i < 10; ++i)
        layers.push_back({{"name", "沙河街组第" + std::to_string(i + 1) + "亚段砂泥岩"},
                          {"topDepth_m", 1000 + 10 * i},
                          {"bottomDepth_m", 1010 + 10 * i}});
    layers.push_back({{"name", "东营组"}, {"topDepth_m", 1100}, {"bottomDepth_m", 2600}});
    layers.push_back({{"name", "奥陶系 马家沟组"}, {"topDepth_m", 2600}, {"bottomDepth_m", 4200}});
    document["stratigraphy"] = layers;
    Json fluid = Json::array();
    fluid.push_back({{"topDepth_m", 0},
                     {"bottomDepth_m", 1000},
                     {"porePressure_gcm3", 1.02},
                     {"pressureWindow_gcm3", {{"min", 1.0}, {"max", 1.1}}}});
    fluid.push_back({{"topDepth_m", 1000},
                     {"bottomDepth_m", 1100},
                     {"porePressure_gcm3", 1.2},
                     {"pressureWindow_gcm3", {{"min", 1.1}, {"max", 1.3}}}});
    fluid.push_back({{"topDepth_m", 1100},
                     {"bottomDepth_m", 4200},
                     {"porePressure_gcm3", 1.3},
                     {"pressureWindow_gcm3", {{"min", 1.35}, {"max", 1.5}}}});
    document["drillingFluidAndPressure"] = fluid;
    Json holes = Json::array(), casings = Json::array();
    const double hole_mm[] = {660.4, 444.5, 311.1, 244.5, 215.9, 152.4};
    const double casing_mm[] = {508.0, 339.7, 273.1, 193.7, 177.8, 127.0};
    const double casing_top[] = {0, 0, 0, 2900, 0, 3000};
    for (int i = 0; i < 5; ++i) {
        const double bottom = 3150 + 200 * i;
        holes.push_back({{"topDepth_m", i == 0 ? 0.0 : 3150 + 200 * (i - 1) + 5.0},
                         {"bottomDepth_m", bottom + 5},
                         {"diameter_mm", hole_mm[i]},
                         {"note_in", "孔" + std::to_string(i + 1)}});
        casings.push_back({{"topDepth_m", casing_top[i]},
                           {"bottomDepth_m", bottom},
                           {"od_mm", casing_mm[i]},
                           {"note_in", "第" + std::to_string(i + 1) + "层套管"}});
    }
    document["wellboreStructure"]["holeSections"] = holes;
    document["wellboreStructure"]["casingSections"] = casings;
    return document;
}

// A deviated well of 22 nested strings, each shoe 120 m below the last: past the twenty colours
// of the palette, and more notes than the area has lines.
Json many_strings_well() {
    Json document = platform::json::load(test_support::example("deviated_well.json"));
    Json holes = Json::array(), casings = Json::array();
    for (int i = 0; i < 22; ++i) {
        const double od = 720 - 28 * i, bottom = 200 + 120 * i;
        holes.push_back({{"topDepth_m", i == 0 ? 0 : 200 + 120 * (i - 1)},
                         {"bottomDepth_m", bottom},
                         {"diameter_mm", od + 24},
                         {"note_in", "H" + std::to_string(i + 1)}});
        casings.push_back({{"topDepth_m", 0},
                           {"bottomDepth_m", bottom - 2},
                           {"od_mm", od},
                           {"note_in", "C" + std::to_string(i + 1)}});
    }
    document["wellboreStructure"]["holeSections"] = holes;
    document["wellboreStructure"]["casingSections"] = casings;
    return document;
}

// Contrast on white by the relative luminance of the sRGB channels.
double contrast(const canvas::Color& c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double luminance = 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    return 1.05 / (luminance + 0.05);
}

// The recorded figure drawn twice on one frame, once with its texts only and once with its lines,
// marks, fills and hatch only: the pixels inked in both. Frame: x0 .. x1, y0 .. y1 (cm).
struct Layers {
    std::vector<canvas::TextRecord> texts;
    std::vector<canvas::GraphicRecord> graphics;
};
int text_pixels_on_lines(const Layers& drawn, const TempDir& dir, double x0, double x1, double y0, double y1,
                         double column_width) {
    auto frame = [&] {
        canvas::Figure figure((x1 - x0) / 2.54, (y1 - y0) / 2.54);
        figure.set_area(0, 0, 1, 1);
        figure.set_limits(x0, x1, y0, y1, true, true);
        return figure;
    };
    canvas::Figure texts = frame(), lines = frame();
    for (const canvas::TextRecord& t : drawn.texts) texts.text(t.at, t.content, t.style);
    for (const canvas::GraphicRecord& g : drawn.graphics) {
        switch (g.kind) {
            case canvas::GraphicRecord::Stroke: {
                std::vector<canvas::Point> points = g.points;
                if (g.closed && !points.empty()) points.push_back(points.front());
                lines.polyline(points, {g.color, g.width_pt, 1.0, canvas::solid(), g.clipped});
                break;
            }
            case canvas::GraphicRecord::Fill: {
                // Backgrounds are not lines: the white bands, the light mud windows, the layer
                // colours under their names.
                const bool white = std::min({g.color.r, g.color.g, g.color.b}) > 0.98;
                const bool column =
                    std::all_of(g.points.begin(), g.points.end(),
                                [&](const canvas::Point& p) { return p.x <= column_width + 1e-9; });
                if (white || column || g.alpha < 0.5) break;
                canvas::ShapeStyle face;
                face.face = g.color;
                lines.polygon(g.points, face);
                break;
            }
            case canvas::GraphicRecord::Marks:
                lines.dots(g.points, g.width_pt, g.color, 1.0);
                break;
        }
    }
    canvas::SaveOptions options;
    options.tight = false;
    texts.save_png(dir.file("texts.png"), options);
    lines.save_png(dir.file("lines.png"), options);
    const auto a = render::png::read(dir.file("texts.png")), b = render::png::read(dir.file("lines.png"));
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    int both = 0;
    auto inked = [](const render::png::Image& image, int x, int y) {
        const auto* p = image.at(x, y);
        return std::min({p[0], p[1], p[2]}) < 225;
    };
    for (int y = 0; y < std::min(a.height, b.height); ++y)
        for (int x = 0; x < std::min(a.width, b.width); ++x) both += inked(a, x, y) && inked(b, x, y);
    return both;
}

bool meet(const canvas::Box& a, const canvas::Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

std::string describe(const PlacedLabel& label) {
    return "\"" + label.text + "\" [" + std::to_string(label.ink.x0) + ", " + std::to_string(label.ink.y0) +
           " - " + std::to_string(label.ink.x1) + ", " + std::to_string(label.ink.y1) + "]";
}

TEST(ReadablePlot, NoTextOnAnyLineNoTwoTextsMeetAndEveryTextIsLargeAndDarkEnoughToRead) {
    struct Case {
        const char* what;
        Json document;
    };
    const Case cases[] = {
        {"straight example", platform::json::load(test_support::example("straight_well.json"))},
        {"deviated example", platform::json::load(test_support::example("deviated_well.json"))},
        {"horizontal example", platform::json::load(test_support::example("horizontal_well.json"))},
        {"production example", platform::json::load(test_support::example("production_well.json"))},
        {"crowded horizontal well", crowded_well()},
        {"22 strings", many_strings_well()},
        {"production example with its depths and title block",
         [] {
             Json document = platform::json::load(test_support::example("production_well.json"));
             document["legendConfig"]["annotations"] = true;
             return document;
         }()},
        {"crowded horizontal well with its depths and title block",
         [] {
             Json document = crowded_well();
             document["legendConfig"]["annotations"] = true;
             return document;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        test_support::write_file(dir.file("well_data.json"), platform::json::dump(c.document));
        const auto run = test_support::run_program(dir.path(), "well_data.json");
        ASSERT_EQ(run.status, 0) << run.output;

        ChangeDir in(dir.path());
        StratigraphyPlotter plotter;
        Layers drawn;
        plotter.on_figure_drawn = [&](const canvas::Figure& figure) {
            drawn.texts = figure.texts();
            drawn.graphics = figure.graphics();
        };
        test_support::CaptureStdout capture;
        plotter.process();
        const std::string printed = capture.text();
        ASSERT_NE(printed.find("✓ 组合图已保存到"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("找不到不压线的位置"), std::string::npos) << printed;

        // No text pixel on a line pixel, over the whole picture and the margins around it.
        const canvas::Box area = plotter.well_structure_bounds();
        EXPECT_EQ(
            text_pixels_on_lines(drawn, dir, -8, area.x1 + 1, -2, area.y1 + 4.5, plotter.layer_width_cm), 0);

        for (const canvas::TextRecord& t : drawn.texts) {
            EXPECT_GE(t.style.size_pt, 6.0) << t.content;
            EXPECT_GE(contrast(t.style.color), 4.5) << t.content;
        }

        const std::vector<PlacedLabel>& labels = plotter.placed_labels;
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(meet(labels[i].ink, labels[j].ink))
                    << describe(labels[i]) << " meets " << describe(labels[j]);

        std::size_t casing_notes = 0;
        for (const PlacedLabel& label : labels) {
            const bool in_area = label.kind == LabelKind::HoleNote || label.kind == LabelKind::CasingNote ||
                                 label.kind == LabelKind::Legend || label.kind == LabelKind::TrajectoryMark;
            if (in_area) {
                EXPECT_TRUE(label.ink.x0 >= area.x0 - 1e-9 && label.ink.x1 <= area.x1 + 1e-9 &&
                            label.ink.y0 >= area.y0 - 1e-9 && label.ink.y1 <= area.y1 + 1e-9)
                    << describe(label) << " outside the well structure area";
            }
            // A text standing more than 3 mm from its feature is joined to it by a thin leader.
            if (label.feature) {
                const double dx =
                    std::max({label.ink.x0 - label.feature->x, 0.0, label.feature->x - label.ink.x1});
                const double dy =
                    std::max({label.ink.y0 - label.feature->y, 0.0, label.feature->y - label.ink.y1});
                if (std::hypot(dx, dy) > 0.3 + 0.02) {
                    const bool joined = std::any_of(
                        drawn.graphics.begin(), drawn.graphics.end(), [&](const canvas::GraphicRecord& g) {
                            return g.kind == canvas::GraphicRecord::Stroke && g.points.size() == 2 &&
                                   std::fabs(g.width_pt - 0.5) < 1e-9 &&
                                   std::hypot(g.points[0].x - label.feature->x,
                                              g.points[0].y - label.feature->y) < 1e-9;
                        });
                    EXPECT_TRUE(joined) << describe(label) << " has no leader";
                }
            }
            if (label.kind != LabelKind::CasingNote) continue;
            ++casing_notes;
            const auto outline = plotter.casing_outline_colors.find(label.casing_layer);
            ASSERT_NE(outline, plotter.casing_outline_colors.end()) << describe(label);
            const canvas::Color own = plot_well::readable_on_white(outline->second);
            EXPECT_NEAR(label.color.r, own.r, 1e-9) << describe(label);
            EXPECT_NEAR(label.color.g, own.g, 1e-9) << describe(label);
            EXPECT_NEAR(label.color.b, own.b, 1e-9) << describe(label);
        }
        EXPECT_EQ(casing_notes, c.document["wellboreStructure"]["casingSections"].size());
        // Layer names: one per layer, none lost.
        EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                                [](const PlacedLabel& l) { return l.kind == LabelKind::LayerName; }),
                  std::ptrdiff_t(c.document["stratigraphy"].size()));
        // The hole notes stand beside the well: out of every hole.
        for (const PlacedLabel& label : labels) {
            if (label.kind != LabelKind::HoleNote) continue;
            for (const auto& [layer, outline] : plotter.hole_outlines) {
                const canvas::Point centre{(label.ink.x0 + label.ink.x1) / 2,
                                           (label.ink.y0 + label.ink.y1) / 2};
                bool inside = false;
                for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
                    if ((outline[i].y > centre.y) != (outline[j].y > centre.y) &&
                        centre.x < outline[i].x + (centre.y - outline[i].y) / (outline[j].y - outline[i].y) *
                                                      (outline[j].x - outline[i].x))
                        inside = !inside;
                EXPECT_FALSE(inside) << describe(label) << " inside hole " << layer;
            }
        }
    }
}

TEST(ReadablePlot, ALayerNameThatDoesNotFitAtSixPointsStandsOnTheLeftMarginWithALeader) {
    TempDir dir;
    Json document = crowded_well();
    document["stratigraphy"][0]["name"] = std::string(60, 'W');  // wider than the column at 6 pt
    test_support::write_file(dir.file("well_data.json"), platform::json::dump(document));
    ASSERT_EQ(test_support::run_program(dir.path(), "well_data.json").status, 0);
    ChangeDir in(dir.path());
    StratigraphyPlotter plotter;
    test_support::CaptureStdout capture;
    plotter.process();
    capture.text();
    std::size_t in_column = 0, on_margin = 0;
    for (const PlacedLabel& label : plotter.placed_labels) {
        if (label.kind != LabelKind::LayerName) continue;
        if (label.ink.x0 >= 0 && label.ink.x1 <= plotter.layer_width_cm) {
            ++in_column;
            continue;
        }
        ++on_margin;
        EXPECT_LT(label.ink.x1, -0.1) << describe(label);
        ASSERT_TRUE(label.leader_from.has_value()) << describe(label);
        EXPECT_EQ(label.leader_from->x, 0.0) << "the leader ends on the column's edge";
        EXPECT_EQ(label.text.find("…"), std::string::npos) << "the whole name: " << describe(label);
    }
    // The long name, and the ten names of the 10 m layers, which are too thin for 6 pt.
    EXPECT_EQ(on_margin, 11u);
    EXPECT_EQ(in_column, document["stratigraphy"].size() - 11);
}

// Distance from `p` to the segment a-b.
double to_segment(canvas::Point p, canvas::Point a, canvas::Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A bundled example as the document of `dir`.
void write_example(const TempDir& dir, const std::string& name) {
    test_support::write_file(dir.file("well_data.json"),
                             platform::json::dump(platform::json::load(test_support::example(name))));
}

TEST(ReadablePlot, ATubingPackerOrPerforationNoteBesideTheWellIsLedToWhatItNamesNotToTheWall) {
    TempDir dir;
    write_example(dir, "production_well.json");
    ASSERT_EQ(test_support::run_program(dir.path(), "well_data.json").status, 0);
    ChangeDir in(dir.path());
    StratigraphyPlotter plotter;
    std::vector<canvas::GraphicRecord> graphics;
    plotter.on_figure_drawn = [&](const canvas::Figure& figure) { graphics = figure.graphics(); };
    test_support::CaptureStdout capture;
    plotter.process();
    capture.text();
    std::size_t notes = 0;
    for (const PlacedLabel& label : plotter.placed_labels) {
        if (label.kind != LabelKind::CompletionNote) continue;
        ++notes;
        ASSERT_TRUE(label.feature.has_value()) << describe(label);
        // The nearest drawn piece of the note's own colour, leaders apart.
        double nearest = 1e9;
        for (const canvas::GraphicRecord& g : graphics) {
            const canvas::Color own = plot_well::readable_on_white(g.color);
            if (std::fabs(g.width_pt - 0.5) < 1e-9 && g.points.size() == 2) continue;
            if (std::fabs(own.r - label.color.r) + std::fabs(own.g - label.color.g) +
                    std::fabs(own.b - label.color.b) >
                1e-6)
                continue;
            for (std::size_t i = 0; i < g.points.size(); ++i)
                nearest = std::min(
                    nearest, to_segment(*label.feature, g.points[i], g.points[(i + 1) % g.points.size()]));
        }
        EXPECT_LT(nearest, 0.06) << describe(label) << " is led to empty space";
        const double dx = std::max({label.ink.x0 - label.feature->x, 0.0, label.feature->x - label.ink.x1});
        const double dy = std::max({label.ink.y0 - label.feature->y, 0.0, label.feature->y - label.ink.y1});
        if (std::hypot(dx, dy) > 0.3) {
            EXPECT_TRUE(label.leader_from.has_value()) << describe(label);
        }
    }
    EXPECT_EQ(notes, 3u) << "tubing, packer and perforation";
}
TEST(ReadablePlot, EveryDensityWindowOfTheOffshoreExampleKeepsItsLabelBesideThePoreLabel) {
    TempDir dir;
    write_example(dir, "offshore_survey_well.json");
    const auto run = test_support::run_program(dir.path(), "well_data.json");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("找不到不压线的位置"), std::string::npos) << run.output;
}

// A surveyed path shares no tangent along which the notes could stack: each casing note stands
// beside its own string (one used to stand 39 mm away, joined by a leader across the well).
TEST(ReadablePlot, EachCasingNoteOfTheSurveyedExampleStandsBesideItsOwnString) {
    TempDir dir;
    write_example(dir, "offshore_survey_well.json");
    ASSERT_EQ(test_support::run_program(dir.path(), "well_data.json").status, 0);
    ChangeDir in(dir.path());
    StratigraphyPlotter plotter;
    test_support::CaptureStdout capture;
    plotter.process();
    capture.text();
    std::size_t notes = 0;
    for (const PlacedLabel& label : plotter.placed_labels) {
        if (label.kind != LabelKind::CasingNote) continue;
        ++notes;
        const std::vector<canvas::Point>& walls = plotter.section_walls[{"套管", label.casing_layer}];
        ASSERT_FALSE(walls.empty()) << describe(label);
        double nearest = 1e9;
        for (const canvas::Point& p : walls) {
            const double dx = std::max({label.ink.x0 - p.x, 0.0, p.x - label.ink.x1});
            const double dy = std::max({label.ink.y0 - p.y, 0.0, p.y - label.ink.y1});
            nearest = std::min(nearest, std::hypot(dx, dy));
        }
        EXPECT_LE(nearest, 0.6) << describe(label);  // the walls are sampled points
    }
    EXPECT_EQ(notes, 5u);
}

TEST(ReadablePlot, DepthLabelsOfLayersThinnerThanTheirTextSpreadApartAroundTheirDepths) {
    plot_fixture::PlotInputs inputs(plot_fixture::document("deviated well", plot_fixture::kDeviationData));
    // Five layers of 0.1 cm under a thick one: their 7 pt labels are taller than the layers.
    std::vector<std::string> layers = {plot_fixture::kStratigraphy[0],
                                       "1,厚,0.0,1000.0,1000.0,4.0,0.0,4.0,x"};
    for (int i = 0; i < 5; ++i) {
        const std::string top = std::to_string(4.0 + 0.1 * i), bottom = std::to_string(4.1 + 0.1 * i);
        layers.push_back(std::to_string(i + 2) + ",薄" + std::to_string(i) + "," +
                         std::to_string(1000 + 10 * i) + ".0," + std::to_string(1010 + 10 * i) +
                         ".0,10.0,0.1," + top + "," + bottom + ",x");
    }
    layers.push_back("7,底,1050.0,2500.0,1450.0,5.5,4.5,10.0,x");
    inputs.write("stratigraphy.csv", layers);
    StratigraphyPlotter plotter;
    test_support::CaptureStdout capture;
    plotter.process();
    capture.text();
    std::vector<PlacedLabel> depth_labels;
    for (const PlacedLabel& label : plotter.placed_labels)
        if (label.kind == LabelKind::DepthLabel) depth_labels.push_back(label);
    ASSERT_EQ(depth_labels.size(), 7u);
    double moved = 0;
    for (std::size_t i = 0; i < depth_labels.size(); ++i) {
        for (std::size_t j = i + 1; j < depth_labels.size(); ++j)
            EXPECT_FALSE(meet(depth_labels[i].ink, depth_labels[j].ink))
                << describe(depth_labels[i]) << " meets " << describe(depth_labels[j]);
        EXPECT_LE(depth_labels[i].ink.x1, -0.1 + 1e-6) << "still left of the column";
    }
    // The labels at 4.0 .. 4.5 touch, so they are spread as one group centred on their depths;
    // the label at 10.0 keeps its place.
    for (std::size_t i = 0; i <= 5; ++i) moved += (depth_labels[i].ink.y0 + depth_labels[i].ink.y1) / 2;
    EXPECT_NEAR(moved / 6, 4.25, 0.02);
    EXPECT_NEAR((depth_labels[6].ink.y0 + depth_labels[6].ink.y1) / 2, 10.0, 0.02);
}

// The written plot of a run, with the drawing frame the run printed ("图形尺寸: W' × H").
Picture written_plot(const TempDir& dir, const std::string& output) {
    const std::string key = "  图形尺寸: ";
    const std::size_t at = output.find(key);
    EXPECT_NE(at, std::string::npos) << output;
    const double view_width = std::stod(output.substr(at + key.size()));
    const double height = std::stod(output.substr(output.find("× ", at) + std::string("× ").size()));
    return Picture(render::png::read(dir.file("well_structure_plot.png")), view_width, height + height / 60);
}

// Non-white pixels of a box of the picture (drawing centimetres).
int ink_pixels(const Picture& picture, double x0, double x1, double y0, double y1) {
    int count = 0;
    for (int y = picture.py(y0); y <= picture.py(y1); ++y)
        for (int x = picture.px(x0); x <= picture.px(x1); ++x) {
            const Picture::Rgb c = picture.pixel(x, y);
            if (std::min({c.r, c.g, c.b}) < 200) ++count;
        }
    return count;
}

TEST(ReadablePlot, DensityDigitsEndAboveTheBandAndTitlesAboveTheFrame) {
    TempDir dir;
    test_support::write_file(dir.file("well_data.json"),
                             test_support::read_file(test_support::example("deviated_well.json")));
    const auto run = test_support::run_program(dir.path(), "well_data.json");
    ASSERT_EQ(run.status, 0);
    const Picture picture = written_plot(dir, run.output);
    // The band's top outline lies on y = 0; the rows just above it are clear of digits and titles.
    const double above = -3.0 / plot_fixture::kPixelsPerCm;
    struct Span {
        const char* what;
        double x0, x1;
    };
    const Span spans[] = {
        {"density digits", 2.0, 5.25},
        {"地层", 0.3, 1.8},
        {"井身结构", 5.123 + 4.5 - 1.0, 5.123 + 4.5 + 1.0},
    };
    for (const Span& span : spans) {
        SCOPED_TRACE(span.what);
        EXPECT_GT(ink_pixels(picture, span.x0, span.x1, -0.45, -0.15), 20) << "the text is there";
        EXPECT_EQ(ink_pixels(picture, span.x0, span.x1, -0.06, above), 0) << "nothing touches the frame";
    }
}

TEST(ReadablePlot, OutlinesEndAtTheirSectionsBottomNotAtThePredictedBottom) {
    // A straight well whose last casing and hole reach the total depth: the predicted-bottom row
    // of location.csv extends both walls 12 steps further.
    TempDir dir;
    Json document = platform::json::load(test_support::example("straight_well.json"));
    Json& casings = document["wellboreStructure"]["casingSections"];
    Json& holes = document["wellboreStructure"]["holeSections"];
    const Json total = document["totalDepth_m"];
    casings[casings.size() - 1]["bottomDepth_m"] = total;
    holes[holes.size() - 1]["bottomDepth_m"] = total;
    test_support::write_file(dir.file("well_data.json"), platform::json::dump(document));
    const auto run = test_support::run_program(dir.path(), "well_data.json");
    ASSERT_EQ(run.status, 0);
    const auto predicted = test_support::csv_lines(dir.file("location.csv"));
    ASSERT_NE(predicted.back().find("预测井底"), std::string::npos) << "location.csv keeps its rows";

    const Picture picture = written_plot(dir, run.output);
    ASSERT_GT(picture.py(picture.view_height_cm) - picture.py(10.0), 20) << "room below the shoe";
    // Below the shoe (mapped depth 10.0) and above the area's bottom edge only the red design path
    // may stand in the well's columns.
    const double content_height = picture.view_height_cm * 60 / 61;
    int outline = 0;
    for (int y = picture.py(10.0 + 4.0 / plot_fixture::kPixelsPerCm); y < picture.py(content_height - 0.05);
         ++y)
        for (int x = picture.px(7.0); x <= picture.px(10.2); ++x) {
            const Picture::Rgb c = picture.pixel(x, y);
            const bool white = std::min({c.r, c.g, c.b}) > 235;
            const bool reddish = c.r > c.g + 40 && c.r > c.b + 40;
            if (!white && !reddish) ++outline;
        }
    EXPECT_EQ(outline, 0);
}

}  // namespace
