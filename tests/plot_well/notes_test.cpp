// SPDX-License-Identifier: Apache-2.0
// Hole and casing notes, located by their ink in the written picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/csv.hpp"
#include "plot_well/plot_fixture.hpp"
#include "plot_well/plot_well.hpp"

namespace {

using core_function::ColorUtils;
using platform::csv::parse_table;
using platform::csv::Table;
using plot_fixture::kPixelsPerCm;
using plot_fixture::Picture;
using plot_well::StratigraphyPlotter;
using test_support::WorkFolder;

using plot_fixture::Frame;

using plot_fixture::distance;

// A note's colour as drawn: the palette colour, darkened to be read on white.
Picture::Rgb rgb(const std::string& color) {
    const auto c = plot_well::readable_on_white(render::canvas::parse_color(color));
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

// The ink of a horizontal band of the picture: its left edge, vertical centre and darkest pixel.
struct Ink {
    int pixels = 0;
    double left_cm = 0, centre_y_cm = 0;
    Picture::Rgb darkest{255, 255, 255};
};
Ink ink_between(const Picture& picture, double top_cm, double bottom_cm) {
    Ink ink;
    int left = picture.image.width;
    double sum_y = 0;
    for (int y = std::max(0, picture.py(top_cm));
         y <= std::min(picture.image.height - 1, picture.py(bottom_cm)); ++y)
        for (int x = 0; x < picture.image.width; ++x) {
            const Picture::Rgb c = picture.pixel(x, y);
            if (std::min({c.r, c.g, c.b}) > 235) continue;
            ++ink.pixels;
            left = std::min(left, x);
            sum_y += y;
            if (c.r + c.g + c.b < ink.darkest.r + ink.darkest.g + ink.darkest.b) ink.darkest = c;
        }
    if (ink.pixels > 0) {
        ink.left_cm = picture.view_width_cm - (picture.image.width - left) / kPixelsPerCm;
        ink.centre_y_cm = picture.view_height_cm - (picture.image.height - sum_y / ink.pixels) / kPixelsPerCm;
    }
    return ink;
}

const std::string kHoleHeader =
    "序号,顶部深度_m,底部深度_m,长度_m,直径_cm,备注_in,映射顶部_cm,映射底部_cm,映射直径_cm,备注\n";
const std::string kCasingHeader =
    "序号,顶部深度_m,底部深度_m,长度_m,外径_cm,备注_in,映射顶部_cm,映射底部_cm,映射外径_cm,备注\n";

class HoleAndCasingNotes : public ::testing::Test {
 protected:
    WorkFolder dir;
    StratigraphyPlotter plotter;

    Picture draw(const Table& holes, const Table& casings, double a_y, double kickoff_depth) {
        Frame frame(plotter.layer_width_cm + plotter.drilling_fluid_width_cm + plotter.trajectory_width_cm,
                    10.0);
        plotter.draw_hole_and_casing_notes(frame.figure, holes, casings, a_y, kickoff_depth);
        return frame.save(dir.file("notes.png"));
    }
    void lay_out(const std::string& type, bool horizontal, double width) {
        plotter.well_type = type;
        plotter.is_horizontal_well = horizontal;
        plotter.trajectory_width_cm = width;
    }
};

TEST_F(HoleAndCasingNotes, NotesStartAtTheFractionsOfTheAreaThatTheLayoutGives) {
    struct Case {
        const char* type;
        bool horizontal;
        double width, hole_x, casing_x;
    };
    const Case cases[] = {
        // The straight well's casing note would run past the area's right edge: moved left.
        {"straight well", false, 6.0, 6.623, 9.623},
        {"deviated well", false, 9.0, 7.373, 11.123},
        {"horizontal well", true, 12.0, 7.123, 13.123},
        {"deviated well", true, 12.0, 7.123, 13.123},  // laid out as horizontal
        {"horizontal well", true, 13.877, 5.123 + 13.877 / 6, 5.123 + 2 * 13.877 / 3},  // widened
    };
    // A hole section from 2.0 to 4.0 cm has its note at y 3.2; the casing's note stands at y 1.8.
    const Table holes = parse_table(kHoleHeader + "1,500.0,1000.0,500.0,31.11,12 1/4,2.0,4.0,1.5555,x\n");
    const Table casings =
        parse_table(kCasingHeader + "1,0.0,750.0,750.0,33.97,\"13 3/8\"\"\",0.0,3.0,1.6985,x\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.width));
        lay_out(c.type, c.horizontal, c.width);
        const Picture picture = draw(holes, casings, 8.0, 4.0);
        const Ink hole = ink_between(picture, 2.9, 3.5);
        const Ink casing = ink_between(picture, 1.5, 2.1);
        EXPECT_NEAR(hole.left_cm, c.hole_x, 0.05);
        EXPECT_NEAR(hole.centre_y_cm, 3.2, 0.06);
        EXPECT_LE(distance(hole.darkest, rgb("gray")), 12);
        if (c.width == 6.0)
            EXPECT_LT(casing.left_cm, c.casing_x - 0.1);
        else
            EXPECT_NEAR(casing.left_cm, c.casing_x, 0.05);
        EXPECT_NEAR(casing.centre_y_cm, 1.8, 0.06);
        EXPECT_LE(distance(casing.darkest, rgb("#228B22")), 12);
    }
}

TEST_F(HoleAndCasingNotes, StringsReachingBelowAShareTheLineOfAOrOfTheKickoff) {
    struct Case {
        const char* type;
        bool horizontal;
        double bottom, a_y, kickoff, note_y;
    };
    const Case cases[] = {
        {"deviated well", false, 6.0, 5.0, 4.0, 5.0}, {"horizontal well", true, 6.0, 5.0, 4.0, 4.0},
        {"deviated well", true, 6.0, 5.0, 4.0, 4.0},   // laid out as horizontal
        {"deviated well", false, 5.0, 5.0, 4.0, 3.0},  // ends at A: placed within its interval
        {"straight well", false, 6.0, 9.0, 9.0, 3.6}, {"straight well", false, 9.5, 9.0, 9.0, 9.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " bottom " + std::to_string(c.bottom));
        lay_out(c.type, c.horizontal, c.horizontal ? 12.0 : 9.0);
        const Table casings = parse_table(kCasingHeader + "1,0.0,2000.0,2000.0,24.45,9 5/8,0.0," +
                                          std::to_string(c.bottom) + ",1.2225,x\n");
        const Picture picture = draw(parse_table(kHoleHeader), casings, c.a_y, c.kickoff);
        const Ink ink = ink_between(picture, 0.0, 10.0);
        ASSERT_GT(ink.pixels, 0);
        EXPECT_NEAR(ink.centre_y_cm, c.note_y, 0.06);
    }
}

TEST_F(HoleAndCasingNotes, CasingColoursFollowTheStringsFileOrderAndEachKindHasItsSwitch) {
    lay_out("deviated well", false, 9.0);
    // File order is shoe order, the order in which the outlines take their colours; by mapped
    // top the liner (top 3.0) comes last, but it keeps the colour of its own outline.
    const Table casings = parse_table(kCasingHeader +
                                      "1,0.0,500.0,500.0,50.8,20,0.0,2.0,2.54,x\n"
                                      "2,800.0,1500.0,700.0,17.78,7,3.0,5.0,0.889,x\n"
                                      "3,0.0,2000.0,2000.0,33.97,\"13 3/8\"\"\",0.0,8.0,1.6985,x\n");
    const Table holes = parse_table(kHoleHeader + "1,0.0,500.0,500.0,66.04,26,0.0,1.0,3.302,x\n");
    const auto colors = ColorUtils::get_casing_colors(3);
    struct Band {
        double top, bottom;
        std::string color;
    };
    // Note centres: hole 0.6, casings 1.2 (row 1), 4.2 (row 2, the liner) and 4.8 (row 3).
    const Band hole{0.45, 0.75, "gray"};
    const Band casing_bands[] = {
        {1.05, 1.35, colors[0].text}, {4.05, 4.35, colors[1].text}, {4.65, 4.95, colors[2].text}};

    struct Switches {
        bool hole, casing;
    };
    for (const Switches s : {Switches{true, true}, Switches{false, true}, Switches{true, false}}) {
        SCOPED_TRACE(std::string("holeLegend ") + (s.hole ? "on" : "off") + ", casingLegend " +
                     (s.casing ? "on" : "off"));
        plotter.legend_config["holeLegend"] = s.hole;
        plotter.legend_config["casingLegend"] = s.casing;
        const Picture picture = draw(holes, casings, 20.0, 4.0);
        const Ink hole_ink = ink_between(picture, hole.top, hole.bottom);
        EXPECT_EQ(hole_ink.pixels > 0, s.hole);
        if (s.hole) {
            EXPECT_LE(distance(hole_ink.darkest, rgb(hole.color)), 12);
        }
        for (const Band& band : casing_bands) {
            SCOPED_TRACE(band.color);
            const Ink ink = ink_between(picture, band.top, band.bottom);
            EXPECT_EQ(ink.pixels > 0, s.casing);
            if (s.casing) {
                EXPECT_LE(distance(ink.darkest, rgb(band.color)), 12);
            }
        }
    }
}

TEST_F(HoleAndCasingNotes, EmptyTablesAndEmptyNotesDrawNothingOrOnlyTheWord) {
    lay_out("straight well", false, 6.0);
    const Picture nothing = draw(Table{}, Table{}, 9.0, 9.0);
    EXPECT_EQ(ink_between(nothing, 0.0, 10.0).pixels, 0);
    // An empty note still writes "套管: ".
    const Picture word =
        draw(parse_table(kHoleHeader),
             parse_table(kCasingHeader + "1,0.0,500.0,500.0,33.97,,0.0,2.0,1.6985,x\n"), 9.0, 9.0);
    const Ink ink = ink_between(word, 1.0, 1.4);
    EXPECT_GT(ink.pixels, 0);
    EXPECT_NEAR(ink.left_cm, 5.123 + 3 * 6.0 / 4, 0.05);
}

}  // namespace
