// SPDX-License-Identifier: Apache-2.0
#include "render/canvas.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/errors.hpp"
#include "render/canvas_raster.hpp"
#include "render/png.hpp"
#include "support/test_support.hpp"

namespace canvas = render::canvas;
namespace png = render::png;
using canvas::Color;
using canvas::Figure;
using canvas::Point;

namespace {

const Color kBlack{0, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

canvas::ShapeStyle filled(Color face, double alpha = 1.0) {
    canvas::ShapeStyle style;
    style.face = face;
    style.alpha = alpha;
    return style;
}

png::Image saved(const Figure& figure, const canvas::SaveOptions& options = {}) {
    test_support::TempDir dir;
    figure.save_png(dir.file("out.png"), options);
    return png::read(dir.file("out.png"));
}

int gray(const png::Image& image, int x, int y) {
    const std::uint8_t* p = image.at(x, y);
    return image.channels >= 3 ? (p[0] + p[1] + p[2]) / 3 : p[0];
}
bool dark(const png::Image& image, int x, int y) { return gray(image, x, y) < 128; }

// Lengths of the dark and light runs along one pixel row, skipping the picture's ends.
std::vector<std::pair<bool, int>> runs_along_row(const png::Image& image, int y, int from, int to) {
    std::vector<std::pair<bool, int>> runs;
    for (int x = from; x < to; ++x) {
        const bool d = dark(image, x, y);
        if (runs.empty() || runs.back().first != d)
            runs.push_back({d, 1});
        else
            ++runs.back().second;
    }
    return runs;
}

// A 1 x 1 in figure at 300 dpi whose area is the whole figure, data 0..1 both ways.
Figure unit_figure(bool y_down = false) {
    Figure figure(1, 1);
    figure.set_limits(0, 1, 0, 1, y_down);
    return figure;
}

}  // namespace

TEST(ParseColor, AcceptsHexTextsAndKeywordsInAnyCase) {
    struct Case {
        const char* text;
        Color expected;
    } cases[] = {
        {"#ADD8E6", {0xAD / 255.0, 0xD8 / 255.0, 0xE6 / 255.0, 1}},
        {"lightblue", {0xAD / 255.0, 0xD8 / 255.0, 0xE6 / 255.0, 1}},
        {"LightBlue", {0xAD / 255.0, 0xD8 / 255.0, 0xE6 / 255.0, 1}},
        {"#ff000080", {1, 0, 0, 0x80 / 255.0}},
        {"gray", {0x80 / 255.0, 0x80 / 255.0, 0x80 / 255.0, 1}},
        {"aliceblue", {0xF0 / 255.0, 0xF8 / 255.0, 1, 1}},
        {"yellowgreen", {0x9A / 255.0, 0xCD / 255.0, 0x32 / 255.0, 1}},
        {"purple", {0x80 / 255.0, 0, 0x80 / 255.0, 1}},
        {"orange", {1, 0xA5 / 255.0, 0, 1}},
    };
    for (const auto& c : cases) {
        const Color got = canvas::parse_color(c.text);
        EXPECT_DOUBLE_EQ(got.r, c.expected.r) << c.text;
        EXPECT_DOUBLE_EQ(got.g, c.expected.g) << c.text;
        EXPECT_DOUBLE_EQ(got.b, c.expected.b) << c.text;
        EXPECT_DOUBLE_EQ(got.a, c.expected.a) << c.text;
    }
}

TEST(ParseColor, RejectsMalformedTexts) {
    for (const char* text : {"", "#", "#12345", "#1234567", "#GG0000", "notacolor", "light blue"})
        EXPECT_THROW(canvas::parse_color(text), platform::Failure) << text;
}

TEST(Palettes, KeepThePublishedOrder) {
    EXPECT_DOUBLE_EQ(canvas::kSet2[0].r, 0x66 / 255.0);
    EXPECT_DOUBLE_EQ(canvas::kSet2[7].g, 0xB3 / 255.0);
    EXPECT_DOUBLE_EQ(canvas::kSet3[0].g, 0xD3 / 255.0);
    EXPECT_DOUBLE_EQ(canvas::kSet3[11].b, 0x6F / 255.0);
}

TEST(SavePng, WritesTheWholeFigureAtTheResolutionWithPhys) {
    Figure figure(10, 8);
    canvas::SaveOptions options;
    options.tight = false;
    const png::Image image = saved(figure, options);
    EXPECT_EQ(image.width, 3000);
    EXPECT_EQ(image.height, 2400);
    EXPECT_NEAR(image.dpi_x, 300, 0.01);
    EXPECT_NEAR(image.dpi_y, 300, 0.01);
    EXPECT_EQ(gray(image, 1500, 1200), 255);  // white background
}

TEST(SavePng, TightCutIsTheAreaPlusThePad) {
    Figure figure(4, 3);
    figure.set_area(0.25, 0.25, 0.5, 0.5);  // 2 x 1.5 in
    canvas::SaveOptions options;
    options.pad_inches = 0.2;
    const png::Image image = saved(figure, options);
    EXPECT_EQ(image.width, 600 + 120);
    EXPECT_EQ(image.height, 450 + 120);
}

TEST(SavePng, ShapeAlphaBlendsFaceOverWhite) {
    Figure figure = unit_figure();
    figure.rectangle(0.25, 0.25, 0.5, 0.5, filled(kBlue, 0.8));
    const png::Image image = saved(figure);
    const std::uint8_t* centre = image.at(150, 150);
    EXPECT_NEAR(centre[0], 51, 1);
    EXPECT_NEAR(centre[1], 51, 1);
    EXPECT_EQ(centre[2], 255);
    EXPECT_EQ(gray(image, 20, 20), 255);
}

TEST(SavePng, AlphaOfAShapeAppliesToItsEdgeToo) {
    Figure figure = unit_figure();
    canvas::ShapeStyle style;
    style.edge = kBlack;
    style.edge_width_pt = 6;
    style.alpha = 0.5;
    figure.rectangle(0.25, 0.25, 0.5, 0.5, style);
    const png::Image image = saved(figure);
    EXPECT_NEAR(gray(image, 75, 150), 128, 2);  // on the left edge
    EXPECT_EQ(gray(image, 150, 150), 255);      // no face
}

TEST(SavePng, GraphicsAreClippedToTheAreaButTextsEnlargeThePicture) {
    Figure figure(2, 2);
    figure.set_area(0.25, 0.25, 0.5, 0.5);
    figure.rectangle(-10, -10, 20, 20, filled(kBlack));
    const png::Image clipped = saved(figure);
    ASSERT_EQ(clipped.width, 300);
    ASSERT_EQ(clipped.height, 300);
    EXPECT_TRUE(dark(clipped, 0, 0));
    EXPECT_TRUE(dark(clipped, 299, 299));

    canvas::TextStyle style;
    style.size_pt = 20;
    style.ha = canvas::HAlign::Right;
    style.va = canvas::VAlign::Center;
    figure.text({-0.1, 0.5}, "WIDE TEXT", style);
    const png::Image grown = saved(figure);
    EXPECT_GT(grown.width, 300);
    EXPECT_EQ(grown.height, 300);
    bool text_ink = false;
    for (int x = 0; x < grown.width - 300 - 20 && !text_ink; ++x)
        for (int y = 0; y < grown.height && !text_ink; ++y) text_ink = dark(grown, x, y);
    EXPECT_TRUE(text_ink);
    EXPECT_TRUE(dark(grown, grown.width - 1, 0));  // the square stays where the area is
}

TEST(SavePng, TextsAtAMissingPositionOrWithoutContentLeaveTheCutAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Figure figure(1, 1);
    figure.set_area(0.25, 0.25, 0.5, 0.5);
    figure.text({nan, 0.5}, "lost", {});
    figure.text({-3, 0.5}, "", {});
    const png::Image image = saved(figure);
    EXPECT_EQ(image.width, 150);
    EXPECT_EQ(image.height, 150);
}

TEST(SavePng, DashesFollowTheStyle) {
    struct Case {
        const char* name;
        canvas::Dash dash;
        double width_pt;
        double on_px, off_px;  // at 300 dpi, 1 pt = 300/72 px
    } cases[] = {
        {"standard dashes scale with the width", canvas::dashed(), 2, 3.7 * 2 * 300 / 72, 1.6 * 2 * 300 / 72},
        {"a pattern is in points, unscaled", canvas::pattern({5, 3}), 1, 5 * 300 / 72.0, 3 * 300 / 72.0},
        {"long pattern", canvas::pattern({7.2, 4.8}), 1.2, 7.2 * 300 / 72, 4.8 * 300 / 72},
    };
    for (const auto& c : cases) {
        Figure figure(4, 1);
        figure.set_limits(0, 4, 0, 1);
        figure.line({0, 0.5}, {4, 0.5}, {kBlack, c.width_pt, 1.0, c.dash});
        const png::Image image = saved(figure);
        const auto runs = runs_along_row(image, 150, 0, image.width);
        ASSERT_GE(runs.size(), 8u) << c.name;
        // Inner runs only: the first and last may be cut by the picture's edge.
        for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
            const double expected = runs[i].first ? c.on_px : c.off_px;
            EXPECT_NEAR(runs[i].second, expected, 2.0) << c.name << " run " << i;
        }
    }
}

