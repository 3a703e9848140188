// SPDX-License-Identifier: Apache-2.0
// The figure: recorded items, rendered once at save time.
#include "render/canvas.hpp"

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

#include "platform/errors.hpp"
#include "render/canvas_raster.hpp"
#include "render/canvas_text.hpp"
#include "render/canvas_vector.hpp"
#include "render/png.hpp"

namespace render::canvas {

using platform::Failure;

using namespace detail;

struct Figure::Impl {
    std::uint64_t serial = 0;
    double width_in = 0, height_in = 0;
    double left = 0, bottom = 0, width = 1, height = 1;
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    bool y_down = false, equal = false;
    std::vector<Item> items;

    Frame frame() const {
        const double fig_w = width_in * kPointsPerInch, fig_h = height_in * kPointsPerInch;
        Frame f;
        f.ax = left * fig_w;
        f.aw = width * fig_w;
        f.ah = height * fig_h;
        f.ay = fig_h - (bottom + height) * fig_h;
        f.x0 = x0;
        f.x1 = x1;
        f.y0 = y0;
        f.y1 = y1;
        f.y_down = y_down;
        if (equal) {
            const double scale = std::min(f.aw / std::abs(x1 - x0), f.ah / std::abs(y1 - y0));
            const double aw = scale * std::abs(x1 - x0), ah = scale * std::abs(y1 - y0);
            f.ax += (f.aw - aw) / 2;
            f.ay += (f.ah - ah) / 2;
            f.aw = aw;
            f.ah = ah;
        }
        return f;
    }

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
    static std::atomic<std::uint64_t> next_serial{1};
    impl_->serial = next_serial++;
}

std::uint64_t Figure::serial() const { return impl_->serial; }
Figure::~Figure() = default;
Figure::Figure(Figure&&) noexcept = default;
Figure& Figure::operator=(Figure&&) noexcept = default;

void Figure::set_area(double left, double bottom, double width, double height) {
    if (!std::isfinite(left) || !std::isfinite(bottom) || !(width > 0) || !(height > 0) ||
        !std::isfinite(width) || !std::isfinite(height))
        throw Failure("绘图区域无效");
    impl_->left = left;
    impl_->bottom = bottom;
    impl_->width = width;
    impl_->height = height;
}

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
constexpr std::size_t kMaxTextCharacters = 2000;

// The end of the part of `text` that is drawn: the whole text, or where a limit is reached.
std::size_t drawn_length(const std::string& text, std::size_t& lines, std::size_t& characters) {
    lines = 1;
    characters = 0;
    std::size_t end = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
        if (end == text.size() && (characters == kMaxTextCharacters || lines > kMaxTextLines)) end = i;
        ++characters;
        if (text[i] == '\n') ++lines;
    }
    if (lines > kMaxTextLines && end == text.size()) end = text.rfind('\n');
    return end;
}

std::string bounded(std::string text, bool tell) {
    std::size_t lines = 0, characters = 0;
    const std::size_t end = drawn_length(text, lines, characters);
    if (end >= text.size()) return text;
    text.resize(end);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (tell)
        std::cout << "⚠️ 文本过长（" << lines << " 行，" << characters << " 个字符），只绘制前 "
                  << kMaxTextLines << " 行、最多 " << kMaxTextCharacters << " 个字符\n";
    return text + "…";
}
}  // namespace

std::string drawn_part(std::string text, bool warn) { return bounded(std::move(text), warn); }

ItemId Figure::text(Point at, std::string text, const TextStyle& style) {
    impl_->items.push_back({Layer::Texts, text_item(at, bounded(std::move(text), true), style)});
    return impl_->items.size() - 1;
}

