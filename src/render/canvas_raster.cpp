// SPDX-License-Identifier: Apache-2.0
// Drawing the figure's items on raster surfaces, in bands of rows.
#include "render/canvas_raster.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <limits>
#include <unordered_map>

#include "platform/errors.hpp"
#include "render/png.hpp"

namespace render::canvas::detail {

using platform::Failure;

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

// How far a dot's pixels reach from its centre, with the flattening and smoothing.
double dot_reach(const DotsItem& dots, double scale) { return dots.diameter_pt / 2 * scale + 2; }

// The dots, of `by_row` (their indices by height), that may touch picture rows [top, bottom).
std::pair<std::vector<std::uint32_t>::const_iterator, std::vector<std::uint32_t>::const_iterator>
dots_reaching(const Frame& frame, const DotsItem& dots, const std::vector<std::uint32_t>& by_row,
              double scale, double py0, double top, double bottom) {
    const double reach = dot_reach(dots, scale);
    auto row_of = [&](std::uint32_t k) { return frame.to_points(dots.points[k]).y * scale - py0; };
    const auto first = std::partition_point(by_row.begin(), by_row.end(),
                                            [&](std::uint32_t k) { return row_of(k) < top - reach; });
    const auto last = std::partition_point(first, by_row.end(),
                                           [&](std::uint32_t k) { return row_of(k) <= bottom + reach; });
    return {first, last};
}

// The dots that may touch picture rows [top, bottom), drawn in as few fills as give the same
// pixels as one fill a dot. Cairo decides per pixel row how it finds coverage, from every edge
// in that row, so dots share a fill only where each row of it holds dots of one height alone,
// whose edges start and end on the same rows as each one's alone; dots that share a pixel are
// filled apart, the earlier first, so that overlapping dots still darken in their order.
void draw_dots_in_rows(cairo_t* cr, const Frame& frame, const DotsItem& dots,
                       const std::vector<std::uint32_t>& by_row, double scale, double py0, int top,
                       int bottom) {
    if (!(dots.diameter_pt > 0)) return;
    const double radius = dots.diameter_pt / 2 * scale;
    const double reach = dot_reach(dots, scale);
    // Centres further apart than this, across or down, share no pixel: the flattened circle
    // stays within a thousandth of its radius, and a pixel is one wide.
    const double apart = 2 * radius * 1.001 + 1.02;
    const auto [first, last] = dots_reaching(frame, dots, by_row, scale, py0, top, bottom);
    if (first == last) return;
    std::vector<std::uint32_t> chosen(first, last);
    std::sort(chosen.begin(), chosen.end());

    // For each fill, the height of its dots on each row (`kFree` where it has none there); the
    // last fill with a dot on each row, and in each square of `apart` around the dots.
    constexpr std::uint64_t kFree = 0x7FF8'0000'0000'0001;  // a NaN: never a dot's height
    const std::size_t rows = std::size_t(bottom - top);
    std::vector<std::vector<std::uint64_t>> heights;
    // Past this many fills, dots piled up that deep take fills of their own, as memory allows.
    constexpr std::uint32_t kMostJoinable = 1024;
    std::vector<std::uint32_t> last_on_row(rows, 0);
    std::unordered_map<std::uint64_t, std::uint32_t> last_in_square;
    // A dot far off the picture may lie past what an integer holds: such dots share the outermost
    // squares, which only keeps them in more fills than they need.
    auto square_of = [apart](double v) {
        const double c = std::floor(v / apart);
        constexpr double kOuter = 0x1p31;
        return std::int64_t(c >= -kOuter && c <= kOuter ? c : c > 0 ? kOuter : -kOuter);
    };
    auto square = [](std::int64_t column, std::int64_t row) {
        return (std::uint64_t(std::uint32_t(column)) << 32) | std::uint32_t(row);
    };
    // The last fill given to dots of each height, which the next dot of that height may join.
    std::unordered_map<std::uint64_t, std::uint32_t> last_of_height;
    std::vector<std::uint32_t> level(chosen.size());
    std::uint32_t levels = 0;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const Point at = frame.to_points(dots.points[chosen[i]]);
        const double y = at.y * scale - py0, x = at.x * scale;
        const std::uint64_t height = std::bit_cast<std::uint64_t>(at.y);
        const int r0 = int(std::clamp(std::floor(y - reach), double(top), double(bottom))) - top;
        const int r1 = int(std::clamp(std::ceil(y + reach) + 1, double(top), double(bottom))) - top;
        // Above every earlier dot that may share a pixel with it: all in the squares around.
        std::uint32_t lowest = 1;
        const std::int64_t cx = square_of(x), cy = square_of(y);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                if (const auto found = last_in_square.find(square(cx + dx, cy + dy));
                    found != last_in_square.end())
                    lowest = std::max(lowest, found->second + 1);
        std::uint32_t on_rows = 0;
        for (int r = r0; r < r1; ++r) on_rows = std::max(on_rows, last_on_row[std::size_t(r)]);
        std::uint32_t chosen_level = std::max(lowest, on_rows + 1);
        if (const auto joined = last_of_height.find(height);
            joined != last_of_height.end() && joined->second >= lowest && joined->second <= heights.size()) {
            const std::vector<std::uint64_t>& of_fill = heights[joined->second - 1];
            bool alone = true;
            for (int r = r0; r < r1 && alone; ++r)
                alone = of_fill[std::size_t(r)] == kFree || of_fill[std::size_t(r)] == height;
            if (alone) chosen_level = joined->second;
        }
        levels = std::max(levels, chosen_level);
        if (chosen_level > heights.size() && chosen_level <= kMostJoinable)
            heights.resize(chosen_level, std::vector<std::uint64_t>(rows, kFree));
        for (int r = r0; r < r1; ++r) {
            if (chosen_level <= heights.size()) heights[chosen_level - 1][std::size_t(r)] = height;
            last_on_row[std::size_t(r)] = std::max(last_on_row[std::size_t(r)], chosen_level);
        }
        level[i] = chosen_level;
        last_of_height[height] = chosen_level;
        std::uint32_t& in_square = last_in_square[square(cx, cy)];
        in_square = std::max(in_square, chosen_level);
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

void BandPainter::hold_fonts() {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    ContextPtr cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale_, scale_);
    std::vector<cairo_scaled_font_t*> seen;
    for (const auto& placed : placed_) {
        if (!placed) continue;
        for (GSList* line = pango_layout_get_lines_readonly(placed->layout.get()); line; line = line->next)
            for (GSList* run = static_cast<PangoLayoutLine*>(line->data)->runs; run; run = run->next) {
                auto* glyphs = static_cast<PangoGlyphItem*>(run->data);
                cairo_scaled_font_t* font =
                    pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(glyphs->item->analysis.font));
                if (!font || std::find(seen.begin(), seen.end(), font) != seen.end()) continue;
                seen.push_back(font);
                // The font the bands' contexts find for it: same face, size, scale and options.
                cairo_set_scaled_font(cr.get(), font);
                held_fonts_.push_back(cairo_scaled_font_reference(cairo_get_scaled_font(cr.get())));
            }
    }
}