TEST(SavePng, SolidLineHasNoGapsAndBreaksAtAMissingPoint) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Figure figure(4, 1);
    figure.set_limits(0, 4, 0, 1);
    figure.polyline({{0.2, 0.5}, {1.8, 0.5}, {nan, 0.5}, {2.2, 0.5}, {3.8, 0.5}}, {kBlack, 2.0});
    figure.marker({nan, 0.5}, canvas::Marker::Circle, 6, {});
    const png::Image image = saved(figure);
    const auto runs = runs_along_row(image, 150, 0, image.width);
    ASSERT_EQ(runs.size(), 5u);  // light, dark, light (the break), dark, light
    EXPECT_TRUE(runs[1].first && runs[3].first);
    EXPECT_NEAR(runs[2].second, 0.4 * 300 - 2 * 300 / 72.0, 3);  // square caps reach half a width
}

TEST(SavePng, YDownPutsTheFirstLimitAtTheTop) {
    for (const bool y_down : {false, true}) {
        Figure figure(1, 1);
        figure.set_limits(0, 1, 0, 4, y_down);
        figure.rectangle(0, 0, 1, 1, filled(kBlack));
        const png::Image image = saved(figure);
        EXPECT_EQ(dark(image, 150, 30), y_down) << y_down;
        EXPECT_EQ(dark(image, 150, 270), !y_down) << y_down;
    }
}

