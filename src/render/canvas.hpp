// SPDX-License-Identifier: Apache-2.0
#pragma once
// The two-dimensional drawing facility of the two picture stages. It records items and
// renders them once, at save time, with Cairo and Pango; nothing of either shows here.
//
// Coordinates of items are data coordinates of the one drawing area. Three layers are drawn
// in this order: filled shapes and dot groups, lines and markers, texts; later items lie on
// top within a layer. Graphics are clipped to the drawing area, texts never are.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/png.hpp"

namespace render::canvas {

struct Color {
    double r = 0, g = 0, b = 0, a = 1;  // each 0..1
};
// "#RRGGBB", "#RRGGBBAA" or a CSS colour keyword ("lightblue", "gray", ...). Throws Failure.
Color parse_color(std::string_view text);
// The ColorBrewer qualitative palettes, in their published order.
extern const std::array<Color, 8> kSet2;
extern const std::array<Color, 12> kSet3;

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom, Baseline };
enum class Layer { Shapes = 0, Lines = 1, Texts = 2 };

struct Dash {
    enum Kind { Solid, Dashed, Pattern } kind = Solid;
    std::vector<double> pattern_pt;  // on, off, ... in points (Pattern only)
};
inline Dash solid() { return {}; }
// The standard dashed style: 3.7 on, 1.6 off, scaled by the line width.
inline Dash dashed() { return {Dash::Dashed, {}}; }
inline Dash pattern(std::vector<double> on_off_pt) { return {Dash::Pattern, std::move(on_off_pt)}; }

struct LineStyle {
    Color color{};
    double width_pt = 1.0;
    double alpha = 1.0;
    Dash dash{};
    bool clipped = true;  // false: drawn outside the drawing area too, as texts are (leader lines)
};

// A filled and/or outlined shape; alpha applies to both face and edge.
struct ShapeStyle {
    std::optional<Color> face;
    std::optional<Color> edge;
    double edge_width_pt = 1.0;
    double alpha = 1.0;
};

enum class Marker { Circle, Ring, Cross };
struct MarkerStyle {
    Color color{};           // face of a circle, stroke of a ring or cross
    double edge_width_pt = 1.0;
    double alpha = 1.0;
};

struct TextStyle {
    double size_pt = 10.0;
    bool bold = false;
    Color color{};
    double alpha = 1.0;
    HAlign ha = HAlign::Left;
    VAlign va = VAlign::Baseline;
    std::string family = "sans-serif";  // a generic list ("sans-serif", "serif") or a face name
};

struct Point {
    double x = 0, y = 0;
};
// A box in data coordinates, x0 <= x1 and y0 <= y1 in data values.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct SaveOptions {
    double dpi = 300.0;
    bool tight = true;          // cut to the drawn content
    double pad_inches = 0.0;    // added on every side of the cut
    bool include_area = true;   // the drawing area itself counts as drawn content
    int compression = 6;        // deflate level of the PNG, 0 to 12
    // The SVG and PDF only: a printed page the picture is fitted onto, centred within margins,
    // its aspect kept. The page is the picture's own size when absent.
    struct Paper {
        double width_mm = 0, height_mm = 0, margin_mm = 10;
    };
    std::optional<Paper> paper = std::nullopt;
};

using ItemId = std::size_t;

// A part of the picture that save_png writes, in its pixels: columns [left, right), rows
// [top, bottom).
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

namespace vector {
struct Scene;
}

// A text as the figure holds it, with its extent as drawn (see Figure::text_extent).
struct TextRecord {
    std::string content;
    Point at;
    TextStyle style;
    Box extent;
};

// A graphic as the figure holds it, for checks and for keeping texts clear of it: a stroked
// line (a shape's closed outline included), a filled outline, or round marks (dots, markers).
struct GraphicRecord {
    enum Kind { Stroke, Fill, Marks } kind = Stroke;
    std::vector<Point> points;
    bool closed = false;  // a stroke that returns to its first point
    double width_pt = 0;  // a stroke's width, or the diameter of the marks
    Color color{};
    double alpha = 1;
    bool clipped = true;
};

class Figure {
   public:
    Figure(double width_in, double height_in);
    ~Figure();
    Figure(Figure&&) noexcept;
    Figure& operator=(Figure&&) noexcept;

    // Tells figures apart for the life of the process (never reused, unlike addresses).
    std::uint64_t serial() const;

    // Drawing area at figure fractions (left, bottom, width, height); default the whole figure.
    void set_area(double left, double bottom, double width, double height);
    // Data limits. y_down puts y0 at the top edge. equal: one data unit has the same length on
    // both axes; the area shrinks around its centre to keep it.
    void set_limits(double x0, double x1, double y0, double y1, bool y_down = false,
                    bool equal = false);

