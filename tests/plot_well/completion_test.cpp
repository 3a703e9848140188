// SPDX-License-Identifier: Apache-2.0
// Cement, perforations, tubing and packers, read back from the written picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/csv.hpp"
#include "platform/json.hpp"
#include "platform/numfmt.hpp"
#include "plot_well/plot_fixture.hpp"
#include "plot_well/plot_well.hpp"

namespace {

using platform::csv::parse_table;
using platform::csv::Table;
using platform::numfmt::fixed;
using plot_fixture::distance;
using plot_fixture::Frame;
using plot_fixture::Picture;
using plot_well::StratigraphyPlotter;
using test_support::CaptureStdout;
using test_support::WorkFolder;

struct Wall {
    int layer;
    bool casing;
    double diameter, top, bottom;  // cm
};

// A vertical well at x 8.6, a point every 0.25 cm down to y 10, 250 m per cm.
Table vertical_well(const std::vector<Wall>& walls) {
    std::string text = "序号,横坐标,纵坐标,实际深度_m,方向向量横坐标,方向向量纵坐标";
    for (const Wall& w : walls) {
        const std::string n = "第" + std::to_string(w.layer) + "层" + (w.casing ? "套管" : "井筒");
        text += "," + n + "," + n + "外侧横坐标," + n + "外侧纵坐标," + n + "内侧横坐标," + n + "内侧纵坐标";
    }
    text += "\n";
    for (int i = 0; i <= 40; ++i) {
        const double y = 0.25 * i;
        text += std::to_string(i + 1) + ",8.6000," + fixed(y, 4) + "," + fixed(y * 250, 2) +
                ",1.000000,-0.000000";
        for (const Wall& w : walls) {
            const bool inside = w.top <= y && y <= w.bottom;
            auto cell = [&](double v) { return inside ? fixed(v, 4) : std::string(); };
            text += "," + cell(w.diameter) + "," + cell(8.6 - w.diameter / 2) + "," + cell(y) + "," +
                    cell(8.6 + w.diameter / 2) + "," + cell(y);
        }
        text += "\n";
    }
    return parse_table(text);
}

// Surface casing 1.6 cm in a 2.0 cm hole down to 4 cm; the production string 0.6 cm to the
// bottom, in a 1.0 cm hole below 4 cm, cemented from 500 m (2 cm).
const std::vector<Wall> kWalls = {
    {1, false, 2.0, 0, 4.0}, {1, true, 1.6, 0, 4.0}, {2, false, 1.0, 4.0, 10.0}, {2, true, 0.6, 0, 10.0}};

const char* kDocument = R"({"wellboreStructure": {
    "casingSections": [{"topDepth_m": 0, "bottomDepth_m": 2500, "od_mm": 120, "cementTop_m": 500}],
    "perforations": [{"topDepth_m": 1750, "bottomDepth_m": 2000}],
    "tubing": {"od_mm": 40, "bottomDepth_m": 2250}, "packers": [{"depth_m": 1500}]}})";

class CompletionDrawing : public ::testing::Test {
 protected:
    WorkFolder dir;
    StratigraphyPlotter plotter;

    void SetUp() override {
        plotter.well_data = platform::json::parse(kDocument);
        // The frame below: a deviated well's area, 10 cm high.
        plotter.trajectory_width_cm = 9.0;
        plotter.content_height_cm = 10.0;
        plot_fixture::write_csv("cement.csv", {"序号,套管层,顶部深度_m,底部深度_m", "1,2,500.0,2500.0"});
        plot_fixture::write_csv(
            "completion.csv",
            {"序号,类型,顶部深度_m,底部深度_m,映射外径_cm,说明", "1,射孔,1750.0,2000.0,,16孔/m",
             "2,油管,0.0,2250.0,0.2,2-3/8", "3,封隔器,1500.0,1500.0,,Y211"});
    }
    Picture draw(std::string* printed = nullptr) {
        Frame frame(plotter.layer_width_cm + plotter.drilling_fluid_width_cm + 9.0, 10.0);
        CaptureStdout capture;
        plotter.draw_hole_and_casing(frame.figure, vertical_well(kWalls));
        const std::string text = capture.text();
        if (printed) *printed = text;
        return frame.save(dir.file("completion.png"));
    }
};