TEST(SavePng, EqualScaleShrinksTheAreaAroundItsCentre) {
    Figure figure(4, 2);
    figure.set_limits(0, 1, 0, 1, false, true);
    figure.rectangle(-1, -1, 3, 3, filled(kBlack));
    canvas::SaveOptions options;
    options.tight = false;
    const png::Image image = saved(figure, options);
    EXPECT_FALSE(dark(image, 290, 300));
    EXPECT_TRUE(dark(image, 310, 300));
    EXPECT_TRUE(dark(image, 890, 300));
    EXPECT_FALSE(dark(image, 910, 300));
}

TEST(SavePng, LayersDrawShapesThenLinesThenTextsWhateverTheCallOrder) {
    Figure figure = unit_figure();
    canvas::TextStyle white_text;
    white_text.size_pt = 40;
    white_text.color = {1, 1, 1, 1};
    white_text.ha = canvas::HAlign::Center;
    white_text.va = canvas::VAlign::Center;
    figure.text({0.5, 0.5}, "\u25A0", white_text);  // a white block over everything
    figure.line({0, 0.5}, {1, 0.5}, {kBlue, 10.0});
    figure.rectangle(0, 0, 1, 1, filled(kBlack));
    const png::Image image = saved(figure);
    EXPECT_TRUE(dark(image, 10, 10));      // the shape
    EXPECT_EQ(image.at(10, 150)[2], 255);  // the line over the shape
    EXPECT_LT(image.at(10, 150)[0], 10);
    EXPECT_GT(gray(image, 150, 150), 200);  // the text over the line
}

