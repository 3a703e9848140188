// The figure: recorded items, rendered once at save time.
#include "platform/canvas.hpp"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>
#include <variant>

#include "platform/canvas_text.hpp"
#include "platform/canvas_vector.hpp"
#include "platform/errors.hpp"
#include "platform/png.hpp"

namespace platform::canvas {

namespace {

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

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_colour(const Color& a, const Color& b) {
    return same_bits(a.r, b.r) && same_bits(a.g, b.g) && same_bits(a.b, b.b) && same_bits(a.a, b.a);
}

std::string number(double v) {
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

void set_source(cairo_t* cr, const Color& color, double alpha) {
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a * alpha);
}

void draw_shape(cairo_t* cr, const Frame& frame, const ShapeItem& shape) {
    if (shape.points.size() < 2 || !std::all_of(shape.points.begin(), shape.points.end(), finite)) return;
    cairo_new_path(cr);
    for (const Point& p : shape.points) {
        const Point q = frame.to_points(p);
        cairo_line_to(cr, q.x, q.y);
    }
    cairo_close_path(cr);
    const ShapeStyle& style = shape.style;
    if (style.face) {
        set_source(cr, *style.face, style.alpha);
        cairo_fill_preserve(cr);
    }
    if (style.edge && style.edge_width_pt > 0) {
        set_source(cr, *style.edge, style.alpha);
        cairo_set_line_width(cr, style.edge_width_pt);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

// Picture rows a band keeps, and how points map to them.
struct KeptRows {
    double top, bottom, scale, py0;
};

void draw_line(cairo_t* cr, const Frame& frame, const LineItem& line, const KeptRows* kept = nullptr) {
    const LineStyle& style = line.style;
    if (style.width_pt <= 0) return;
    std::vector<double> dashes;
    if (style.dash.kind == Dash::Dashed)
        dashes = {3.7 * style.width_pt, 1.6 * style.width_pt};
    else if (style.dash.kind == Dash::Pattern)
        dashes = style.dash.pattern_pt;
    const bool usable = !dashes.empty() && std::all_of(dashes.begin(), dashes.end(), [](double d) {
        return std::isfinite(d) && d >= 0;
    }) && std::any_of(dashes.begin(), dashes.end(), [](double d) { return d > 0; });

    // A solid line in a band keeps only its pieces near the band's rows, each with one segment
    // more at either end, so that Cairo sees every join it draws there as in the whole line.
    // (A dash pattern runs on from the line's start, so a dashed line is always whole.)
    const std::size_t n = line.points.size();
    std::vector<char> near;
    if (kept && !usable && n > 2) {
        const double reach = 16 + 2 * style.width_pt * kept->scale + 8;
        std::vector<double> row(n);
        for (std::size_t i = 0; i < n; ++i)
            row[i] = finite(line.points[i]) ? frame.to_points(line.points[i]).y * kept->scale - kept->py0
                                            : std::numeric_limits<double>::quiet_NaN();
        // near[i]: the segment from point i - 1 to point i comes close to the kept rows.
        std::vector<char> close(n, 0);
        for (std::size_t i = 1; i < n; ++i)
            close[i] = !std::isnan(row[i - 1]) && !std::isnan(row[i]) &&
                       std::max(row[i - 1], row[i]) >= kept->top - reach &&
                       std::min(row[i - 1], row[i]) <= kept->bottom + reach;
        if (!std::all_of(close.begin() + 1, close.end(), [](char c) { return c != 0; })) {
            near.assign(n, 0);
            for (std::size_t i = 1; i < n; ++i)
                near[i] = close[i] || close[i - 1] || (i + 1 < n && close[i + 1]);
        }
    }
    cairo_new_path(cr);
    bool pen_down = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = line.points[i];
        if (!finite(p)) {  // a missing point breaks the line
            pen_down = false;
            continue;
        }
        if (!near.empty() && !(i + 1 < n && near[i + 1]) && !near[i]) {
            pen_down = false;
            continue;
        }
        const Point q = frame.to_points(p);
        if (pen_down && (near.empty() || near[i]))
            cairo_line_to(cr, q.x, q.y);
        else
            cairo_move_to(cr, q.x, q.y);
        pen_down = true;
    }
    cairo_set_line_width(cr, style.width_pt);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (usable) {
        cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    } else {
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    }
    set_source(cr, style.color, style.alpha);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

void draw_marker(cairo_t* cr, const Frame& frame, const MarkerItem& marker) {
    if (!finite(marker.at) || !(marker.size_pt > 0)) return;
    const Point c = frame.to_points(marker.at);
    const double r = marker.size_pt / 2;
    const MarkerStyle& style = marker.style;
    set_source(cr, style.color, style.alpha);
    cairo_set_line_width(cr, style.edge_width_pt);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_new_path(cr);
    switch (marker.shape) {
        case Marker::Circle:
            cairo_arc(cr, c.x, c.y, r, 0, 2 * M_PI);
            cairo_fill_preserve(cr);
            if (style.edge_width_pt > 0) cairo_stroke(cr);
            break;
        case Marker::Ring:
            cairo_arc(cr, c.x, c.y, r, 0, 2 * M_PI);
            if (style.edge_width_pt > 0) cairo_stroke(cr);
            break;
        case Marker::Cross:
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            cairo_move_to(cr, c.x - r, c.y - r);
            cairo_line_to(cr, c.x + r, c.y + r);
            cairo_move_to(cr, c.x - r, c.y + r);
            cairo_line_to(cr, c.x + r, c.y - r);
            if (style.edge_width_pt > 0) cairo_stroke(cr);
            break;
    }
    cairo_new_path(cr);
}

void draw_dots(cairo_t* cr, const Frame& frame, const DotsItem& dots) {
    if (!(dots.diameter_pt > 0)) return;
    set_source(cr, dots.color, dots.alpha);
    // One fill per dot, so overlapping dots darken as separately drawn marks do.
    for (const Point& p : dots.points) {
        if (!finite(p)) continue;
        const Point c = frame.to_points(p);
        cairo_new_path(cr);
        cairo_arc(cr, c.x, c.y, dots.diameter_pt / 2, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// The dots that may touch picture rows [top, bottom), drawn in as few fills as give the same
// pixels as one fill a dot. Cairo decides per pixel row how it finds coverage, from every edge
// in that row, so only dots on rows of their own share a fill; and a dot is filled after every
// earlier one on its rows, so overlapping dots still darken in their order.
void draw_dots_in_rows(cairo_t* cr, const Frame& frame, const DotsItem& dots,
                       const std::vector<std::uint32_t>& by_row, double scale, double py0, int top,
                       int bottom) {
    if (!(dots.diameter_pt > 0)) return;
    const double reach = dots.diameter_pt / 2 * scale + 2;  // pixels, with the flattening and smoothing
    auto row_of = [&](std::uint32_t k) { return frame.to_points(dots.points[k]).y * scale - py0; };
    const auto first = std::partition_point(by_row.begin(), by_row.end(),
                                            [&](std::uint32_t k) { return row_of(k) < top - reach; });
    const auto last = std::partition_point(first, by_row.end(),
                                           [&](std::uint32_t k) { return row_of(k) <= bottom + reach; });
    if (first == last) return;
    std::vector<std::uint32_t> chosen(first, last);
    std::sort(chosen.begin(), chosen.end());

    // Fill number of each dot: one more than the last fill that has a dot on any of its rows.
    std::vector<std::uint32_t> level_of_row(std::size_t(bottom - top), 0);
    std::vector<std::uint32_t> level(chosen.size());
    std::uint32_t levels = 0;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const double y = row_of(chosen[i]);
        const int r0 = int(std::clamp(std::floor(y - reach), double(top), double(bottom))) - top;
        const int r1 = int(std::clamp(std::ceil(y + reach) + 1, double(top), double(bottom))) - top;
        std::uint32_t above = 0;
        for (int r = r0; r < r1; ++r) above = std::max(above, level_of_row[std::size_t(r)]);
        level[i] = above + 1;
        for (int r = r0; r < r1; ++r) level_of_row[std::size_t(r)] = level[i];
        levels = std::max(levels, level[i]);
    }
    // The dots of fill l are in_fill[starts[l - 1], starts[l]), in their order.
    std::vector<std::uint32_t> starts(levels + 1, 0);
    for (std::uint32_t l : level) ++starts[l];
    for (std::size_t l = 1; l < starts.size(); ++l) starts[l] += starts[l - 1];
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    std::vector<std::uint32_t> in_fill(chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) in_fill[next[level[i] - 1]++] = chosen[i];

    set_source(cr, dots.color, dots.alpha);
    std::size_t at = 0;
    for (std::uint32_t l = 1; l <= levels; ++l) {
        const std::size_t end = starts[l];
        cairo_new_path(cr);
        for (; at < end; ++at) {
            const Point c = frame.to_points(dots.points[in_fill[at]]);
            cairo_new_sub_path(cr);
            cairo_arc(cr, c.x, c.y, dots.diameter_pt / 2, 0, 2 * M_PI);
        }
        cairo_fill(cr);
    }
}

void draw_graphic(cairo_t* cr, const Frame& frame, const Item& item) {
    std::visit(
        [&](const auto& what) {
            using T = std::decay_t<decltype(what)>;
            if constexpr (std::is_same_v<T, ShapeItem>)
                draw_shape(cr, frame, what);
            else if constexpr (std::is_same_v<T, LineItem>)
                draw_line(cr, frame, what);
            else if constexpr (std::is_same_v<T, MarkerItem>)
                draw_marker(cr, frame, what);
            else if constexpr (std::is_same_v<T, DotsItem>)
                draw_dots(cr, frame, what);
        },
        item.what);
}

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

// The glyph runs of a layout, or none when a glyph is not a plain one (a missing glyph's box,
// a shifted glyph): such a text is drawn by Pango.
std::optional<std::vector<GlyphRun>> glyph_runs(PangoLayout* layout) {
    std::vector<GlyphRun> runs;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    bool plain = true;
    do {
        PangoRectangle logical{};
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const int baseline = pango_layout_iter_get_baseline(iter);
        int x_off = 0;
        for (GSList* l = pango_layout_iter_get_line_readonly(iter)->runs; l && plain; l = l->next) {
            auto* run = static_cast<PangoGlyphItem*>(l->data);
            cairo_scaled_font_t* font =
                pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
            if (!font || run->start_x_offset != 0 || run->end_x_offset != 0) plain = false;
            GlyphRun out{font, logical.x + x_off, baseline, {}};
            int x_position = 0;
            for (int i = 0; i < run->glyphs->num_glyphs && plain; ++i) {
                const PangoGlyphInfo& glyph = run->glyphs->glyphs[i];
                if (glyph.geometry.y_offset != 0 || (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) plain = false;
                if (glyph.glyph != PANGO_GLYPH_EMPTY)
                    out.glyphs.emplace_back(glyph.glyph, x_position + glyph.geometry.x_offset);
                x_position += glyph.geometry.width;
            }
            x_off += x_position;
            runs.push_back(std::move(out));
        }
    } while (plain && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (!plain) return std::nullopt;
    return runs;
}

PlacedText place(const Frame& frame, const TextItem& item) {
    PlacedText placed{text::layout(item.content, item.style), {}, {}, {}};
    placed.metrics = text::metrics(placed.layout.get());
    const text::Metrics& m = placed.metrics;
    const Point anchor = frame.to_points(item.at);
    double left = anchor.x;
    if (item.style.ha == HAlign::Center) left -= m.width / 2;
    if (item.style.ha == HAlign::Right) left -= m.width;
    const double top = anchor.y + item.anchor_to_top_pt;
    placed.box = {left, top, left + m.width, top + m.height};
    placed.ink = m.ink_height > 0 ? Rect{left + m.ink_x, top + m.ink_y, left + m.ink_x + m.ink_width,
                                         top + m.ink_y + m.ink_height}
                                  : Rect{left, top, left, top};
    return placed;
}

TextItem text_item(Point at, std::string content, const TextStyle& style) {
    TextItem item{at, std::move(content), style};
    const auto laid_out = text::layout(item.content, style);
    item.anchor_to_top_pt = text::anchor_to_top(text::metrics(laid_out.get()), style.va);
    return item;
}

void draw_text(cairo_t* cr, const TextItem& item, const PlacedText& placed) {
    set_source(cr, item.style.color, item.style.alpha);
    cairo_move_to(cr, placed.box.x0 - placed.metrics.x, placed.box.y0 - placed.metrics.y);
    pango_cairo_show_layout(cr, placed.layout.get());
    cairo_new_path(cr);
}

void draw_glyph_runs(cairo_t* cr, const TextItem& item, const PlacedText& placed) {
    set_source(cr, item.style.color, item.style.alpha);
    // Pango starts from the current point, which Cairo keeps in device fixed point.
    cairo_move_to(cr, placed.box.x0 - placed.metrics.x, placed.box.y0 - placed.metrics.y);
    double origin_x = 0, origin_y = 0;
    cairo_get_current_point(cr, &origin_x, &origin_y);
    std::vector<cairo_glyph_t> glyphs;
    for (const GlyphRun& run : *placed.runs) {
        if (run.glyphs.empty()) continue;
        const double base_x = origin_x + double(run.x) / PANGO_SCALE;
        const double base_y = origin_y + double(run.y) / PANGO_SCALE;
        glyphs.clear();
        for (const auto& [index, x] : run.glyphs)
            glyphs.push_back({index, base_x + double(x) / PANGO_SCALE, base_y});
        cairo_save(cr);
        cairo_set_scaled_font(cr, run.font);
        cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
        cairo_restore(cr);
    }
    cairo_new_path(cr);
}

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

RowSpan span_of(const std::vector<Point>& points, const Frame& frame, double scale, double py0,
                double margin) {
    RowSpan span{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const Point& p : points) {
        if (!finite(p)) continue;
        const double y = frame.to_points(p).y * scale - py0;
        span.top = std::min(span.top, y);
        span.bottom = std::max(span.bottom, y);
    }
    span.top -= margin;
    span.bottom += margin;
    return span;
}

RowSpan everywhere() {
    return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
}

RowSpan item_span(const Item& item, const std::optional<PlacedText>& placed, const Frame& frame, double scale,
                  double py0) {
    constexpr double kSlack = 2;  // pixels of anti-aliasing and rounding
    RowSpan span = std::visit(
        [&](const auto& what) -> RowSpan {
            using T = std::decay_t<decltype(what)>;
            if constexpr (std::is_same_v<T, ShapeItem>) {
                // Miter joins reach out up to five line widths (Cairo's limit of 10).
                const double edge = what.style.edge ? 5 * what.style.edge_width_pt * scale : 0;
                return span_of(what.points, frame, scale, py0, edge + kSlack);
            } else if constexpr (std::is_same_v<T, LineItem>) {
                if (what.style.width_pt <= 0) return {};
                return span_of(what.points, frame, scale, py0, what.style.width_pt * scale + kSlack);
            } else if constexpr (std::is_same_v<T, MarkerItem>) {
                const double reach = (what.size_pt / 2 + 5 * what.style.edge_width_pt) * scale;
                return span_of({what.at}, frame, scale, py0, reach + kSlack);
            } else if constexpr (std::is_same_v<T, DotsItem>) {
                return span_of(what.points, frame, scale, py0, what.diameter_pt / 2 * scale + kSlack);
            } else {
                if (!placed) return {};
                // Ink may stand out of the layout box; a whole line height more is plenty.
                const double reach = (placed->box.y1 - placed->box.y0 + what.style.size_pt) * scale + kSlack;
                return {placed->box.y0 * scale - py0 - reach, placed->box.y1 * scale - py0 + reach};
            }
        },
        item.what);
    // A width or size that is not a number reaches everywhere (and makes Cairo fail, as it should).
    if (std::isnan(span.top) || std::isnan(span.bottom)) return everywhere();
    return span;
}

// Renders bands of picture rows, several at once from different threads. A band is its own
// Cairo surface shifted to its first row, drawn with some rows more above and below than it
// keeps: Cairo trims paths to the surface before stroking them, and next to that edge a dash
// may come out a little differently, so the edges must lie outside the rows kept. A row then
// comes out as in a single surface of the whole picture, whichever band it is drawn in.
class BandPainter {
 public:
    BandPainter(const Frame& frame, const std::vector<const Item*>& order,
                const std::vector<std::optional<PlacedText>>& placed, double scale, double px0, double py0,
                int width, int height)
        : frame_(frame),
          order_(order),
          placed_(placed),
          scale_(scale),
          px0_(px0),
          py0_(py0),
          width_(width),
          height_(height) {
        spans_.reserve(order.size());
        dot_rows_.resize(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            spans_.push_back(item_span(*order[i], placed[i], frame, scale, py0));
            if (const auto* dots = std::get_if<DotsItem>(&order[i]->what)) {
                // The dots by their row, to find a band's among many.
                std::vector<std::uint32_t>& by_row = dot_rows_[i];
                for (std::size_t k = 0; k < dots->points.size(); ++k)
                    if (finite(dots->points[k])) by_row.push_back(std::uint32_t(k));
                std::stable_sort(by_row.begin(), by_row.end(), [&](std::uint32_t a, std::uint32_t b) {
                    return frame.to_points(dots->points[a]).y < frame.to_points(dots->points[b]).y;
                });
            }
        }
        // Bands of a few megabytes, no taller than the pieces the encoder deflates side by side.
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
        const int by_memory = int(std::clamp<std::int64_t>((std::int64_t(4) << 20) / stride, 32, 4096));
        band_rows_ = std::min(by_memory, std::max(1, png::strip_rows(width, height, 3)));
    }
    ~BandPainter() { scratch() = Scratch(); }  // the caller's thread lives on
    BandPainter(const BandPainter&) = delete;
    BandPainter& operator=(const BandPainter&) = delete;

    int band_rows() const { return band_rows_; }
    // The whole picture, in its pixels, on a surface of any kind.
    void paint(cairo_t* c) const { draw(c, 0, height_); }

    // Rows [first, last) as RGB, row k at buffer.data() + (k - first) * line + 1, drawn in the
    // buffer itself: each RGB row lands at or before where its drawn row began, so the rows are
    // turned over front to back, and the strip needs no second copy of its pixels.
    void rows_in_place(int first, int last, std::vector<std::uint8_t>& buffer, std::size_t line) const {
        if (width_ > kTileWidth || last - first > band_rows_) {
            buffer.resize(std::max(buffer.size(), std::size_t(last - first) * line));
            for (int y = first; y < last; y += band_rows_)
                rows(y, std::min(last, y + band_rows_), buffer.data() + std::size_t(y - first) * line + 1,
                     line);
            return;
        }
        const int top = std::max(0, first - kOverscan), bottom = std::min(height_, last + kOverscan);
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width_);
        buffer.resize(std::max(
            {buffer.size(), std::size_t(stride) * (bottom - top), std::size_t(last - first) * line}));
        draw_surface(buffer.data(), width_, bottom - top, stride, 0, top, first, last);
        for (int y = first; y < last; ++y)
            to_rgb(reinterpret_cast<const std::uint32_t*>(buffer.data() + std::size_t(stride) * (y - top)),
                   width_, buffer.data() + std::size_t(y - first) * line + 1);
    }

    // Rows [first, last) as RGB, row k at out + (k - first) * out_stride.
    void rows(int first, int last, std::uint8_t* out, std::size_t out_stride) const {
        const int top = std::max(0, first - kOverscan), bottom = std::min(height_, last + kOverscan);
        // Cairo's image surfaces end at 32767 pixels a side: a wider picture is drawn in tiles.
        for (int left = 0; left < width_; left += kTileWidth) {
            const int tile = std::min(kTileWidth, width_ - left);
            const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, tile);
            unsigned char* memory = scratch().get(std::size_t(stride) * (bottom - top));
            draw_surface(memory, tile, bottom - top, stride, left, top, first, last);
            for (int y = first; y < last; ++y)
                to_rgb(reinterpret_cast<const std::uint32_t*>(memory + std::size_t(stride) * (y - top)), tile,
                       out + std::size_t(y - first) * out_stride + std::size_t(left) * 3);
        }
    }

 private:
    // Cairo's 0x00RRGGBB words to R, G, B bytes; four pixels to three words at a time.
    static void to_rgb(const std::uint32_t* from, int width, std::uint8_t* to) {
        auto rgb = [](std::uint32_t v) {  // R, G, B in the three low bytes, in memory order
            return (v >> 16 & 0xFFu) | (v & 0xFF00u) | (v & 0xFFu) << 16;
        };
        int x = 0;
        for (; std::endian::native == std::endian::little && x + 4 <= width; x += 4, to += 12) {
            const std::uint32_t p0 = rgb(from[x]), p1 = rgb(from[x + 1]), p2 = rgb(from[x + 2]),
                                p3 = rgb(from[x + 3]);
            const std::uint32_t words[3] = {p0 | p1 << 24, p1 >> 8 | p2 << 16, p2 >> 16 | p3 << 8};
            std::memcpy(to, words, sizeof words);
        }
        for (; x < width; ++x) {
            const std::uint32_t v = from[x];
            *to++ = std::uint8_t(v >> 16);
            *to++ = std::uint8_t(v >> 8);
            *to++ = std::uint8_t(v);
        }
    }

    // Draws the picture's rows from `top` and columns from `left` on memory of rows x stride, of
    // which rows [keep_first, keep_last) are kept.
    void draw_surface(unsigned char* memory, int width, int height, int stride, int left, int top,
                      int keep_first, int keep_last) const {
        SurfacePtr surface(
            cairo_image_surface_create_for_data(memory, CAIRO_FORMAT_RGB24, width, height, stride));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            throw Failure(std::string("无法创建图片: ") +
                          cairo_status_to_string(cairo_surface_status(surface.get())));
        cairo_surface_set_device_offset(surface.get(), -left, -top);
        ContextPtr cr(cairo_create(surface.get()));
        draw(cr.get(), keep_first, keep_last);
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            throw Failure(std::string("绘图失败: ") + cairo_status_to_string(cairo_status(cr.get())));
        cairo_surface_flush(surface.get());
    }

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
    static Scratch& scratch() {
        thread_local Scratch memory;
        return memory;
    }

    // Only what may touch rows [top, bottom) is drawn: the rest of the surface is not kept.
    void draw(cairo_t* c, int top, int bottom) const {
        cairo_set_source_rgb(c, 1, 1, 1);
        cairo_paint(c);
        cairo_translate(c, -px0_, -py0_);
        cairo_scale(c, scale_, scale_);
        const Rect area = frame_.area();
        // Bare glyph runs carry no text: a PDF gets Pango's drawing, whose clusters let its
        // text be searched and copied.
        const bool raster = cairo_surface_get_type(cairo_get_target(c)) == CAIRO_SURFACE_TYPE_IMAGE;
        bool clipped = false;
        for (std::size_t i = 0; i < order_.size(); ++i) {
            const RowSpan& span = spans_[i];
            if (!(span.bottom >= top && span.top <= bottom)) continue;
            const Item& item = *order_[i];
            const auto* line = std::get_if<LineItem>(&item.what);
            const bool is_text = std::holds_alternative<TextItem>(item.what);
            const bool unclipped = is_text || (line && !line->style.clipped);
            if (!unclipped && !clipped) {
                cairo_save(c);
                cairo_rectangle(c, area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
                cairo_clip(c);
                clipped = true;
            } else if (unclipped && clipped) {
                cairo_restore(c);
                clipped = false;
            }
            const auto* dots = std::get_if<DotsItem>(&item.what);
            if (dots && raster) {
                draw_dots_in_rows(c, frame_, *dots, dot_rows_[i], scale_, py0_, top, bottom);
            } else if (line && raster) {
                const KeptRows kept{double(top), double(bottom), scale_, py0_};
                draw_line(c, frame_, *line, &kept);
            } else if (!is_text) {
                draw_graphic(c, frame_, item);
            } else if (placed_[i] && placed_[i]->runs && raster) {
                draw_glyph_runs(c, std::get<TextItem>(item.what), *placed_[i]);
            } else if (placed_[i]) {
                // Pango is not to be used from two threads at once.
                std::lock_guard<std::mutex> hold(text_lock_);
                draw_text(c, std::get<TextItem>(item.what), *placed_[i]);
            }
        }
        if (clipped) cairo_restore(c);
    }

    const Frame& frame_;
    const std::vector<const Item*>& order_;
    const std::vector<std::optional<PlacedText>>& placed_;
    double scale_, px0_, py0_;
    int width_, height_;
    int band_rows_ = 1;
    std::vector<RowSpan> spans_;
    std::vector<std::vector<std::uint32_t>> dot_rows_;
    mutable std::mutex text_lock_;
};

}  // namespace

// All state of a figure. An ItemId is an index into items, which is only ever appended to, so an
// id stays valid for the figure's life. The setters keep the area's width and height positive and
// the two ends of each axis different, which frame() relies on when it divides.
struct Figure::Impl {
    std::uint64_t serial = 0;
    double width_in = 0, height_in = 0;
    double left = 0, bottom = 0, width = 1, height = 1;
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    bool y_down = false, equal = false;
    std::vector<Item> items;

    // Built afresh on each call from the current area and limits, so a later set_area or
    // set_limits also moves items that are already recorded.
    Frame frame() const {
        const double fig_w = width_in * kPointsPerInch, fig_h = height_in * kPointsPerInch;
        Frame f;
        f.ax = left * fig_w;
        f.aw = width * fig_w;
        f.ah = height * fig_h;
        // The area is given from the bottom edge upwards, while the frame counts points from the
        // top down. With a height of 720 points, bottom 0.1 and height 0.8, the top edge lies at
        // 720 - 648 = 72.
        f.ay = fig_h - (bottom + height) * fig_h;
        f.x0 = x0;
        f.x1 = x1;
        f.y0 = y0;
        f.y1 = y1;
        f.y_down = y_down;
        if (equal) {
            // The tighter axis decides the common scale. An area of 400 by 300 points with limits
            // 10 units wide and 10 high gives min(40, 30) = 30 points per unit, so the area
            // becomes 300 by 300 and moves right by 50. The absolute values allow limits that run
            // backwards.
            const double scale = std::min(f.aw / std::abs(x1 - x0), f.ah / std::abs(y1 - y0));
            const double aw = scale * std::abs(x1 - x0), ah = scale * std::abs(y1 - y0);
            f.ax += (f.aw - aw) / 2;
            f.ay += (f.ah - ah) / 2;
            f.aw = aw;
            f.ah = ah;
        }
        return f;
    }

    // Throws for an id out of range and for one that belongs to a shape, line, marker or dots
    // item. An id from another figure passes if a text happens to stand at that index here.
    const TextItem& text_item(ItemId id) const {
        if (id >= items.size() || !std::holds_alternative<TextItem>(items[id].what))
            throw Failure("无效的文字编号: " + std::to_string(id));
        return std::get<TextItem>(items[id].what);
    }
};

Figure::Figure(double width_in, double height_in) : impl_(std::make_unique<Impl>()) {
    if (!std::isfinite(width_in) || !std::isfinite(height_in) || width_in <= 0 || height_in <= 0)
        throw Failure("图形尺寸无效: " + number(width_in) + " × " + number(height_in) + " 英寸");
    impl_->width_in = width_in;
    impl_->height_in = height_in;
    // Atomic, so figures created on different threads still get different serials. Counting starts
    // at 1, which leaves 0 as the value of an Impl that has not been numbered yet.
    static std::atomic<std::uint64_t> next_serial{1};
    impl_->serial = next_serial++;
}

std::uint64_t Figure::serial() const { return impl_->serial; }
// Defined here because the unique_ptr needs the complete Impl to destroy it. A move hands over the
// Impl pointer, serial included, and leaves the source without one, so no other method may be
// called on a moved-from figure until it is assigned again.
Figure::~Figure() = default;
Figure::Figure(Figure&&) noexcept = default;
Figure& Figure::operator=(Figure&&) noexcept = default;

void Figure::set_area(double left, double bottom, double width, double height) {
    // Writing !(width > 0) instead of width <= 0 also rejects NaN. The area is not required to lie
    // inside the figure.
    if (!std::isfinite(left) || !std::isfinite(bottom) || !(width > 0) || !(height > 0) ||
        !std::isfinite(width) || !std::isfinite(height))
        throw Failure("绘图区域无效");
    impl_->left = left;
    impl_->bottom = bottom;
    impl_->width = width;
    impl_->height = height;
}

// Everything is checked before the first assignment, so a throw leaves the old limits in force.
// Reversed limits such as x0 = 10, x1 = 0 are accepted; equal ends are not, since the mapping
// divides by their distance.
void Figure::set_limits(double x0, double x1, double y0, double y1, bool y_down, bool equal) {
    for (double v : {x0, x1, y0, y1})
        if (!std::isfinite(v)) throw Failure("坐标范围无效: 不是有限数值");
    if (x0 == x1 || y0 == y1) throw Failure("坐标范围无效: 范围宽度为零");
    impl_->x0 = x0;
    impl_->x1 = x1;
    impl_->y0 = y0;
    impl_->y1 = y1;
    impl_->y_down = y_down;
    impl_->equal = equal;
}

void Figure::rectangle(double x, double y, double width, double height, const ShapeStyle& style,
                       Layer layer) {
    // The corners go once around the rectangle, so it is drawn as an ordinary polygon. Coordinates
    // are not checked when recorded; non-finite ones are dealt with at drawing time.
    impl_->items.push_back(
        {layer, ShapeItem{{{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}}, style}});
}

void Figure::polygon(const std::vector<Point>& points, const ShapeStyle& style, Layer layer) {
    impl_->items.push_back({layer, ShapeItem{points, style}});
}

void Figure::polyline(const std::vector<Point>& points, const LineStyle& style, Layer layer) {
    impl_->items.push_back({layer, LineItem{points, style}});
}

void Figure::line(Point from, Point to, const LineStyle& style, Layer layer) {
    impl_->items.push_back({layer, LineItem{{from, to}, style}});
}

void Figure::marker(Point at, Marker shape, double size_pt, const MarkerStyle& style, Layer layer) {
    impl_->items.push_back({layer, MarkerItem{at, shape, size_pt, style}});
}

// Consecutive calls with the same layer, diameter, colour and alpha are joined into one item. Each
// call's end is kept in group_ends: 3 points followed by 2 give {3, 5}, from which scene()
// recovers the separate groups. Only the last item is considered, because joining across another
// item would change what lies on top.
void Figure::dots(const std::vector<Point>& points, double diameter_pt, Color color, double alpha,
                  Layer layer) {
    auto& items = impl_->items;
    if (!items.empty() && items.back().layer == layer)
        if (auto* last = std::get_if<DotsItem>(&items.back().what);
            last && same_bits(last->diameter_pt, diameter_pt) && same_colour(last->color, color) &&
            same_bits(last->alpha, alpha)) {
            last->points.insert(last->points.end(), points.begin(), points.end());
            last->group_ends.push_back(last->points.size());
            return;
        }
    items.push_back({layer, DotsItem{points, diameter_pt, color, alpha, {points.size()}}});
}

namespace {
// Laying out a text costs time that grows faster than its lines, and a very long line overflows
// the layout's 32-bit units: longer texts are cut, with a note of what was left out.
constexpr std::size_t kMaxTextLines = 200;
// Counted in code points, not bytes, and line breaks count as characters too.
constexpr std::size_t kMaxTextCharacters = 2000;

// The end of the part of `text` that is drawn: the whole text, or where a limit is reached.
std::size_t drawn_length(const std::string& text, std::size_t& lines, std::size_t& characters) {
    // A text without any line break is one line, so the 200th break raises the count to 201 and
    // the next character is where the cut falls.
    lines = 1;
    characters = 0;
    std::size_t end = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
        // The first limit reached fixes the end, and the loop still runs on so that the note can
        // give the full number of lines and characters.
        if (end == text.size() && (characters == kMaxTextCharacters || lines > kMaxTextLines)) end = i;
        ++characters;
        if (text[i] == '\n') ++lines;
    }
    // Covers a text that ends exactly with the break that exceeds the limit: no character follows
    // to trigger the cut in the loop, so it is made at that last break.
    if (lines > kMaxTextLines && end == text.size()) end = text.rfind('\n');
    return end;
}

// Returns the text unchanged when it is within the limits. The note is printed only when tell is
// set, which text() does; the measuring methods pass false so that repeated measuring prints
// nothing, yet they measure the same cut text that would be drawn.
std::string bounded(std::string text, bool tell) {
    std::size_t lines = 0, characters = 0;
    const std::size_t end = drawn_length(text, lines, characters);
    if (end >= text.size()) return text;
    // The end is the first byte of a character, so no UTF-8 sequence is split. Line breaks left at
    // the end are removed to put the ellipsis on the last visible line.
    text.resize(end);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (tell)
        std::cout << "⚠️ 文本过长（" << lines << " 行，" << characters << " 个字符），只绘制前 "
                  << kMaxTextLines << " 行、最多 " << kMaxTextCharacters << " 个字符\n";
    return text + "…";
}
}  // namespace

// The text is cut before it is stored, so extents, texts() and every output format see the same
// shortened content.
ItemId Figure::text(Point at, std::string text, const TextStyle& style) {
    impl_->items.push_back({Layer::Texts, text_item(at, bounded(std::move(text), true), style)});
    return impl_->items.size() - 1;
}

namespace {
// Turns a box in figure points into data values. Either axis may run against the points'
// direction, for example y growing upwards while points grow downwards, so the corners are sorted
// again to keep x0 <= x1 and y0 <= y1.
Box data_box(const Frame& frame, const Rect& r) {
    const Point a = frame.to_data({r.x0, r.y0});
    const Point b = frame.to_data({r.x1, r.y1});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
}  // namespace

Box Figure::text_extent(ItemId id) const {
    const Frame frame = impl_->frame();
    return data_box(frame, place(frame, impl_->text_item(id)).box);
}

Box Figure::ink_extent(ItemId id) const {
    const Frame frame = impl_->frame();
    return data_box(frame, place(frame, impl_->text_item(id)).ink);
}

// Takes the same steps as text() followed by ink_extent(), but on a temporary item, so the figure
// stays unchanged and no id is used up.
Box Figure::ink_extent_at(Point at, const std::string& content, const TextStyle& style) const {
    const Frame frame = impl_->frame();
    return data_box(frame, place(frame, text_item(at, bounded(content, false), style)).ink);
}

std::vector<TextRecord> Figure::texts() const {
    std::vector<TextRecord> records;
    for (ItemId id = 0; id < impl_->items.size(); ++id) {
        // The index is over all items, not just texts, which makes it the right id for
        // text_extent.
        const auto* item = std::get_if<TextItem>(&impl_->items[id].what);
        if (item) records.push_back({item->content, item->at, item->style, text_extent(id)});
    }
    return records;
}

std::pair<double, double> Figure::measure_points(const std::string& content, const TextStyle& style) const {
    // No frame is involved: a size in points does not depend on the area or the limits.
    const auto laid_out = text::layout(bounded(content, false), style);
    const text::Metrics m = text::metrics(laid_out.get());
    return {m.width, m.height};
}

// What one save needs: the items in draw order, the texts laid out and the picture's pixel box.
struct Figure::Picture {
    Frame frame;
    double scale = 1;  // pixels per point
    // Points into the figure's item vector. Adding an item can reallocate that vector, so the
    // picture must not be used after the figure is changed or destroyed.
    std::vector<const Item*> order;
    // Parallel to order: entry i belongs to order[i] and is empty for graphics and for texts that
    // are not drawn.
    std::vector<std::optional<PlacedText>> placed;
    // Top left corner of the picture, in pixels counted from the figure's own corner. Negative
    // when text or padding reaches beyond the figure.
    double px0 = 0, py0 = 0;
    int width = 0, height = 0;
};

namespace {
std::string pixel_count(double v) {
    // Below 1e15 the value fits a 64-bit integer and prints without decimals; larger ones would
    // risk overflow in the cast and go through number() instead.
    return std::fabs(v) < 1e15 ? std::to_string(std::int64_t(v)) : number(v);
}
}  // namespace

namespace {
double& raster_scale_factor() {
    static double factor = 1.0;
    return factor;
}
}  // namespace

void set_raster_scale(double factor) {
    // A factor that is zero, negative, infinite or NaN is ignored and the previous one stays.
    if (factor > 0 && std::isfinite(factor)) raster_scale_factor() = factor;
}

// The common first step of render_mapped, scene and save_pdf, which is why raster and vector
// output agree on order, text positions and crop. Texts are placed before the box is computed,
// because a tight box depends on their extents.
Figure::Picture Figure::prepare(const SaveOptions& options) const {
    if (!(options.dpi > 0) || !std::isfinite(options.dpi)) throw Failure("图片分辨率无效");
    const Impl& impl = *impl_;
    Picture picture;
    picture.frame = impl.frame();
    const Frame& frame = picture.frame;
    const double dpi = options.dpi * raster_scale_factor();
    // At 300 dpi with 72 points to the inch the scale is about 4.17 pixels per point; a raster
    // factor of 0.1 makes it about 0.417.
    const double scale = picture.scale = dpi / kPointsPerInch;

    // Draw order: by layer, call order within a layer.
    std::vector<const Item*>& order = picture.order;
    order.reserve(impl.items.size());
    for (const Item& item : impl.items) order.push_back(&item);
    // The sort must be stable: it compares layers alone, and items of one layer have to keep their
    // call order to overlap correctly.
    std::stable_sort(order.begin(), order.end(),
                     [](const Item* a, const Item* b) { return int(a->layer) < int(b->layer); });

    // Texts at a missing position are not drawn; empty ones draw nothing and do not widen the cut.
    std::vector<std::optional<PlacedText>>& placed = picture.placed;
    placed.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        if (const auto* t = std::get_if<TextItem>(&order[i]->what);
            t && finite(t->at) && !t->content.empty()) {
            placed[i] = place(frame, *t);
            placed[i]->runs = glyph_runs(placed[i]->layout.get());
        }

    // The content box, in figure points.
    const Rect whole{0, 0, impl.width_in * kPointsPerInch, impl.height_in * kPointsPerInch};
    Rect box = whole;
    // Without tight the box is the whole figure, and whatever reaches beyond it is cut off.
    if (options.tight) {
        std::optional<Rect> content;
        auto add = [&](const Rect& r) {
            if (content)
                content->unite(r);
            else
                content = r;
        };
        if (options.include_area) add(frame.area());
        for (const auto& p : placed)
            if (p) add(p->box);
        const bool has_graphics = std::any_of(order.begin(), order.end(), [](const Item* item) {
            return !std::holds_alternative<TextItem>(item->what);
        });
        // Graphics are clipped to the area, so they only matter when the area itself does not count.
        if (!options.include_area && has_graphics) {
            // A recording surface without extents is unbounded, so the ink can be measured before
            // the picture's size is known.
            SurfacePtr recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
            ContextPtr cr(cairo_create(recording.get()));
            // Recorded in pixels: the extents come back rounded to whole units.
            cairo_scale(cr.get(), scale, scale);
            const Rect area = frame.area();
            cairo_rectangle(cr.get(), area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
            cairo_clip(cr.get());
            for (const Item* item : order)
                if (!std::holds_alternative<TextItem>(item->what)) draw_graphic(cr.get(), frame, *item);
            double x = 0, y = 0, w = 0, h = 0;
            cairo_recording_surface_ink_extents(recording.get(), &x, &y, &w, &h);
            // Nothing inked gives a zero size, which must not count as content at the origin. The
            // result is scaled back to points to be united with the text boxes.
            if (w > 0 && h > 0) add({x / scale, y / scale, (x + w) / scale, (y + h) / scale});
        }
        // If nothing counts as content, the box remains the whole figure.
        if (content) box = *content;
    }

    // Pixels, rounded outward; the tiny slack keeps an exact 3000.0000000001 from becoming 3001.
    const double pad = options.pad_inches * dpi;
    // For a box from 10 to 100 points at 300 dpi with 0.1 inch of padding, the left edge is
    // floor(41.67 - 30) = 11 and the right edge ceil(416.67 + 30) = 447, giving a width of 436
    // pixels.
    const double px0 = std::floor(box.x0 * scale - pad + 1e-6);
    const double py0 = std::floor(box.y0 * scale - pad + 1e-6);
    const double px1 = std::ceil(box.x1 * scale + pad - 1e-6);
    const double py1 = std::ceil(box.y1 * scale + pad - 1e-6);
    const double width = px1 - px0, height = py1 - py0;
    // Has to come first: comparisons with NaN are false, so a NaN size would slip through the two
    // checks below and reach the conversion to int.
    if (!std::isfinite(width) || !std::isfinite(height)) throw Failure("图片尺寸无效: 内容位置不是有限数值");
    if (width < 1 || height < 1)
        throw Failure("图片尺寸无效: " + pixel_count(width) + "×" + pixel_count(height) + " 像素");
    // Compared as doubles, before the conversion to int, where a huge value would be undefined.
    // The separate exception type lets callers tell this case from other failures.
    if (width > kMaxSide || height > kMaxSide || width * height > kMaxArea)
        throw platform::PictureTooLarge("图片尺寸过大: " + pixel_count(width) + "×" + pixel_count(height) +
                                        " 像素（单边最多 " + pixel_count(kMaxSide) + " 像素，总数最多 " +
                                        pixel_count(kMaxArea) + " 像素）");
    picture.px0 = px0;
    picture.py0 = py0;
    picture.width = int(width);
    picture.height = int(height);
    return picture;
}

png::RowSource Figure::render(const SaveOptions& options) const { return render_mapped(options).rows; }

Figure::Mapped Figure::render_mapped(const SaveOptions& options) const {
    // Holds the picture together with its painter. The painter is initialised from the picture
    // member, so picture has to be declared first.
    struct Drawn {
        explicit Drawn(Picture p)
            : picture(std::move(p)),
              painter(picture.frame, picture.order, picture.placed, picture.scale, picture.px0, picture.py0,
                      picture.width, picture.height) {}
        const Picture picture;
        const BandPainter painter;
    };
    // The row callbacks and to_pixels each hold a share, so the picture and painter live as long
    // as any of them does, even after the Mapped itself is gone. The figure's items are not kept
    // alive this way.
    auto drawn = std::make_shared<const Drawn>(prepare(options));
    const int band_rows = drawn->painter.band_rows();
    png::RowSource rows{drawn->picture.width, drawn->picture.height, 3,
                        [drawn](int first, int last, std::uint8_t* out, std::size_t out_stride) {
                            drawn->painter.rows(first, last, out, out_stride);
                        },
                        band_rows};
    rows.rows_in_place = [drawn](int first, int last, std::vector<std::uint8_t>& buffer, std::size_t line) {
        drawn->painter.rows_in_place(first, last, buffer, line);
    };
    auto to_pixels = [drawn](Point data) {
        const Picture& picture = drawn->picture;
        const Point at = picture.frame.to_points(data);
        // Data goes to figure points, then to pixels, then to the crop's corner: 50 points at 300
        // dpi with px0 = 11 is 208.33 - 11 = 197.33. The result is fractional and can lie outside
        // the picture.
        return Point{at.x * picture.scale - picture.px0, at.y * picture.scale - picture.py0};
    };
    return {std::move(rows), std::move(to_pixels)};
}

void Figure::save_png(const std::string& path, const SaveOptions& options) const {
    // Rows are drawn as the encoder asks for them, so the whole picture is never in memory.
    png::write(path, render(options), options.dpi, options.compression);
}

// The vector pictures: the same items, on a page of the PNG's content box.

namespace {

// Without a cut the page is the whole picture. Right and bottom are exclusive, so a cut may end
// exactly at width and height, but it must hold at least one pixel each way.
PixelBox page_box(int width, int height, std::optional<PixelBox> cut) {
    if (!cut) return {0, 0, width, height};
    if (cut->left < 0 || cut->top < 0 || cut->right > width || cut->bottom > height ||
        cut->left >= cut->right || cut->top >= cut->bottom)
        throw Failure("裁剪区域无效: 超出图片范围或为空");
    return *cut;
}

// Splits a laid-out text into its lines, with each line's left edge, width and baseline in page
// points. Pango's line extents and baselines are relative to the layout, hence the added origin,
// and in Pango units, hence the division.
std::vector<vector::TextLine> text_lines(const TextItem& item, const PlacedText& placed, Point origin) {
    std::vector<vector::TextLine> lines;
    PangoLayoutIter* iter = pango_layout_get_iter(placed.layout.get());
    do {
        const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical{};
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        // A byte offset into the layout's text. In "ab\ncd" the second line starts at 3 with
        // length 2, which yields "cd".
        const auto start = static_cast<std::size_t>(std::max(0, line->start_index));
        const auto length = static_cast<std::size_t>(std::max(0, line->length));
        std::string content =
            start < item.content.size() ? item.content.substr(start, length) : std::string();
        // In a do-while loop, continue still evaluates the condition, so the iterator moves on.
        // Blank lines are dropped, but the lines after them keep their own baselines.
        if (content.empty()) continue;
        lines.push_back({std::move(content), origin.x + double(logical.x) / PANGO_SCALE,
                         double(logical.width) / PANGO_SCALE,
                         origin.y + double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines;
}

}  // namespace

vector::Scene Figure::scene(const SaveOptions& options, std::optional<PixelBox> cut) const {
    const Picture picture = prepare(options);
    const PixelBox box = page_box(picture.width, picture.height, cut);
    const double scale = picture.scale;
    // Page corner in figure points. With px0 = 11 and a cut starting at column 89, the page begins
    // at pixel 100, which at 300 dpi is 24 points.
    const double left = (picture.px0 + box.left) / scale, top = (picture.py0 + box.top) / scale;
    const Frame& frame = picture.frame;
    auto page = [&](Point p) {
        const Point q = frame.to_points(p);
        return Point{q.x - left, q.y - top};
    };

    vector::Scene scene;
    scene.width_px = box.right - box.left;
    scene.height_px = box.bottom - box.top;
    // The resolution asked for, whereas scale includes the raster factor; the size in points
    // therefore has to come from scale.
    scene.dpi = options.dpi;
    scene.width_pt = scene.width_px / scale;
    scene.height_pt = scene.height_px / scale;
    const Rect area = frame.area();
    scene.area = {area.x0 - left, area.y0 - top, area.x1 - left, area.y1 - top};

    // The same items the painter draws, left out where it draws nothing.
    for (std::size_t i = 0; i < picture.order.size(); ++i) {
        const Item& item = *picture.order[i];
        if (const auto* shape = std::get_if<ShapeItem>(&item.what)) {
            // One non-finite corner drops the whole shape, unlike a line, which is merely
            // interrupted.
            if (shape->points.size() < 2 || !std::all_of(shape->points.begin(), shape->points.end(), finite))
                continue;
            vector::Shape out{{}, shape->style};
            for (const Point& p : shape->points) out.outline.push_back(page(p));
            scene.items.push_back({std::move(out)});
        } else if (const auto* line = std::get_if<LineItem>(&item.what)) {
            const LineStyle& style = line->style;
            if (style.width_pt <= 0) continue;
            vector::Line out{{{}}, style, {}};
            for (const Point& p : line->points) {
                if (!finite(p)) {
                    // A missing point ends the current run: A, B, missing, C becomes {A, B} and
                    // {C}. Several missing points in a row open just one new run. A missing last
                    // point leaves an empty run at the end.
                    if (!out.runs.back().empty()) out.runs.emplace_back();
                    continue;
                }
                out.runs.back().push_back(page(p));
            }
            if (style.dash.kind == Dash::Dashed)
                out.dashes = {3.7 * style.width_pt, 1.6 * style.width_pt};
            else if (style.dash.kind == Dash::Pattern)
                out.dashes = style.dash.pattern_pt;
            const bool usable =
                !out.dashes.empty() &&
                std::all_of(out.dashes.begin(), out.dashes.end(),
                            [](double d) { return std::isfinite(d) && d >= 0; }) &&
                std::any_of(out.dashes.begin(), out.dashes.end(), [](double d) { return d > 0; });
            // A pattern with a negative or non-finite length, or with nothing but zeros, is
            // emptied, which is the same state as a solid line.
            if (!usable) out.dashes.clear();
            scene.items.push_back({std::move(out), style.clipped});
        } else if (const auto* marker = std::get_if<MarkerItem>(&item.what)) {
            if (!finite(marker->at) || !(marker->size_pt > 0)) continue;
            scene.items.push_back(
                {vector::Mark{page(marker->at), marker->shape, marker->size_pt / 2, marker->style}});
        } else if (const auto* dots = std::get_if<DotsItem>(&item.what)) {
            if (!(dots->diameter_pt > 0)) continue;
            std::size_t begin = 0;
            // Each recorded call becomes its own item again: ends {3, 5} give points 0 to 2 and
            // then 3 to 4. Non-finite points are skipped, and a group left empty adds nothing.
            for (const std::size_t end : dots->group_ends) {
                vector::Dots out{{}, dots->diameter_pt / 2, dots->color, dots->alpha};
                for (std::size_t k = begin; k < end; ++k)
                    if (finite(dots->points[k])) out.centres.push_back(page(dots->points[k]));
                if (!out.centres.empty()) scene.items.push_back({std::move(out)});
                begin = end;
            }
        } else if (const auto* text = std::get_if<TextItem>(&item.what)) {
            const std::optional<PlacedText>& placed = picture.placed[i];
            if (!placed) continue;
            // Line positions count from the layout's origin, so the offset of the box within the
            // layout is taken off the box corner before moving to the page.
            const Point origin{placed->box.x0 - placed->metrics.x - left,
                               placed->box.y0 - placed->metrics.y - top};
            vector::Text out{text->content, text->style, text_lines(*text, *placed, origin)};
            if (!out.lines.empty()) scene.items.push_back({std::move(out), false});
        }
    }
    return scene;
}

void Figure::save_pdf(const std::string& path, const std::string& title, const SaveOptions& options,
                      std::optional<PixelBox> cut) const {
    // A local copy that is not const, because the glyph runs are dropped before the painter is
    // built from it.
    Picture picture = prepare(options);
    // Pango draws the texts itself here: it hands the PDF the characters along with the glyphs,
    // which bare glyph runs lack, so that the text can be searched and copied.
    for (std::optional<PlacedText>& placed : picture.placed)
        if (placed) placed->runs.reset();
    const PixelBox box = page_box(picture.width, picture.height, cut);
    const BandPainter painter(picture.frame, picture.order, picture.placed, picture.scale, picture.px0,
                              picture.py0, picture.width, picture.height);
    const double scale = picture.scale;
    vector::write_pdf(path, title, (box.right - box.left) / scale, (box.bottom - box.top) / scale,
                      [&](cairo_t* cr) {
                          // The painter draws in the PNG's pixels; the page is in points.
                          cairo_scale(cr, 1 / scale, 1 / scale);
                          // Comes after the scaling, so the shift is in pixels. Only the cut is
                          // taken off here, since the painter was already given px0 and py0.
                          cairo_translate(cr, -box.left, -box.top);
                          painter.paint(cr);
                      });
}

}  // namespace platform::canvas