namespace {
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

Box Figure::ink_extent_at(Point at, const std::string& content, const TextStyle& style) const {
    const Frame frame = impl_->frame();
    return data_box(frame, place(frame, text_item(at, bounded(content, false), style)).ink);
}

std::vector<TextRecord> Figure::texts(std::size_t first_item) const {
    std::vector<TextRecord> records;
    for (ItemId id = first_item; id < impl_->items.size(); ++id) {
        const auto* item = std::get_if<TextItem>(&impl_->items[id].what);
        if (item) records.push_back({item->content, item->at, item->style, text_extent(id)});
    }
    return records;
}

std::size_t Figure::item_count() const { return impl_->items.size(); }

std::vector<GraphicRecord> Figure::graphics(std::size_t first_item) const {
    std::vector<GraphicRecord> records;
    for (std::size_t id = first_item; id < impl_->items.size(); ++id) {
        const auto& what = impl_->items[id].what;
        if (const auto* shape = std::get_if<ShapeItem>(&what)) {
            const ShapeStyle& style = shape->style;
            if (style.face)
                records.push_back(
                    {GraphicRecord::Fill, shape->points, true, 0, *style.face, style.alpha, true});
            if (style.edge && style.edge_width_pt > 0)
                records.push_back({GraphicRecord::Stroke, shape->points, true, style.edge_width_pt,
                                   *style.edge, style.alpha, true});
        } else if (const auto* line = std::get_if<LineItem>(&what)) {
            records.push_back({GraphicRecord::Stroke, line->points, false, line->style.width_pt,
                               line->style.color, line->style.alpha, line->style.clipped});
        } else if (const auto* marker = std::get_if<MarkerItem>(&what)) {
            records.push_back({GraphicRecord::Marks,
                               {marker->at},
                               false,
                               marker->size_pt + marker->style.edge_width_pt,
                               marker->style.color,
                               marker->style.alpha,
                               true});
        } else if (const auto* dots = std::get_if<DotsItem>(&what)) {
            records.push_back({GraphicRecord::Marks, dots->points, false, dots->diameter_pt, dots->color,
                               dots->alpha, true});
        }
    }
    return records;
}

std::pair<double, double> Figure::measure_points(const std::string& content, const TextStyle& style) const {
    const auto laid_out = text::layout(bounded(content, false), style);
    const text::Metrics m = text::metrics(laid_out.get());
    return {m.width, m.height};
}

// What one save needs: the items in draw order, the texts laid out and the picture's pixel box.
struct Figure::Picture {
    Frame frame;
    double scale = 1;  // pixels per point
    std::vector<const Item*> order;
    std::vector<std::optional<PlacedText>> placed;
    double px0 = 0, py0 = 0;
    int width = 0, height = 0;
};

namespace {
std::string pixel_count(double v) {
    return std::fabs(v) < 1e15 ? std::to_string(std::int64_t(v)) : number(v);
}
}  // namespace

namespace {
double& raster_scale_factor() {
    static double factor = 1.0;
    return factor;
}
}  // namespace

bool refuses_picture(double width_px, double height_px) {
    return width_px > kMaxSide || height_px > kMaxSide || width_px * height_px > kMaxArea;
}

void set_raster_scale(double factor) {
    if (factor > 0 && std::isfinite(factor)) raster_scale_factor() = factor;
}

Figure::Picture Figure::prepare(const SaveOptions& options) const {
    if (!(options.dpi > 0) || !std::isfinite(options.dpi)) throw Failure("图片分辨率无效");
    const Impl& impl = *impl_;
    Picture picture;
    picture.frame = impl.frame();
    const Frame& frame = picture.frame;
    const double dpi = options.dpi * raster_scale_factor();
    const double scale = picture.scale = dpi / kPointsPerInch;

    // Draw order: by layer, call order within a layer.
    std::vector<const Item*>& order = picture.order;
    order.reserve(impl.items.size());
    for (const Item& item : impl.items) order.push_back(&item);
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
            if (w > 0 && h > 0) add({x / scale, y / scale, (x + w) / scale, (y + h) / scale});
        }
        if (content) box = *content;
    }

    // Pixels, rounded outward; the tiny slack keeps an exact 3000.0000000001 from becoming 3001.
    const double pad = options.pad_inches * dpi;
    const double px0 = std::floor(box.x0 * scale - pad + 1e-6);
    const double py0 = std::floor(box.y0 * scale - pad + 1e-6);
    const double px1 = std::ceil(box.x1 * scale + pad - 1e-6);
    const double py1 = std::ceil(box.y1 * scale + pad - 1e-6);
    const double width = px1 - px0, height = py1 - py0;
    if (!std::isfinite(width) || !std::isfinite(height)) throw Failure("图片尺寸无效: 内容位置不是有限数值");
    if (width < 1 || height < 1)
        throw Failure("图片尺寸无效: " + pixel_count(width) + "×" + pixel_count(height) + " 像素");
    // A picture drawn smaller stands in for its full size, limits included: what the program
    // refuses, the smaller drawing refuses too.
    const double factor = raster_scale_factor();
    if (refuses_picture(width / factor, height / factor))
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
    struct Drawn {
        explicit Drawn(Picture p)
            : picture(std::move(p)),
              painter(picture.frame, picture.order, picture.placed, picture.scale, picture.px0, picture.py0,
                      picture.width, picture.height) {}
        const Picture picture;
        const BandPainter painter;
    };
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
    rows.cost = [drawn](int first, int last) { return drawn->painter.cost(first, last); };
    auto to_pixels = [drawn](Point data) {
        const Picture& picture = drawn->picture;
        const Point at = picture.frame.to_points(data);
        return Point{at.x * picture.scale - picture.px0, at.y * picture.scale - picture.py0};
    };
    return {std::move(rows), std::move(to_pixels)};
}

bool Figure::too_large_for_png(const SaveOptions& options) const {
    try {
        prepare(options);
        return false;
    } catch (const platform::PictureTooLarge&) {
        return true;
    } catch (const Failure&) {
        return false;  // saving reports it
    }
}

void Figure::save_png(const std::string& path, const SaveOptions& options) const {
    // Rows are drawn as the encoder asks for them, so the whole picture is never in memory.
    png::write(path, render(options), options.dpi, options.compression);
}

// The vector pictures: the same items, on a page of the PNG's content box.