TEST(SavePng, LaterItemsOfALayerLieOnTop) {
    Figure figure = unit_figure();
    figure.rectangle(0, 0, 1, 1, filled(kBlack));
    figure.rectangle(0.25, 0.25, 0.5, 0.5, filled({1, 1, 1, 1}));
    const png::Image image = saved(figure);
    EXPECT_EQ(gray(image, 150, 150), 255);
    EXPECT_TRUE(dark(image, 10, 10));
}

TEST(SavePng, MarkersHaveTheirShapes) {
    // Size 24 pt = 100 px across, so the shapes are easy to probe.
    struct Case {
        canvas::Marker shape;
        bool centre_dark, on_rim_dark, between_dark;
    } cases[] = {
        {canvas::Marker::Circle, true, true, true},
        {canvas::Marker::Ring, false, true, false},
        {canvas::Marker::Cross, true, false, false},
    };
    for (const auto& c : cases) {
        Figure figure = unit_figure();
        canvas::MarkerStyle style;
        style.edge_width_pt = 2;
        figure.marker({0.5, 0.5}, c.shape, 24, style);
        const png::Image image = saved(figure);
        const int shape = int(c.shape);
        EXPECT_EQ(dark(image, 150, 150), c.centre_dark) << shape;
        EXPECT_EQ(dark(image, 200, 150), c.on_rim_dark) << shape;   // 50 px right: the circle's rim
        EXPECT_EQ(dark(image, 175, 150), c.between_dark) << shape;  // halfway, off the diagonals
        if (c.shape == canvas::Marker::Cross) {
            EXPECT_TRUE(dark(image, 175, 125));  // on a diagonal
            EXPECT_FALSE(dark(image, 206, 94));  // past the arm's end
        }
        EXPECT_FALSE(dark(image, 206, 150)) << shape;  // outside
    }
}

TEST(SavePng, DotsAreDisksOfTheGivenDiameterAndAlpha) {
    Figure figure = unit_figure();
    figure.dots({{0.25, 0.5}, {0.75, 0.5}}, 12, kBlack, 0.6);  // 50 px across
    const png::Image image = saved(figure);
    EXPECT_NEAR(gray(image, 75, 150), 102, 2);
    EXPECT_NEAR(gray(image, 225, 150), 102, 2);
    EXPECT_NEAR(gray(image, 75 + 20, 150), 102, 2);
    EXPECT_EQ(gray(image, 75 + 28, 150), 255);
    EXPECT_EQ(gray(image, 150, 150), 255);
}

// The picture drawn straight with Cairo on one surface of its size: white, in figure points,
// clipped to the drawing area (the whole figure here), as the figure draws it.
struct CairoReference {
    cairo_surface_t* surface;
    cairo_t* cr;
    CairoReference(const png::Image& image, double width_pt, double height_pt)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height)),
          cr(cairo_create(surface)) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, 300.0 / 72, 300.0 / 72);
        cairo_rectangle(cr, 0, 0, width_pt, height_pt);
        cairo_clip(cr);
    }
    ~CairoReference() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoReference(const CairoReference&) = delete;
    CairoReference& operator=(const CairoReference&) = delete;
    int differing_pixels(const png::Image& image) const {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        int differing = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                std::uint32_t v;
                std::memcpy(&v, data + std::size_t(y) * stride + std::size_t(x) * 4, 4);
                const std::uint8_t* p = image.at(x, y);
                if (p[0] != (v >> 16 & 0xFF) || p[1] != (v >> 8 & 0xFF) || p[2] != (v & 0xFF)) ++differing;
            }
        return differing;
    }
};

struct DotsCall {
    std::vector<Point> points;
    double diameter;
    Color color;
    double alpha;
};

