// SPDX-License-Identifier: Apache-2.0
#pragma once
// The recorded figure as the vector writers see it: every item in draw order, in points on a
// page whose top left corner is the top left corner of the PNG's content box, y downward.
#include <cairo.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "render/canvas.hpp"

namespace render::canvas::vector {

struct Shape {
    std::vector<Point> outline;  // closed
    ShapeStyle style;
};
struct Line {
    std::vector<std::vector<Point>> runs;  // a missing point breaks the line
    LineStyle style;
    std::vector<double> dashes;  // on, off, ... in points; empty for a solid line
};
struct Mark {
    Point centre;
    Marker shape;
    double radius = 0;
    MarkerStyle style;
};
struct Dots {
    std::vector<Point> centres;
    double radius = 0;
    Color color;
    double alpha = 1;
};
// One line of a laid-out text: its logical left edge, width and baseline.
struct TextLine {
    std::string content;
    double left = 0, width = 0, baseline = 0;
};
struct Text {
    std::string content;
    TextStyle style;
    std::vector<TextLine> lines;
};
struct Item {
    std::variant<Shape, Line, Mark, Dots, Text> what;
    bool clipped = true;  // to the drawing area
};

// Where the content box lands on a printed page, in points: scaled by `scale` about its top
// left corner, which goes to (left, top).
struct PageFit {
    double width_pt = 0, height_pt = 0;
    double left = 0, top = 0, scale = 1;
};
// Nothing without a paper in the options, or for an empty content box.
std::optional<PageFit> fit_on_page(double width_pt, double height_pt, const SaveOptions& options);

struct Scene {
    double width_pt = 0, height_pt = 0;  // the page
    int width_px = 0, height_px = 0;     // the PNG of the same content box
    double dpi = 300;
    Box area;  // the drawing area, y0 its top edge
    std::vector<Item> items;
    std::optional<PageFit> page;  // the content box on a printed page
};

// Writes a PDF of one page through Cairo's PDF surface; `paint` draws on it in points.
void write_pdf(const std::string& path, const std::string& title, double width_pt, double height_pt,
               const std::function<void(cairo_t*)>& paint);

// The SVG document of a scene.
std::string svg_document(const Scene& scene, const std::string& title);

}  // namespace render::canvas::vector