namespace {

PixelBox page_box(int width, int height, std::optional<PixelBox> cut) {
    if (!cut) return {0, 0, width, height};
    if (cut->left < 0 || cut->top < 0 || cut->right > width || cut->bottom > height ||
        cut->left >= cut->right || cut->top >= cut->bottom)
        throw Failure("裁剪区域无效: 超出图片范围或为空");
    return *cut;
}

std::vector<vector::TextLine> text_lines(const TextItem& item, const PlacedText& placed, Point origin) {
    std::vector<vector::TextLine> lines;
    PangoLayoutIter* iter = pango_layout_get_iter(placed.layout.get());
    do {
        const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical{};
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const auto start = static_cast<std::size_t>(std::max(0, line->start_index));
        const auto length = static_cast<std::size_t>(std::max(0, line->length));
        std::string content =
            start < item.content.size() ? item.content.substr(start, length) : std::string();
        if (content.empty()) continue;
        lines.push_back({std::move(content), origin.x + double(logical.x) / PANGO_SCALE,
                         double(logical.width) / PANGO_SCALE,
                         origin.y + double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines;
}

}  // namespace

namespace vector {
std::optional<PageFit> fit_on_page(double width_pt, double height_pt, const SaveOptions& options) {
    if (!options.paper || !(width_pt > 0) || !(height_pt > 0)) return std::nullopt;
    constexpr double kPointsPerMm = 72 / 25.4;
    const SaveOptions::Paper& paper = *options.paper;
    PageFit fit;
    fit.width_pt = paper.width_mm * kPointsPerMm;
    fit.height_pt = paper.height_mm * kPointsPerMm;
    const double margin = paper.margin_mm * kPointsPerMm;
    fit.scale = std::min((fit.width_pt - 2 * margin) / width_pt, (fit.height_pt - 2 * margin) / height_pt);
    fit.left = (fit.width_pt - width_pt * fit.scale) / 2;
    fit.top = (fit.height_pt - height_pt * fit.scale) / 2;
    return fit;
}
}  // namespace vector

vector::Scene Figure::scene(const SaveOptions& options, std::optional<PixelBox> cut) const {
    const Picture picture = prepare(options);
    const PixelBox box = page_box(picture.width, picture.height, cut);
    const double scale = picture.scale;
    const double left = (picture.px0 + box.left) / scale, top = (picture.py0 + box.top) / scale;
    const Frame& frame = picture.frame;
    auto page = [&](Point p) {
        const Point q = frame.to_points(p);
        return Point{q.x - left, q.y - top};
    };

    vector::Scene scene;
    scene.width_px = box.right - box.left;
    scene.height_px = box.bottom - box.top;
    scene.dpi = options.dpi;
    scene.width_pt = scene.width_px / scale;
    scene.height_pt = scene.height_px / scale;
    const Rect area = frame.area();
    scene.area = {area.x0 - left, area.y0 - top, area.x1 - left, area.y1 - top};
    scene.page = vector::fit_on_page(scene.width_pt, scene.height_pt, options);

    // The same items the painter draws, left out where it draws nothing.
    for (std::size_t i = 0; i < picture.order.size(); ++i) {
        const Item& item = *picture.order[i];
        if (const auto* shape = std::get_if<ShapeItem>(&item.what)) {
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
            if (!usable) out.dashes.clear();
            scene.items.push_back({std::move(out), style.clipped});
        } else if (const auto* marker = std::get_if<MarkerItem>(&item.what)) {
            if (!finite(marker->at) || !(marker->size_pt > 0)) continue;
            scene.items.push_back(
                {vector::Mark{page(marker->at), marker->shape, marker->size_pt / 2, marker->style}});
        } else if (const auto* dots = std::get_if<DotsItem>(&item.what)) {
            if (!(dots->diameter_pt > 0)) continue;
            std::size_t begin = 0;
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
    Picture picture = prepare(options);
    // Pango draws the texts itself here: it hands the PDF the characters along with the glyphs,
    // which bare glyph runs lack, so that the text can be searched and copied.
    for (std::optional<PlacedText>& placed : picture.placed)
        if (placed) placed->runs.reset();
    const PixelBox box = page_box(picture.width, picture.height, cut);
    const BandPainter painter(picture.frame, picture.order, picture.placed, picture.scale, picture.px0,
                              picture.py0, picture.width, picture.height);
    const double scale = picture.scale;
    const double width_pt = (box.right - box.left) / scale, height_pt = (box.bottom - box.top) / scale;
    const std::optional<vector::PageFit> page = vector::fit_on_page(width_pt, height_pt, options);
    vector::write_pdf(path, title, page ? page->width_pt : width_pt, page ? page->height_pt : height_pt,
                      [&](cairo_t* cr) {
                          if (page) {
                              cairo_translate(cr, page->left, page->top);
                              cairo_scale(cr, page->scale, page->scale);
                          }
                          // The painter draws in the PNG's pixels; the page is in points.
                          cairo_scale(cr, 1 / scale, 1 / scale);
                          cairo_translate(cr, -box.left, -box.top);
                          painter.paint(cr);
                      });
}

}  // namespace render::canvas