// Draws the calls as a figure and, straight with Cairo, one fill a dot in the order drawn; the
// pixels in which the two differ.
int dots_differing_from_one_fill_each(double width_pt, double height_pt, const std::vector<DotsCall>& calls) {
    Figure figure(width_pt / 72, height_pt / 72);
    figure.set_limits(0, width_pt, 0, height_pt, true);
    for (const DotsCall& call : calls) figure.dots(call.points, call.diameter, call.color, call.alpha);
    const png::Image image = saved(figure);
    EXPECT_LT(png::strip_rows(image.width, image.height, 3), image.height);

    const CairoReference reference(image, width_pt, height_pt);
    cairo_t* cr = reference.cr;
    for (const DotsCall& call : calls) {
        cairo_set_source_rgba(cr, call.color.r, call.color.g, call.color.b, call.color.a * call.alpha);
        for (const Point& p : call.points) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            // The figure's own mapping of data to points, operation for operation.
            const double x = 0 + (p.x - 0) / (width_pt - 0) * width_pt;
            const double y = 0 + (p.y - 0) / (height_pt - 0) * height_pt;
            cairo_new_path(cr);
            cairo_arc(cr, x, y, call.diameter / 2, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    }
    return reference.differing_pixels(image);
}

TEST(SavePng, ManyDotsComeOutAsIfEachWereFilledAloneInItsOrder) {
    // Dots crowded on the same rows, overlapping in chains, in calls of one style that join and
    // calls of another that part them, over several strips: every pixel as from one Cairo fill a
    // dot, in the order drawn.
    const double width_pt = 144, height_pt = 1440;
    std::vector<DotsCall> calls;
    std::uint32_t seed = 12345;
    auto next = [&seed](double range) {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24) * range;
    };
    const Color colours[] = {{0.8, 0.2, 0.1, 1}, {0.1, 0.3, 0.9, 1}};
    for (int c = 0; c < 300; ++c) {
        DotsCall call{{}, c % 7 == 0 ? 3.5 : 2.0, colours[c % 5 == 0], c % 5 == 0 ? 0.4 : 0.6};
        const double row = std::floor(next(height_pt / 6)) * 6;  // many calls share rows
        for (int k = 0; k < 4; ++k) call.points.push_back({next(width_pt), row + k * 0.4});
        if (c == 17) call.points.push_back({std::nan(""), 10});
        if (c == 18) call.points.insert(call.points.end(), {{1e300, row}, {-1e30, row}, {3e19, row}});
        calls.push_back(call);
    }
    EXPECT_EQ(dots_differing_from_one_fill_each(width_pt, height_pt, calls), 0);
}

TEST(SavePng, DotsOfAFillPatternComeOutAsIfEachWereFilledAloneInItsOrder) {
    // Rows of dots at the very same height, staggered rows a fraction of a dot apart, spacings
    // on both sides of where two dots begin to share a pixel, dots drawn twice on one spot, and
    // the pattern again over itself, and a deep pile: what a section's fill gives the strips.
    const double width_pt = 144, height_pt = 720;
    const double diameter = 2.0;  // 8.3 pixels across at 300 dpi
    const double pixel = 72.0 / 300;
    std::vector<DotsCall> calls;
    for (int pass = 0; pass < 2; ++pass)
        for (const double spacing_px : {8.5, 8.7, 8.9, 9.1, 9.3, 9.4, 9.6, 12.0, 30.0}) {
            DotsCall call{{}, diameter, {0.2, 0.2, 0.2, 1}, 0.6};
            const double base = pass * 0.37 + spacing_px * 3;
            for (int row = 0; row < 40; ++row)
                for (int k = 0; k < 14; ++k)
                    call.points.push_back({2 + (k * spacing_px + (row % 2) * spacing_px / 2) * pixel,
                                           base + row * 0.5 * pixel + std::floor(row / 8.0) * 17});
            call.points.push_back(call.points[5]);  // twice on one spot
            calls.push_back(call);
        }
    // More dots piled on one spot than fills are kept track of, then a row at their height.
    DotsCall pile{std::vector<Point>(1100, Point{40, 600}), diameter, {0.1, 0.4, 0.2, 1}, 0.1};
    for (int k = 0; k < 20; ++k) pile.points.push_back({44 + k * 3.0, 600});
    calls.push_back(pile);
    EXPECT_EQ(dots_differing_from_one_fill_each(width_pt, height_pt, calls), 0);
}

