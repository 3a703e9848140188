// SPDX-License-Identifier: Apache-2.0
// The vector writers of the figure: what an SVG editor and a PDF reader find in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "render/canvas.hpp"
#include "render/png.hpp"
#include "support/test_support.hpp"

namespace {

namespace canvas = render::canvas;
using canvas::Figure;
using canvas::Point;
using test_support::TempDir;

int count(const std::string& text, const std::string& piece) {
    int found = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++found;
    return found;
}

// Plain searches: std::regex recurses once per character and overflows the stack on the long
// path of a dot group.
std::string attribute(const std::string& element, const std::string& name) {
    const std::string start = " " + name + "=\"";
    const std::size_t at = element.find(start);
    if (at == std::string::npos) return "<none>";
    const std::size_t from = at + start.size(), to = element.find('"', from);
    return to == std::string::npos ? "<none>" : element.substr(from, to - from);
}

// The one element of a kind that holds `piece`.
std::string element_with(const std::string& svg, const std::string& tag, const std::string& piece) {
    const std::string start = "<" + tag + " ";
    for (std::size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
        const std::size_t end = svg.find('>', at);
        if (end == std::string::npos) break;
        const std::string element = svg.substr(at, end + 1 - at);
        if (element.find(piece) != std::string::npos) return element;
    }
    return "";
}

// A 2 x 1 in figure whose area is its left half, data 0..10 both ways, y downward, holding one
// item of every kind.
Figure every_kind() {
    Figure figure(2, 1);
    figure.set_area(0, 0, 0.5, 1);
    figure.set_limits(0, 10, 0, 10, true);
    canvas::ShapeStyle box;
    box.face = canvas::parse_color("lightblue");
    box.edge = canvas::parse_color("black");
    box.edge_width_pt = 1.5;
    box.alpha = 0.8;
    figure.rectangle(1, 1, 4, 2, box);
    figure.polyline({{1, 5}, {9, 5}}, {canvas::parse_color("red"), 2, 1, canvas::dashed()});
    const double gap = std::numeric_limits<double>::quiet_NaN();
    figure.polyline({{1, 6}, {5, 6}, {gap, gap}, {6, 6}, {9, 6}},
                    {canvas::parse_color("blue"), 1, 0.5, canvas::pattern({4, 2})});
    canvas::LineStyle leader{canvas::parse_color("orange"), 1, 1, canvas::solid()};
    leader.clipped = false;  // reaches a label outside the area
    figure.line({9, 2}, {14, 2}, leader);
    figure.dots({{2, 8}, {3, 8}, {4, 8}}, 2, canvas::parse_color("gray"), 0.6);
    figure.marker({8, 8}, canvas::Marker::Circle, 6, {canvas::parse_color("red"), 1, 1});
    canvas::TextStyle label;
    label.size_pt = 12;
    label.bold = true;
    label.color = canvas::parse_color("purple");
    label.alpha = 0.8;
    label.ha = canvas::HAlign::Center;
    label.va = canvas::VAlign::Center;
    figure.text({15, 5}, "套管: 9 5/8\" <A&B>\x01", label);  // outside the area: texts are not clipped
    return figure;
}

TEST(VectorWriters, TheSvgKeepsEveryItemEditableOnThePngsContentBox) {
    TempDir dir;
    const Figure figure = every_kind();
    figure.save_png(dir.file("p.png"));
    figure.save_svg(dir.file("p.svg"), "井身结构图 & 说明");
    const std::string svg = test_support::read_file(dir.file("p.svg"));
    const render::png::Image png = render::png::read(dir.file("p.png"));

    const test_support::RunResult parsed = test_support::run_command("xmllint --noout p.svg", dir.path());
    EXPECT_EQ(parsed.status, 0) << parsed.output;  // 127: xmllint is not installed
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    EXPECT_NE(svg.find("<title>井身结构图 &amp; 说明</title>"), std::string::npos);

    // Points as user units; width and height a hair under the PNG's size at 300 dpi.
    const std::string root = element_with(svg, "svg", "viewBox");
    auto number = [](const std::string& text) { return std::stod(text); };
    const std::string width = attribute(root, "width"), height = attribute(root, "height");
    ASSERT_EQ(width.substr(width.size() - 2), "pt");
    EXPECT_EQ(int(std::ceil(number(width) / 72 * 300)), png.width);
    EXPECT_EQ(int(std::ceil(number(height) / 72 * 300)), png.height);
    double x = -1, y = -1, w = 0, h = 0;
    std::istringstream(attribute(root, "viewBox")) >> x >> y >> w >> h;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_NEAR(w, png.width * 72 / 300.0, 1e-9);
    EXPECT_NEAR(h, png.height * 72 / 300.0, 1e-9);

    // Graphics in one group clipped to the area, the text outside it.
    EXPECT_NE(svg.find("<clipPath id=\"area\"><rect x=\"0\" y=\"0\" width=\"72\" height=\"72\"/></clipPath>"),
              std::string::npos)
        << svg;
    // The leader line stands between the graphics before and after it, outside the group.
    EXPECT_EQ(count(svg, "clip-path=\"url(#area)\""), 2);
    const std::size_t leader = svg.find("stroke=\"#ffa500\"");
    EXPECT_LT(svg.find("</g>"), leader);
    EXPECT_LT(leader, svg.rfind("<g clip-path"));
    EXPECT_LT(svg.rfind("</g>"), svg.find("<text "));

    const std::string rectangle = element_with(svg, "path", "Z\"");
    EXPECT_EQ(attribute(rectangle, "d"), "M7.2 7.2 L36 7.2 L36 21.6 L7.2 21.6 Z");
    EXPECT_EQ(attribute(rectangle, "fill"), "#add8e6");
    EXPECT_EQ(attribute(rectangle, "fill-opacity"), "0.8");
    EXPECT_EQ(attribute(rectangle, "stroke-width"), "1.5");
    EXPECT_EQ(attribute(rectangle, "stroke-opacity"), "0.8");

    const std::string dashed = element_with(svg, "path", "#ff0000");
    EXPECT_EQ(attribute(dashed, "stroke-dasharray"), "7.4,3.2");
    EXPECT_EQ(attribute(dashed, "stroke-linecap"), "butt");
    const std::string broken = element_with(svg, "path", "#0000ff");
    EXPECT_EQ(attribute(broken, "d"), "M7.2 43.2 L36 43.2 M43.2 43.2 L64.8 43.2");
    EXPECT_EQ(attribute(broken, "stroke-dasharray"), "4,2");
    EXPECT_EQ(attribute(broken, "stroke-opacity"), "0.5");

    // The dots' paint on a group around their path, each dot after the first a move from the one before.
    const std::string paint = element_with(svg, "g", "#808080");
    EXPECT_EQ(attribute(paint, "fill-opacity"), "0.6");
    const std::string dots = element_with(svg.substr(svg.find(paint)), "path", "d=");
    EXPECT_EQ(count(attribute(dots, "d"), "M"), 1) << "one path for the group";
    EXPECT_EQ(count(attribute(dots, "d"), "m"), 2);
    EXPECT_EQ(count(svg, "<circle "), 1);

    const std::string text = element_with(svg, "text", "font-size");
    EXPECT_EQ(attribute(text, "font-size"), "12");
    EXPECT_EQ(attribute(text, "font-weight"), "bold");
    EXPECT_EQ(attribute(text, "text-anchor"), "middle");
    EXPECT_EQ(attribute(text, "x"), "108") << "centred on its anchor";
    EXPECT_EQ(attribute(text, "fill"), "#800080");
    EXPECT_EQ(attribute(text, "fill-opacity"), "0.8");
    EXPECT_NE(attribute(text, "font-family").find("sans-serif"), std::string::npos);
    EXPECT_NE(svg.find(">套管: 9 5/8&quot; &lt;A&amp;B&gt;</text>"), std::string::npos) << svg;
}

// Dots at positions whose thousandths round up and down in turn: summed up, the moves from dot
// to dot must land on each dot's own position, not drift away from it.
TEST(VectorWriters, EveryDotOfAGroupLandsWhereItsOwnPositionSaysAfterTheMovesBeforeIt) {
    TempDir dir;
    Figure figure(4, 1);
    figure.set_area(0, 0, 1, 1);
    figure.set_limits(0, 288, 0, 72, true);  // one unit a point
    std::vector<Point> centres;
    for (int i = 0; i < 400; ++i) centres.push_back({10 + i * 0.6667, 20 + (i % 7) * 1.0004});
    figure.dots(centres, 1, canvas::parse_color("gray"), 1);
    figure.save_svg(dir.file("dots.svg"), "t");
    const std::string svg = test_support::read_file(dir.file("dots.svg"));
    const std::string d = attribute(element_with(svg.substr(svg.find("<g fill")), "path", "d="), "d");

    // Only the moves: "M x y" or "m dx dy", each followed by the dot's two arcs.
    double x = 0, y = 0;
    std::size_t seen = 0;
    for (std::size_t at = d.find_first_of("Mm"); at != std::string::npos;
         at = d.find_first_of("Mm", at + 1)) {
        const bool absolute = d[at] == 'M';
        char* end = nullptr;
        const double a = std::strtod(d.c_str() + at + 1, &end);
        if (end && *end == ' ') ++end;
        const double b = std::strtod(end, &end);
        if (!end || *end != 'a') continue;
        x = absolute ? a : x + a;
        y = absolute ? b : y + b;
        ASSERT_LT(seen, centres.size());
        // Within half a thousandth of a point, as an absolute number would be; the dot's path
        // starts at its left edge, half the diameter left of its centre.
        EXPECT_NEAR(x, centres[seen].x - 0.5, 0.0005 + 1e-9) << seen;
        EXPECT_NEAR(y, centres[seen].y, 0.0005 + 1e-9) << seen;
        ++seen;
    }
    EXPECT_EQ(seen, centres.size());
}

TEST(VectorWriters, ThePdfIsOnePageOfThePngsSizeWithItsFontsEmbedded) {
    TempDir dir;
    const Figure figure = every_kind();
    figure.save_png(dir.file("p.png"));
    figure.save_pdf(dir.file("p.pdf"), "井身结构图");
    const render::png::Image png = render::png::read(dir.file("p.png"));

    const test_support::RunResult info = test_support::run_command("pdfinfo p.pdf", dir.path());
    ASSERT_EQ(info.status, 0) << info.output;  // 127: poppler-utils is not installed
    auto field = [&](const std::string& name) {
        std::smatch match;
        const std::regex line(name + ": +([^\n]*)\n");
        return std::regex_search(info.output, match, line) ? match[1].str() : "<none>";
    };
    EXPECT_EQ(field("Pages"), "1");
    EXPECT_EQ(field("Title"), "井身结构图");
    double w = 0, h = 0;
    std::istringstream(field("Page size")) >> w >> std::ws;
    std::istringstream(field("Page size").substr(field("Page size").find('x') + 1)) >> h;
    EXPECT_NEAR(w, png.width * 72 / 300.0, 0.01) << field("Page size");
    EXPECT_NEAR(h, png.height * 72 / 300.0, 0.01) << field("Page size");

    const test_support::RunResult text = test_support::run_command("pdftotext p.pdf -", dir.path());
    ASSERT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.output.find("套管: 9 5/8\" <A&B>"), std::string::npos) << text.output;
    const test_support::RunResult fonts = test_support::run_command("pdffonts p.pdf", dir.path());
    const std::vector<std::string> rows = test_support::lines_of(fonts.output);
    ASSERT_GT(rows.size(), 2u) << fonts.output;
    for (std::size_t i = 2; i < rows.size(); ++i)
        if (!rows[i].empty()) {
            EXPECT_TRUE(std::regex_search(rows[i], std::regex(" yes yes yes "))) << rows[i];
        }
}