// Pixels of a box (cm) that are neither white nor nearly so.
int inked(const Picture& picture, double x0, double x1, double y0, double y1) {
    int count = 0;
    for (int y = picture.py(y0); y <= picture.py(y1); ++y)
        for (int x = picture.px(x0); x <= picture.px(x1); ++x)
            if (distance(picture.pixel(x, y), {255, 255, 255}) > 20) ++count;
    return count;
}

// Inked pixels of the cement's grey: the notes' leaders, which cross the annulus to the tubing
// and packer, are not hatch.
int hatched(const Picture& picture, double x0, double x1, double y0, double y1) {
    int count = 0;
    for (int y = picture.py(y0); y <= picture.py(y1); ++y)
        for (int x = picture.px(x0); x <= picture.px(x1); ++x) {
            const Picture::Rgb p = picture.pixel(x, y);
            const int spread = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
            if (distance(p, {255, 255, 255}) > 20 && spread < 40) ++count;
        }
    return count;
}

int nearest(const Picture& picture, double x, double y, Picture::Rgb want, int radius = 3) {
    int best = 255;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            best = std::min(best, distance(picture.pixel(picture.px(x) + dx, picture.py(y) + dy), want));
    return best;
}

TEST_F(CompletionDrawing, CementHatchFillsTheAnnulusFromItsTopToTheShoeAndNothingElse) {
    std::string printed;
    const Picture picture = draw(&printed);
    EXPECT_NE(printed.find("✓ 绘制第2层套管水泥环\n"), std::string::npos) << printed;
    // Inside the surface casing the annulus reaches to that casing; below it to the open hole.
    for (const bool right : {true, false}) {
        auto x = [&](double offset) { return right ? 8.6 + offset : 8.6 - offset; };
        SCOPED_TRACE(right ? "right" : "left");
        EXPECT_GT(inked(picture, std::min(x(0.34), x(0.76)), std::max(x(0.34), x(0.76)), 2.3, 3.6), 200);
        EXPECT_GT(inked(picture, std::min(x(0.34), x(0.46)), std::max(x(0.34), x(0.46)), 5.0, 9.5), 150);
        // Not above the cement top, not outside the hole below the surface casing, not in the
        // surface casing's own annulus, not inside the string.
        EXPECT_EQ(hatched(picture, std::min(x(0.34), x(0.76)), std::max(x(0.34), x(0.76)), 0.3, 1.9), 0);
        EXPECT_EQ(hatched(picture, std::min(x(0.55), x(0.9)), std::max(x(0.55), x(0.9)), 4.3, 5.6), 0);
        EXPECT_EQ(hatched(picture, std::min(x(0.84), x(0.96)), std::max(x(0.84), x(0.96)), 2.3, 3.6), 0);
    }
    // Between the tubing and the string, above and below the surface casing's shoe line.
    EXPECT_EQ(inked(picture, 8.74, 8.86, 2.3, 3.8), 0);
    EXPECT_EQ(inked(picture, 8.74, 8.86, 4.2, 5.8), 0);
}

TEST_F(CompletionDrawing, PerforationStrokesCrossTheStringEveryTenthOfACentimetre) {
    const Picture picture = draw();
    const Picture::Rgb red{255, 0, 0};
    for (int k = 0; k <= 10; ++k) {
        const double y = 7.0 + 0.1 * k;
        SCOPED_TRACE(y);
        EXPECT_LE(nearest(picture, 9.1, y, red), 40);  // outward of the right wall at 8.9
        EXPECT_LE(nearest(picture, 8.1, y, red), 40);
        EXPECT_GT(nearest(picture, 9.1, y + 0.05, red, 1), 100);  // strokes stand apart
    }
    EXPECT_GT(nearest(picture, 9.1, 6.7, red), 100);
    EXPECT_GT(nearest(picture, 9.1, 8.3, red), 100);
}