TEST(SavePng, LongSolidLinesComeOutAsIfDrawnWholeOnOneSurface) {
    // Each band strokes only the pieces of a long line near its rows: sharp turns, wide strokes
    // and breaks at missing points must still come out as the whole line on one surface.
    const double width_pt = 144, height_pt = 1440;
    Figure figure(width_pt / 72, height_pt / 72);
    figure.set_limits(0, width_pt, 0, height_pt, true);
    struct Stroke {
        std::vector<Point> points;
        double width;
    };
    std::vector<Stroke> strokes;
    for (const double width : {0.5, 3.0, 12.0}) {
        Stroke stroke{{}, width};
        for (int i = 0; i <= 400; ++i) {
            const double y = i * height_pt / 400;
            stroke.points.push_back({i % 2 ? 20 + width * 5 : 120 - width * 3, y});
            if (width == 3.0 && i % 97 == 0) stroke.points.push_back({std::nan(""), y});
        }
        strokes.push_back(stroke);
        figure.polyline(stroke.points, {kBlack, width, 0.7});
    }
    const png::Image image = saved(figure);
    ASSERT_LT(png::strip_rows(image.width, image.height, 3), image.height / 4);

    const CairoReference reference(image, width_pt, height_pt);
    cairo_t* cr = reference.cr;
    for (const Stroke& stroke : strokes) {
        cairo_new_path(cr);
        bool down = false;
        for (const Point& p : stroke.points) {
            if (!std::isfinite(p.x)) {
                down = false;
                continue;
            }
            const double x = 0 + (p.x - 0) / (width_pt - 0) * width_pt;
            const double y = 0 + (p.y - 0) / (height_pt - 0) * height_pt;
            if (down)
                cairo_line_to(cr, x, y);
            else
                cairo_move_to(cr, x, y);
            down = true;
        }
        cairo_set_line_width(cr, stroke.width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
        cairo_stroke(cr);
    }
    EXPECT_EQ(reference.differing_pixels(image), 0);
}

TEST(SavePng, WithoutTheAreaOnlyInkCounts) {
    Figure figure(4, 4);
    figure.set_limits(0, 4, 0, 4);
    figure.rectangle(1, 1, 1, 0.5, filled(kBlack));
    canvas::SaveOptions options;
    options.include_area = false;
    const png::Image image = saved(figure, options);
    EXPECT_NEAR(image.width, 300, 1);
    EXPECT_NEAR(image.height, 150, 1);
    EXPECT_TRUE(dark(image, image.width / 2, image.height / 2));
}

TEST(SavePng, PicturesTallerThanTheRasterLimitAreDrawnWhole) {
    // 0.2 x 120 in at 300 dpi: 60 x 36000 pixels, past the 32767 a Cairo surface takes.
    Figure figure(0.2, 120);
    figure.set_limits(0, 1, 0, 120, true);
    figure.rectangle(0, 1, 1, 1, filled(kBlack));   // rows 300 to 599
    figure.rectangle(0, 118, 1, 1, filled(kBlue));  // rows 35400 to 35699
    const png::Image image = saved(figure);
    ASSERT_EQ(image.width, 60);
    ASSERT_EQ(image.height, 36000);
    for (const auto& [row, r, g, b] : std::vector<std::array<int, 4>>{{299, 255, 255, 255},
                                                                      {300, 0, 0, 0},
                                                                      {599, 0, 0, 0},
                                                                      {600, 255, 255, 255},
                                                                      {35399, 255, 255, 255},
                                                                      {35400, 0, 0, 255},
                                                                      {35699, 0, 0, 255},
                                                                      {35700, 255, 255, 255}}) {
        const std::uint8_t* p = image.at(30, row);
        EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{r, g, b})) << "row " << row;
    }
}