// A figure that is one black box of width x height inches, so that the ink is the content box.
Figure black_box(double width_in, double height_in) {
    Figure figure(width_in, height_in);
    figure.set_limits(0, width_in, 0, height_in, true);
    canvas::ShapeStyle ink;
    ink.face = canvas::parse_color("black");
    figure.rectangle(0, 0, width_in, height_in, ink);
    return figure;
}

struct InkBox {
    double left = 0, top = 0, right = 0, bottom = 0;  // mm from the page's top left corner
    double page_width = 0, page_height = 0;           // mm
};

// Where the dark pixels of a page rendered at `dpi` lie.
InkBox ink_on_page(const std::string& png_path, double dpi) {
    const render::png::Image page = render::png::read(png_path);
    int left = page.width, top = page.height, right = -1, bottom = -1;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.at(x, y)[0] < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    const double mm = 25.4 / dpi;
    return {left * mm, top * mm, (right + 1) * mm, (bottom + 1) * mm, page.width * mm, page.height * mm};
}

TEST(VectorWriters, APaperPageHoldsThePictureWithinTenMillimetreMarginsKeepingItsAspect) {
    struct Case {
        const char* what;
        double width_in, height_in, paper_width_mm, paper_height_mm;
        double left_mm, top_mm, width_mm, height_mm;  // where the picture must land
    };
    const Case cases[] = {
        // Wide on an upright A4: the width fills 190 mm, the height follows, centred.
        {"wide on A4", 2, 1, 210, 297, 10, 101, 190, 95},
        // Tall on an upright A4: the height fills 277 mm.
        {"tall on A4", 1, 3, 210, 297, 58.833, 10, 92.333, 277},
        {"wide on A4 landscape", 2, 1, 297, 210, 10, 35.75, 277, 138.5},
        // Small pictures are enlarged to the page too.
        {"tall on A3", 0.5, 2, 297, 420, 98.5, 10, 100, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Figure figure = black_box(c.width_in, c.height_in);
        canvas::SaveOptions options;
        options.paper = canvas::SaveOptions::Paper{c.paper_width_mm, c.paper_height_mm};
        figure.save_svg(dir.file("p.svg"), "t", options);
        figure.save_pdf(dir.file("p.pdf"), "t", options);

        const std::string svg = test_support::read_file(dir.file("p.svg"));
        const std::string root = element_with(svg, "svg", "viewBox");
        auto mm = [](double v) {
            std::ostringstream text;
            text << v << "mm";
            return text.str();
        };
        EXPECT_EQ(attribute(root, "width"), mm(c.paper_width_mm));
        EXPECT_EQ(attribute(root, "height"), mm(c.paper_height_mm));
        const test_support::RunResult info = test_support::run_command("pdfinfo p.pdf", dir.path());
        ASSERT_EQ(info.status, 0) << info.output;
        std::smatch size;
        ASSERT_TRUE(std::regex_search(info.output, size, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts")))
            << info.output;
        EXPECT_NEAR(std::stod(size[1]), c.paper_width_mm * 72 / 25.4, 0.01);
        EXPECT_NEAR(std::stod(size[2]), c.paper_height_mm * 72 / 25.4, 0.01);

        constexpr double kDpi = 100;
        const test_support::RunResult svg_page =
            test_support::run_command("rsvg-convert -d 100 -p 100 -b white -o svg.png p.svg", dir.path());
        ASSERT_EQ(svg_page.status, 0) << svg_page.output;
        const test_support::RunResult pdf_page =
            test_support::run_command("pdftoppm -r 100 -png -singlefile p.pdf pdf", dir.path());
        ASSERT_EQ(pdf_page.status, 0) << pdf_page.output;
        for (const char* rendered : {"svg.png", "pdf.png"}) {
            SCOPED_TRACE(rendered);
            const InkBox ink = ink_on_page(dir.file(rendered), kDpi);
            constexpr double kPixel = 25.4 / kDpi;
            EXPECT_NEAR(ink.page_width, c.paper_width_mm, kPixel);
            EXPECT_NEAR(ink.page_height, c.paper_height_mm, kPixel);
            EXPECT_NEAR(ink.left, c.left_mm, kPixel);
            EXPECT_NEAR(ink.top, c.top_mm, kPixel);
            EXPECT_NEAR(ink.right - ink.left, c.width_mm, kPixel);
            EXPECT_NEAR(ink.bottom - ink.top, c.height_mm, kPixel);
            EXPECT_GE(std::min({ink.left, ink.top, ink.page_width - ink.right, ink.page_height - ink.bottom}),
                      10 - kPixel);
        }
    }
}

TEST(VectorWriters, ACutKeepsThePartOfThePngsPictureItNames) {
    TempDir dir;
    const Figure figure = every_kind();
    figure.save_svg(dir.file("cut.svg"), "t", {}, canvas::PixelBox{30, 30, 330, 180});
    const std::string svg = test_support::read_file(dir.file("cut.svg"));
    // 300 x 150 pixels are 72 x 36 points, and the page starts 30 pixels (7.2 points) in.
    EXPECT_NE(svg.find("viewBox=\"0 0 72 36\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"-7.2\" y=\"-7.2\" width=\"72\" height=\"72\"/>"), std::string::npos) << svg;

    for (const canvas::PixelBox& wrong :
         {canvas::PixelBox{-1, 0, 10, 10}, canvas::PixelBox{0, 0, 5000, 10}, canvas::PixelBox{5, 5, 5, 10}}) {
        EXPECT_THROW(figure.save_svg(dir.file("wrong.svg"), "t", {}, wrong), platform::Failure);
        EXPECT_THROW(figure.save_pdf(dir.file("wrong.pdf"), "t", {}, wrong), platform::Failure);
    }
    EXPECT_FALSE(test_support::file_exists(dir.file("wrong.svg")));
    EXPECT_FALSE(test_support::file_exists(dir.file("wrong.pdf")));
}

}  // namespace