BandPainter::BandPainter(const Frame& frame, const std::vector<const Item*>& order,
                         const std::vector<std::optional<PlacedText>>& placed, double scale, double px0,
                         double py0, int width, int height)
    : frame_(frame),
      order_(order),
      placed_(placed),
      scale_(scale),
      px0_(px0),
      py0_(py0),
      width_(width),
      height_(height) {
    hold_fonts();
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

double BandPainter::cost(int first, int last) const {
    double items = 0, dots = 0;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const RowSpan& span = spans_[i];
        if (!(span.bottom >= first && span.top <= last)) continue;
        ++items;
        if (const auto* what = std::get_if<DotsItem>(&order_[i]->what)) {
            const auto [from, to] = dots_reaching(frame_, *what, dot_rows_[i], scale_, py0_, first, last);
            dots += double(to - from);
        }
    }
    return items + dots;
}

// The band memory goes with the picture, since the caller's thread lives on.
BandPainter::~BandPainter() {
    for (cairo_scaled_font_t* font : held_fonts_) cairo_scaled_font_destroy(font);
    scratch() = Scratch();
}

// Rows [first, last) as RGB, row k at buffer.data() + (k - first) * line + 1, drawn in the
// buffer itself: each RGB row lands at or before where its drawn row began, so the rows are
// turned over front to back, and the strip needs no second copy of its pixels.
void BandPainter::rows_in_place(int first, int last, std::vector<std::uint8_t>& buffer,
                                std::size_t line) const {
    if (width_ > kTileWidth || last - first > band_rows_) {
        buffer.resize(std::max(buffer.size(), std::size_t(last - first) * line));
        for (int y = first; y < last; y += band_rows_)
            rows(y, std::min(last, y + band_rows_), buffer.data() + std::size_t(y - first) * line + 1, line);
        return;
    }
    const int top = std::max(0, first - kOverscan), bottom = std::min(height_, last + kOverscan);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width_);
    buffer.resize(
        std::max({buffer.size(), std::size_t(stride) * (bottom - top), std::size_t(last - first) * line}));
    draw_surface(buffer.data(), width_, bottom - top, stride, 0, top, first, last);
    for (int y = first; y < last; ++y)
        to_rgb(reinterpret_cast<const std::uint32_t*>(buffer.data() + std::size_t(stride) * (y - top)),
               width_, buffer.data() + std::size_t(y - first) * line + 1);
}

// Rows [first, last) as RGB, row k at out + (k - first) * out_stride.
void BandPainter::rows(int first, int last, std::uint8_t* out, std::size_t out_stride) const {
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

// Cairo's 0x00RRGGBB words to R, G, B bytes; four pixels to three words at a time.
#if defined(__x86_64__)
namespace {
// Sixteen pixels at a time with byte shuffles. All sixteen are read before any is written, and
// 48 bytes are written where 64 were read, so that rows turned over in place stay whole.
__attribute__((target("ssse3"))) int to_rgb_by_sixteen(const std::uint32_t* from, int width,
                                                       std::uint8_t*& to) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    for (; x + 16 <= width; x += 16, to += 48) {
        const auto* in = reinterpret_cast<const __m128i*>(from + x);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), order);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), order);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), order);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), order);
        auto* out = reinterpret_cast<__m128i*>(to);
        _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    return x;
}
}  // namespace
#endif

void BandPainter::to_rgb(const std::uint32_t* from, int width, std::uint8_t* to) {
    auto rgb = [](std::uint32_t v) {  // R, G, B in the three low bytes, in memory order
        return (v >> 16 & 0xFFu) | (v & 0xFF00u) | (v & 0xFFu) << 16;
    };
    int x = 0;
#if defined(__x86_64__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) x = to_rgb_by_sixteen(from, width, to);
#endif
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
void BandPainter::draw_surface(unsigned char* memory, int width, int height, int stride, int left, int top,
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

BandPainter::Scratch& BandPainter::scratch() {
    thread_local Scratch memory;
    return memory;
}

// Only what may touch rows [top, bottom) is drawn: the rest of the surface is not kept.
void BandPainter::draw(cairo_t* c, int top, int bottom) const {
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

}  // namespace render::canvas::detail