TEST(SavePng, RefusesPicturesTooLargeForMemoryWithoutWritingOne) {
    struct Case {
        double width_in, height_in;
    };
    // Drawn smaller, as the fuzzer draws, a picture is still refused for its full size.
    for (const double raster_scale : {1.0, 0.1}) {
        canvas::set_raster_scale(raster_scale);
        for (const Case c : {Case{1, 4000}, Case{100, 100}}) {  // 1.2 million rows; 900 million pixels
            test_support::TempDir dir;
            Figure figure(c.width_in, c.height_in);
            EXPECT_TRUE(figure.too_large_for_png());
            try {
                figure.save_png(dir.file("out.png"));
                ADD_FAILURE() << c.width_in << " x " << c.height_in << " in was saved at " << raster_scale;
            } catch (const platform::Failure& error) {
                EXPECT_NE(std::string(error.what()).find("图片尺寸过大"), std::string::npos) << error.what();
            }
            EXPECT_FALSE(test_support::file_exists(dir.file("out.png")));
        }
    }
    canvas::set_raster_scale(1.0);
    EXPECT_FALSE(Figure(1, 1).too_large_for_png());
    EXPECT_TRUE(canvas::refuses_picture(1, 1e6 + 1));
    EXPECT_TRUE(canvas::refuses_picture(30000, 30000));
    EXPECT_FALSE(canvas::refuses_picture(20000, 20000));
}

// Several bands, with a dashed line and dots crossing from one into the next.
Figure banded_figure() {
    Figure figure(0.5, 40);
    figure.set_limits(0, 1, 0, 40, true);
    figure.polyline({{0.1, 0.5}, {0.9, 13}, {0.2, 27}, {0.8, 39.5}}, {kBlack, 2.0, 1.0, canvas::dashed()});
    std::vector<Point> dots;
    for (int i = 0; i < 400; ++i) dots.push_back({0.5 + 0.3 * std::sin(i * 0.7), i * 0.1});
    figure.dots(dots, 3, kBlue, 0.6);
    return figure;
}

TEST(Render, GivesTheSavedRowsAgainWheneverTheyAreAskedFor) {
    const Figure figure = banded_figure();
    const png::Image image = saved(figure);
    const png::RowSource rows = figure.render();
    ASSERT_EQ(rows.width, image.width);
    ASSERT_EQ(rows.height, image.height);
    ASSERT_GT(rows.band_rows, 0);
    ASSERT_LT(rows.band_rows, rows.height);
    const std::size_t stride = std::size_t(rows.width) * 3;
    std::vector<std::uint8_t> band(stride * rows.band_rows);
    // Last band first, so none is found already drawn.
    for (int first = (rows.height - 1) / rows.band_rows * rows.band_rows; first >= 0;
         first -= rows.band_rows) {
        const int last = std::min(rows.height, first + rows.band_rows);
        rows.rows(first, last, band.data(), stride);
        for (int y = first; y < last; ++y)
            ASSERT_TRUE(std::equal(band.begin() + std::ptrdiff_t(stride) * (y - first),
                                   band.begin() + std::ptrdiff_t(stride) * (y - first + 1), image.at(0, y)))
                << "row " << y;
    }
}

TEST(Render, StripsDrawnInTheEncodersOwnBufferAreTheSavedRows) {
    // The strip's buffer is reused dirty, as a worker reuses it, and a strip taller than a band
    // takes the band by band way.
    const Figure figure = banded_figure();
    const png::Image image = saved(figure);
    const png::RowSource rows = figure.render();
    ASSERT_TRUE(rows.rows_in_place);
    const std::size_t line = std::size_t(rows.width) * 3 + 1;
    std::vector<std::uint8_t> buffer(7, 0xAB);
    for (const int height : {rows.band_rows, 1, 3 * rows.band_rows + 5}) {
        for (int first = 0; first < rows.height; first += height) {
            const int last = std::min(rows.height, first + height);
            rows.rows_in_place(first, last, buffer, line);
            ASSERT_GE(buffer.size(), std::size_t(last - first) * line);
            for (int y = first; y < last; ++y)
                ASSERT_TRUE(std::equal(image.at(0, y), image.at(0, y) + line - 1,
                                       buffer.begin() + std::ptrdiff_t(line) * (y - first) + 1))
                    << "row " << y << " of strips of " << height;
        }
    }
}