TEST_F(CompletionDrawing, TubingLinesStandAtHalfItsDiameterDownToItsBottom) {
    const Picture picture = draw();
    const Picture::Rgb blue{0, 0, 139};
    for (const double y : {1.0, 3.0, 8.8}) {
        SCOPED_TRACE(y);
        EXPECT_LE(nearest(picture, 8.7, y, blue), 40);
        EXPECT_LE(nearest(picture, 8.5, y, blue), 40);
        EXPECT_GT(nearest(picture, 8.6, y, blue), 100);
    }
    EXPECT_GT(nearest(picture, 8.7, 9.3, blue), 100);
    EXPECT_GT(nearest(picture, 8.5, 9.3, blue), 100);
}

TEST_F(CompletionDrawing, APackerFillsTheSpaceBetweenTubingAndStringAtItsDepth) {
    const Picture picture = draw();
    const Picture::Rgb black{0, 0, 0};
    for (const double x : {8.8, 8.4}) {
        SCOPED_TRACE(x);
        EXPECT_LE(nearest(picture, x, 6.0, black, 1), 30);
        EXPECT_LE(nearest(picture, x, 6.05, black, 1), 30);
        EXPECT_GT(nearest(picture, x, 6.2, black, 1), 150);
        EXPECT_GT(nearest(picture, x, 5.8, black, 1), 150);
    }
    EXPECT_GT(nearest(picture, 8.6, 6.0, black, 1), 150);  // the tubing's bore stays open
}

TEST_F(CompletionDrawing, ANoteThatRepeatsItsKindWordPrintsTheWordOnce) {
    struct Case {
        const char* perforation;
        const char* tubing;
        const char* packer;
        std::vector<std::string> texts;  // perforation, tubing, packer
    };
    const Case cases[] = {
        {"16孔/m", "2-3/8", "Y211", {"射孔: 1750-2000m 16孔/m", "油管: 2-3/8", "封隔器: Y211"}},
        {"射孔", "油管", "封隔器", {"射孔: 1750-2000m", "油管", "封隔器"}},
        {"射孔 16孔/m",
         "油管: 2-3/8",
         "封隔器：Y211",
         {"射孔: 1750-2000m 16孔/m", "油管: 2-3/8", "封隔器: Y211"}},
        {"", "", "", {"射孔: 1750-2000m", "油管", "封隔器"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packer);
        plot_fixture::write_csv("completion.csv", {"序号,类型,顶部深度_m,底部深度_m,映射外径_cm,说明",
                                                   std::string("1,射孔,1750.0,2000.0,,") + c.perforation,
                                                   std::string("2,油管,0.0,2250.0,0.2,") + c.tubing,
                                                   std::string("3,封隔器,1500.0,1500.0,,") + c.packer});
        plotter.placed_labels.clear();
        draw();
        std::vector<std::string> texts;
        for (const plot_well::PlacedLabel& label : plotter.placed_labels)
            if (label.kind == plot_well::LabelKind::CompletionNote) texts.push_back(label.text);
        std::sort(texts.begin(), texts.end());
        std::vector<std::string> expected = c.texts;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(texts, expected);
    }
}

TEST_F(CompletionDrawing, EachSwitchTurnsItsDrawingOff) {
    struct Case {
        const char* key;
        double x, y;  // a place that only this drawing inks
    } cases[] = {
        {"cementLegend", 9.0, 7.0 + 0.05}, {"perforationLegend", 9.16, 7.5}, {"tubingLegend", 8.4, 6.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        plotter.legend_config = platform::json::parse("{}");
        EXPECT_GT(inked(draw(), c.x - 0.02, c.x + 0.02, c.y - 0.02, c.y + 0.02), 0);
        plotter.legend_config[c.key] = false;
        EXPECT_EQ(inked(draw(), c.x - 0.02, c.x + 0.02, c.y - 0.02, c.y + 0.02), 0);
    }
}

TEST_F(CompletionDrawing, ADocumentWithoutTheTopicsIgnoresTablesAnEarlierRunLeft) {
    std::string printed;
    const Picture with = draw();
    plotter.well_data = platform::json::parse(R"({"wellboreStructure": {"casingSections": []}})");
    const Picture without = draw(&printed);
    EXPECT_EQ(printed.find("水泥"), std::string::npos);
    EXPECT_EQ(printed.find("完井"), std::string::npos);
    EXPECT_GT(inked(with, 8.94, 9.06, 5.0, 9.5), 0);
    EXPECT_EQ(inked(without, 8.94, 9.06, 5.0, 9.5), 0);
}

}  // namespace