    void rectangle(double x, double y, double width, double height, const ShapeStyle& style,
                   Layer layer = Layer::Shapes);
    void polygon(const std::vector<Point>& points, const ShapeStyle& style,
                 Layer layer = Layer::Shapes);
    void polyline(const std::vector<Point>& points, const LineStyle& style,
                  Layer layer = Layer::Lines);
    void line(Point from, Point to, const LineStyle& style, Layer layer = Layer::Lines);
    void marker(Point at, Marker shape, double size_pt, const MarkerStyle& style,
                Layer layer = Layer::Lines);
    void dots(const std::vector<Point>& points, double diameter_pt, Color color, double alpha,
              Layer layer = Layer::Shapes);
    ItemId text(Point at, std::string text, const TextStyle& style);

    // Extent of a drawn text in data coordinates, with the limits in force now: its line box,
    // or the ink of its glyphs.
    Box text_extent(ItemId id) const;
    // Every text in drawing order (of the items from `first_item` on), so that checks can find
    // what a picture says and where.
    std::vector<TextRecord> texts(std::size_t first_item = 0) const;
    Box ink_extent(ItemId id) const;
    // The graphics of the items from `first_item` on, in drawing order; item_count() is where
    // the next item will be.
    std::vector<GraphicRecord> graphics(std::size_t first_item = 0) const;
    std::size_t item_count() const;
    // The ink a text would have if it were drawn at `at`, without drawing it.
    Box ink_extent_at(Point at, const std::string& text, const TextStyle& style) const;
    // Extent of a text laid out in a style, in points (width, height), without drawing it.
    std::pair<double, double> measure_points(const std::string& text, const TextStyle& style) const;

    // Renders everything on white and writes a PNG with its resolution set (pHYs).
    // Throws Failure when the file cannot be written, or the picture would be too large.
    void save_png(const std::string& path, const SaveOptions& options = {}) const;
    // Whether save_png would refuse the picture drawn so far as too large: drawing more only
    // makes it larger. Works out the picture's extent, which costs as much as the items drawn.
    bool too_large_for_png(const SaveOptions& options = {}) const;
    // The picture save_png writes, as RGB rows drawn on demand: as often as asked, always the
    // same pixels, without the whole picture in memory. It draws from the figure, so it may be
    // used only while the figure lives and is not changed.
    png::RowSource render(const SaveOptions& options = {}) const;
    // render() with where a data point lands in that picture's pixels (x right, y down).
    struct Mapped {
        png::RowSource rows;
        std::function<Point(Point)> to_pixels;
    };
    Mapped render_mapped(const SaveOptions& options = {}) const;

    // The same picture as vector graphics, one page of the PNG's content box (or of `cut`, a
    // part of that picture), `title` its title. SVG: real texts a report author can edit, and
    // width and height matching the PNG's size at its resolution. PDF: fonts embedded as
    // subsets, so that the text can be searched and copied. Throws Failure.
    void save_svg(const std::string& path, const std::string& title, const SaveOptions& options = {},
                  std::optional<PixelBox> cut = {}) const;
    void save_pdf(const std::string& path, const std::string& title, const SaveOptions& options = {},
                  std::optional<PixelBox> cut = {}) const;

 private:
    struct Impl;
    struct Picture;
    Picture prepare(const SaveOptions& options) const;
    vector::Scene scene(const SaveOptions& options, std::optional<PixelBox> cut) const;
    std::unique_ptr<Impl> impl_;
};

// The part of a text that Figure::text draws: cut, with an ellipsis, past 200 lines or 2000
// characters; `warn` prints the warning that Figure::text prints then.
std::string drawn_part(std::string text, bool warn);

// Whether a PNG of this many pixels, at the resolution asked for, is too large to be drawn.
bool refuses_picture(double width_px, double height_px);

// Process-wide factor on the pixels of every picture rendered (1 by default); the resolution
// written into the file stays the one asked for, and the size limits scale with it. Lets a
// fuzzer draw whole pictures in milliseconds.
void set_raster_scale(double factor);

// Process-wide default font lists of the generic families ("sans-serif", "serif").
void set_font_family(const std::string& generic, std::vector<std::string> faces);
std::vector<std::string> font_family(const std::string& generic);

// Builds the font configuration and the text context, so that the first text of a picture need
// not. Safe on a helper thread as long as nothing else lays out text meanwhile. The faces are
// left to each picture: loaded here, they would hold up both pictures rather than each its own.
void warm_fonts();

// For checks: the number of glyphs that the chosen fonts lack for `text` in `style`
// (0 when every character has a glyph), and the face names Pango chose, one per run.
int unknown_glyphs(const std::string& text, const TextStyle& style);
std::vector<std::string> faces_used(const std::string& text, const TextStyle& style);

}  // namespace render::canvas