TEST(Render, PixelWordsTurnIntoRgbBytesAtEveryWidthAndInPlace) {
    std::uint32_t seed = 99;
    for (int width = 0; width <= 70; ++width) {
        std::vector<std::uint32_t> words(static_cast<std::size_t>(width));
        for (auto& w : words) w = (seed = seed * 1664525u + 1013904223u) & 0xFFFFFFu;
        std::vector<std::uint8_t> expected;
        for (const std::uint32_t w : words)
            expected.insert(expected.end(), {std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w)});
        std::vector<std::uint8_t> apart(expected.size() + 1, 0xAB);
        canvas::detail::BandPainter::to_rgb(words.data(), width, apart.data());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), apart.begin())) << "width " << width;
        EXPECT_EQ(apart.back(), 0xAB) << "past the row, width " << width;
        // In place, one byte on, as the first row of a strip drawn in the encoder's buffer.
        std::vector<std::uint8_t> buffer(std::size_t(width) * 4 + 1);
        if (width > 0) std::memcpy(buffer.data(), words.data(), std::size_t(width) * 4);
        canvas::detail::BandPainter::to_rgb(reinterpret_cast<const std::uint32_t*>(buffer.data()), width,
                                            buffer.data() + 1);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + 1))
            << "in place, width " << width;
    }
}

TEST(SavePng, FailsOnAnUnwritablePath) {
    test_support::TempDir dir;
    Figure figure = unit_figure();
    EXPECT_THROW(figure.save_png(dir.file("missing/out.png")), platform::Failure);
    EXPECT_FALSE(test_support::file_exists(dir.file("missing/out.png")));
}

TEST(Figure, RejectsSizesAndLimitsThatCannotBeDrawn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(Figure(0, 1), platform::Failure);
    EXPECT_THROW(Figure(1, nan), platform::Failure);
    Figure figure(1, 1);
    EXPECT_THROW(figure.set_limits(0, 0, 0, 1), platform::Failure);
    EXPECT_THROW(figure.set_limits(0, 1, nan, 1), platform::Failure);
    EXPECT_THROW(figure.text_extent(12), platform::Failure);
}

TEST(SavePng, DrawsTextInItsColourWhereItsExtentSays) {
    Figure figure(2, 1);
    figure.set_limits(0, 2, 0, 1);
    canvas::TextStyle style;
    style.size_pt = 24;
    style.color = {1, 0, 0, 1};
    style.ha = canvas::HAlign::Center;
    style.va = canvas::VAlign::Center;
    const canvas::Box box = figure.text_extent(figure.text({1, 0.5}, "井筒", style));
    const png::Image image = saved(figure);
    int red_inside = 0, ink_outside = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            const double dx = (x + 0.5) / 300, dy = 1 - (y + 0.5) / 300;
            const bool inside = dx >= box.x0 && dx <= box.x1 && dy >= box.y0 && dy <= box.y1;
            if (p[1] < 128 && inside) red_inside += p[0] > 200;
            if (p[1] < 250 && !inside) ++ink_outside;
        }
    EXPECT_GT(red_inside, 100);
    EXPECT_EQ(ink_outside, 0);
}

// Wider than Cairo's 32767-pixel surfaces: drawn in tiles, every part where it belongs.
TEST(CanvasRaster, APictureWiderThanTheSurfaceLimitIsDrawnInTiles) {
    Figure figure(120, 0.1);  // 36000 x 30 pixels at 300 dpi
    figure.set_limits(0, 120, 0, 1);
    figure.rectangle(0, 0, 10, 1, filled(canvas::parse_color("black")));
    figure.rectangle(110, 0, 10, 1, filled(canvas::parse_color("black")));
    canvas::SaveOptions options;
    options.tight = false;
    const png::RowSource picture = figure.render(options);
    ASSERT_EQ(picture.width, 36000);
    std::vector<std::uint8_t> row(std::size_t(picture.width) * 3);
    picture.rows(15, 16, row.data(), row.size());
    auto gray_at = [&](int x) { return (row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3; };
    EXPECT_LT(gray_at(100), 50);
    EXPECT_GT(gray_at(18000), 200);
    EXPECT_GT(gray_at(32800), 200) << "just past the first tile";
    EXPECT_LT(gray_at(35900), 50) << "in the second tile";
}
