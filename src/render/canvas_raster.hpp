// SPDX-License-Identifier: Apache-2.0
#pragma once
// Inside the figure: the items it records, and how they are drawn on raster surfaces, in bands
// of rows from several threads at once. For canvas.cpp and canvas_raster.cpp only.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "render/canvas.hpp"
#include "render/canvas_text.hpp"

namespace render::canvas::detail {

constexpr double kPointsPerInch = 72.0;
// Pictures are rendered in bands of rows, so Cairo's limit of 32767 pixels a side does not
// bound them; these do, so that a hostile document cannot ask for all the memory there is.
constexpr double kMaxSide = 1000000;
constexpr double kMaxArea = 400e6;
constexpr int kTileWidth = 32767;

struct ShapeItem {
    std::vector<Point> points;  // closed outline
    ShapeStyle style;
};
struct LineItem {
    std::vector<Point> points;
    LineStyle style;
};
struct MarkerItem {
    Point at;
    Marker shape;
    double size_pt;
    MarkerStyle style;
};
// The dots of consecutive calls with one style, held flat; each call's own group ends at its
// entry of `group_ends`, for the pictures that draw a group as one shape.
struct DotsItem {
    std::vector<Point> points;
    double diameter_pt;
    Color color;
    double alpha;
    std::vector<std::size_t> group_ends;
};
struct TextItem {
    Point at;
    std::string content;
    TextStyle style;
    double anchor_to_top_pt = 0;  // from the anchor down to the line box's top edge
};
struct Item {
    Layer layer;
    std::variant<ShapeItem, LineItem, MarkerItem, DotsItem, TextItem> what;
};

inline bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool same_colour(const Color& a, const Color& b) {
    return same_bits(a.r, b.r) && same_bits(a.g, b.g) && same_bits(a.b, b.b) && same_bits(a.a, b.a);
}

inline std::string number(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// A box in figure points, y growing downward from the figure's top edge.
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void unite(const Rect& other) {
        x0 = std::min(x0, other.x0);
        y0 = std::min(y0, other.y0);
        x1 = std::max(x1, other.x1);
        y1 = std::max(y1, other.y1);
    }
};

// Data coordinates to figure points.
struct Frame {
    double ax = 0, ay = 0, aw = 0, ah = 0;  // drawing area in points
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    bool y_down = false;

    Point to_points(Point p) const {
        const double fx = (p.x - x0) / (x1 - x0);
        const double fy = (p.y - y0) / (y1 - y0);
        return {ax + fx * aw, y_down ? ay + fy * ah : ay + ah - fy * ah};
    }
    Point to_data(Point p) const {
        const double fx = (p.x - ax) / aw;
        const double fy = y_down ? (p.y - ay) / ah : (ay + ah - p.y) / ah;
        return {x0 + fx * (x1 - x0), y0 + fy * (y1 - y0)};
    }
    Rect area() const { return {ax, ay, ax + aw, ay + ah}; }
};

// The glyphs of one run of a laid-out text, in one font. Positions are kept in Pango units and
// turned into points when drawn, in the order Pango's own renderer computes them, so that the
// glyphs land exactly where pango_cairo_show_layout puts them.
struct GlyphRun {
    cairo_scaled_font_t* font = nullptr;                // owned by the layout's font
    int x = 0, y = 0;                                   // run origin from the layout origin
    std::vector<std::pair<unsigned long, int>> glyphs;  // index, x from the run origin
};

// A text laid out and placed: its layout box and its ink in figure points.
struct PlacedText {
    text::LayoutPtr layout;
    text::Metrics metrics;
    Rect box;
    Rect ink;
    // Set when every glyph is a plain one: drawn then without Pango, from any thread at once.
    std::optional<std::vector<GlyphRun>> runs = std::nullopt;
};

struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDestroy>;

// Picture rows an item may touch, generously: an item outside a band is not drawn into it.
struct RowSpan {
    double top = 0, bottom = -1;  // empty when bottom < top
};

// Draws a shape, line, marker or dots item (not a text) on any surface, one Cairo call a mark.
void draw_graphic(cairo_t* cr, const Frame& frame, const Item& item);
// The glyph runs of a layout, or none when a glyph is not a plain one.
std::optional<std::vector<GlyphRun>> glyph_runs(PangoLayout* layout);
PlacedText place(const Frame& frame, const TextItem& item);
TextItem text_item(Point at, std::string content, const TextStyle& style);

// Renders bands of picture rows, several at once from different threads. A band is its own
// Cairo surface shifted to its first row, drawn with some rows more above and below than it
// keeps: Cairo trims paths to the surface before stroking them, and next to that edge a dash
// may come out a little differently, so the edges must lie outside the rows kept. A row then
// comes out as in a single surface of the whole picture, whichever band it is drawn in.
class BandPainter {
 public:
    BandPainter(const Frame& frame, const std::vector<const Item*>& order,
                const std::vector<std::optional<PlacedText>>& placed, double scale, double px0, double py0,
                int width, int height);
    ~BandPainter();
    BandPainter(const BandPainter&) = delete;
    BandPainter& operator=(const BandPainter&) = delete;

    int band_rows() const { return band_rows_; }
    // About how much drawing rows [first, last) takes: the items and the dots that reach them,
    // each dot a fill of its own at worst.
    double cost(int first, int last) const;
    // Cairo's 0x00RRGGBB words to R, G, B bytes; `to` may start up to one byte past `from`
    // (a row turned over in place).
    static void to_rgb(const std::uint32_t* from, int width, std::uint8_t* to);
    // The whole picture, in its pixels, on a surface of any kind.
    void paint(cairo_t* c) const { draw(c, 0, height_); }
    // Rows [first, last) as RGB, row k at buffer.data() + (k - first) * line + 1, drawn in the
    // buffer itself.
    void rows_in_place(int first, int last, std::vector<std::uint8_t>& buffer, std::size_t line) const;
    // Rows [first, last) as RGB, row k at out + (k - first) * out_stride.
    void rows(int first, int last, std::uint8_t* out, std::size_t out_stride) const;

 private:
    static constexpr int kOverscan = 16;
    // Drawing memory kept per thread (the bands of a picture have much the same size), not
    // cleared when it grows: every band is painted over first.
    struct Scratch {
        std::unique_ptr<unsigned char[]> memory;
        std::size_t size = 0;
        unsigned char* get(std::size_t bytes) {
            if (bytes > size) {
                memory.reset();
                memory.reset(new unsigned char[bytes]);
                size = bytes;
            }
            return memory.get();
        }
    };
    static Scratch& scratch();
    void draw_surface(unsigned char* memory, int width, int height, int stride, int left, int top,
                      int keep_first, int keep_last) const;
    void draw(cairo_t* c, int top, int bottom) const;
    void hold_fonts();

    const Frame& frame_;
    const std::vector<const Item*>& order_;
    const std::vector<std::optional<PlacedText>>& placed_;
    double scale_, px0_, py0_;
    int width_, height_;
    int band_rows_ = 1;
    std::vector<RowSpan> spans_;
    std::vector<std::vector<std::uint32_t>> dot_rows_;
    mutable std::mutex text_lock_;
    // The texts' fonts at the bands' scale, held while the bands are drawn: Cairo's own last
    // reference to such a font, dropped by one band while another picks the font up again,
    // trips its checks.
    std::vector<cairo_scaled_font_t*> held_fonts_;
};

}  // namespace render::canvas::detail
