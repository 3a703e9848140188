// SPDX-License-Identifier: Apache-2.0
// Placement of the plot's texts: a text keeps clear of every line, mark, fill and text drawn,
// at the free place nearest to where it is anchored. What is drawn is indexed in horizontal
// stripes, so that a text looks only at what lies at its own height: placement grows with the
// number of texts, not with its square.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <unordered_map>

#include "plot_well/plot_well.hpp"

namespace plot_well {

namespace canvas = render::canvas;

namespace {

// One point of the picture at its nominal size, in drawing centimetres.
constexpr double kPointCm = 2.54 / 72;
// Space kept between a text's ink and anything else.
constexpr double kGapCm = 0.6 * kPointCm;
// Height of one stripe of the index.
constexpr double kStripeCm = 0.25;
// A text further than this from its feature gets a leader.
constexpr double kLeaderDistanceCm = 0.3;
constexpr double kLeaderWidthPt = 0.5;
// Rows a text may try before it counts as having no place.
constexpr int kMostRows = 800;
constexpr double kFluidReachCm = 1.0;

double channel_luminance(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const canvas::Color& c) {
    return 0.2126 * channel_luminance(c.r) + 0.7152 * channel_luminance(c.g) +
           0.0722 * channel_luminance(c.b);
}

// How far v lies outside [low, high]; 0 within.
double outside(double v, double low, double high) { return std::max({low - v, 0.0, v - high}); }

double distance_to_box(canvas::Point p, const canvas::Box& box) {
    return std::hypot(outside(p.x, box.x0, box.x1), outside(p.y, box.y0, box.y1));
}

canvas::Point nearest_on_box(canvas::Point p, const canvas::Box& box) {
    return {std::clamp(p.x, box.x0, box.x1), std::clamp(p.y, box.y0, box.y1)};
}

bool segment_meets_box(canvas::Point a, canvas::Point b, const canvas::Box& box) {
    // Liang-Barsky clipping of the segment to the box.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

bool finite(canvas::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

using Spans = std::vector<std::pair<double, double>>;

// For merge_run: spans taken as they are, with no end.
constexpr auto kAsTheyAre = [](const std::pair<double, double>& span) { return span; };
constexpr double kNoEnd = std::numeric_limits<double>::infinity();

// Merges the sorted spans [first, last), each as `moved` gives it and taken up to the first that
// starts past `stop`, into the sorted, merged `into`. `moved` keeps the order.
template <class Iterator, class Moved>
void merge_run(Spans& into, Spans& scratch, Iterator first, Iterator last, Moved&& moved, double stop) {
    scratch.clear();
    auto add = [&](double lo, double hi) {
        if (!scratch.empty() && lo <= scratch.back().second)
            scratch.back().second = std::max(scratch.back().second, hi);
        else
            scratch.emplace_back(lo, hi);
    };
    auto held = into.cbegin();
    for (; first != last; ++first) {
        const auto [lo, hi] = moved(*first);
        if (lo > stop) break;
        for (; held != into.cend() && held->first <= lo; ++held) add(held->first, held->second);
        add(lo, hi);
    }
    for (; held != into.cend(); ++held) add(held->first, held->second);
    into.swap(scratch);
}

// The points of a feature by their height, so that the one nearest a text is found among
// thousands by looking at those near its rows only.
class NearestPoint {
 public:
    explicit NearestPoint(const std::vector<canvas::Point>* points) : points_(points) {
        if (!points_) return;
        for (std::uint32_t i = 0; i < points_->size(); ++i)
            if (finite((*points_)[i])) by_y_.push_back(i);
        std::sort(by_y_.begin(), by_y_.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return (*points_)[a].y < (*points_)[b].y; });
    }
    bool empty() const { return !points_ || points_->empty(); }

    // The first point, in the points' own order, at the least distance from the box; `none`
    // when no point is at a finite distance.
    canvas::Point operator()(const canvas::Box& box, canvas::Point none) const {
        double closest = std::numeric_limits<double>::infinity();
        std::uint32_t chosen = kNone;
        auto look = [&](std::uint32_t i, double dy) {
            const double dx = outside((*points_)[i].x, box.x0, box.x1);
            // Neither offset alone can exceed the distance.
            if (std::max(dx, dy) > closest) return;
            const double d = std::hypot(dx, dy);
            if (d < closest || (d == closest && i < chosen)) {
                closest = d;
                chosen = i;
            }
        };
        const auto from = std::partition_point(by_y_.begin(), by_y_.end(),
                                               [&](std::uint32_t i) { return (*points_)[i].y < box.y0; });
        // At and below the box's top: its rows first, then ever further down.
        for (auto it = from; it != by_y_.end(); ++it) {
            const double dy = outside((*points_)[*it].y, box.y0, box.y1);
            if (dy > closest) break;
            look(*it, dy);
        }
        // Above it, ever further up.
        for (auto it = from; it != by_y_.begin();) {
            --it;
            const double dy = outside((*points_)[*it].y, box.y0, box.y1);
            if (dy > closest) break;
            look(*it, dy);
        }
        return chosen == kNone ? none : (*points_)[chosen];
    }

 private:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    const std::vector<canvas::Point>* points_;
    std::vector<std::uint32_t> by_y_;
};

}  // namespace

double contrast_on_white(const canvas::Color& color) { return 1.05 / (luminance(color) + 0.05); }

canvas::Color readable_on_white(canvas::Color color) {
    // 4.5:1 on white is a relative luminance of at most 1.05 / 4.5 - 0.05.
    constexpr double kMostLuminance = 1.05 / 4.5 - 0.05 - 1e-4;
    if (luminance(color) <= kMostLuminance) return color;
    // Scaling the three channels alike keeps the hue; the whole steps of the written picture
    // are taken downward, so that rounding never brightens it again.
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double k = (low + high) / 2;
        const canvas::Color scaled{color.r * k, color.g * k, color.b * k, color.a};
        (luminance(scaled) <= kMostLuminance ? low : high) = k;
    }
    auto step = [&](double c) { return std::floor(c * low * 255) / 255; };
    return {step(color.r), step(color.g), step(color.b), color.a};
}

// What is drawn, as the texts see it: for each thin stripe of rows, the spans of x that lines,
// marks, fills and texts take there, merged. A text looks at the few stripes it covers only.
struct PlacementIndex {
    struct Stripe {
        std::vector<std::pair<double, double>> spans;
        bool merged = true;
    };
    using Stripes = std::unordered_map<long long, Stripe>;
    std::uint64_t figure = 0;
    std::size_t items_seen = 0;
    Stripes taken;
    // The holes' insides, which the notes keep out of.
    Stripes holes;
    static bool kept_out_of_holes(LabelKind kind) {
        return kind == LabelKind::HoleNote || kind == LabelKind::CasingNote ||
               kind == LabelKind::CompletionNote || kind == LabelKind::Annotation;
    }
    // The texts' boxes, which leaders must not cross, by coarse stripe.
    std::vector<canvas::Box> texts;
    std::unordered_map<long long, std::vector<std::uint32_t>> text_stripes;

    static constexpr double kStripe = 0.05;
    static constexpr double kTextStripe = 0.5;
    // Stripes a single obstacle may take: past this a line is longer than any picture's side.
    static constexpr long long kMostStripes = 200'000;

    static long long stripe_of(double y, double height = kStripe) {
        // Far beyond any picture all rows are one: the cast stays defined.
        return static_cast<long long>(std::clamp(std::floor(y / height), -1e15, 1e15));
    }

    // Whether what is taken now is a few marks added to merged stripes, which then take each
    // span in its place, or much at once, which is sorted when next looked at.
    bool few = false;
    Spans scratch;

    void put(Stripes& into, long long stripe, double x0, double x1) {
        if (!(x0 <= x1)) return;
        Stripe& s = into[stripe];
        if (!few || !s.merged) {
            // A span meeting the one before is joined with it at once: the union comes out the
            // same, and a line's segments or a row of dots leave far fewer spans to sort.
            if (!s.spans.empty() && x0 <= s.spans.back().second && x1 >= s.spans.back().first)
                s.spans.back() = {std::min(x0, s.spans.back().first), std::max(x1, s.spans.back().second)};
            else
                s.spans.emplace_back(x0, x1);
            s.merged = s.spans.size() == 1;
            return;
        }
        // Joined with every span it meets or touches, as sorting and merging would.
        const std::pair<double, double> span{x0, x1};
        merge_run(s.spans, scratch, &span, &span + 1, kAsTheyAre, kNoEnd);
    }

    // A segment widened by `radius`: in each stripe, the x it reaches there.
    void segment(Stripes& into, canvas::Point a, canvas::Point b, double radius) {
        if (!finite(a) || !finite(b)) return;
        const double low = std::min(a.y, b.y) - radius, high = std::max(a.y, b.y) + radius;
        const long long first = stripe_of(low), last = stripe_of(high);
        if (last - first > kMostStripes) return;
        const double dy = b.y - a.y;
        for (long long s = first; s <= last; ++s) {
            const double y0 = s * kStripe - radius, y1 = (s + 1) * kStripe + radius;
            double t0 = 0, t1 = 1;
            if (dy != 0) {
                double ta = (y0 - a.y) / dy, tb = (y1 - a.y) / dy;
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(0.0, ta);
                t1 = std::min(1.0, tb);
                if (t0 > t1) continue;
            }
            const double xa = a.x + (b.x - a.x) * t0, xb = a.x + (b.x - a.x) * t1;
            put(into, s, std::min(xa, xb) - radius, std::max(xa, xb) + radius);
        }
    }
    void disc(canvas::Point c, double radius) {
        if (!finite(c) || stripe_of(c.y + radius) - stripe_of(c.y - radius) > kMostStripes) return;
        for (long long s = stripe_of(c.y - radius); s <= stripe_of(c.y + radius); ++s)
            put(taken, s, c.x - radius, c.x + radius);
    }
    void text_box(const canvas::Box& box) {
        if (!std::isfinite(box.x0) || !std::isfinite(box.x1) || !std::isfinite(box.y0) ||
            !std::isfinite(box.y1) || stripe_of(box.y1) - stripe_of(box.y0) > kMostStripes)
            return;
        for (long long s = stripe_of(box.y0); s <= stripe_of(box.y1); ++s) put(taken, s, box.x0, box.x1);
        const auto id = static_cast<std::uint32_t>(texts.size());
        texts.push_back(box);
        for (long long s = stripe_of(box.y0, kTextStripe); s <= stripe_of(box.y1, kTextStripe); ++s)
            text_stripes[s].push_back(id);
    }
    // A filled outline: its edges, and between them the inside at each stripe's middle.
    void area(Stripes& into, std::vector<canvas::Point> polygon) {
        polygon.erase(
            std::remove_if(polygon.begin(), polygon.end(), [](canvas::Point p) { return !finite(p); }),
            polygon.end());
        const std::size_t n = polygon.size();
        if (n < 3) return;
        std::unordered_map<long long, std::vector<double>> crossings;
        for (std::size_t i = 0; i < n; ++i) {
            const canvas::Point a = polygon[i], b = polygon[(i + 1) % n];
            segment(into, a, b, 0);
            if (a.y == b.y) continue;
            const long long first = stripe_of(std::min(a.y, b.y)), last = stripe_of(std::max(a.y, b.y));
            if (last - first > kMostStripes) continue;
            for (long long s = first; s <= last; ++s) {
                const double y = (s + 0.5) * kStripe;
                if ((a.y > y) == (b.y > y)) continue;
                crossings[s].push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
            }
        }
        for (auto& [stripe, xs] : crossings) {
            std::sort(xs.begin(), xs.end());
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) put(into, stripe, xs[i], xs[i + 1]);
        }
    }

    // A stroked line: its segments at half its width, and the corners its mitred joins reach.
    void stroke(const std::vector<canvas::Point>& points, bool closed, double width_pt) {
        const double half = width_pt / 2 * kPointCm;
        const std::size_t n = points.size();
        if (n == 1) disc(points[0], half);
        for (std::size_t i = 0; i + 1 < n; ++i) segment(taken, points[i], points[i + 1], half);
        if (closed && n > 2) segment(taken, points[n - 1], points[0], half);
        for (std::size_t i = 0; i < n; ++i) {
            const bool inner = i > 0 && i + 1 < n;
            if (!inner && !(closed && n > 2)) continue;
            const canvas::Point p = points[i], before = points[(i + n - 1) % n], after = points[(i + 1) % n];
            const double ax = before.x - p.x, ay = before.y - p.y, bx = after.x - p.x, by = after.y - p.y;
            const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
            if (!(la > 0) || !(lb > 0)) continue;
            const double cosine = std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0);
            const double ratio = 1 / std::max(std::sin(std::acos(cosine) / 2), 1e-9);
            // Cairo bevels a join whose mitre would exceed ten line widths.
            if (ratio > 1.01) disc(p, half * (ratio <= 10 ? ratio : 1.0));
        }
    }

    void take(const Figure& drawn) {
        if (figure != drawn.serial()) {
            *this = PlacementIndex{};
            figure = drawn.serial();
        }
        const std::size_t count = drawn.item_count();
        if (count == items_seen) return;
        few = count - items_seen <= 16;
        for (const canvas::GraphicRecord& g : drawn.graphics(items_seen)) {
            switch (g.kind) {
                case canvas::GraphicRecord::Stroke:
                    if (g.width_pt > 0 && g.alpha > 0) stroke(g.points, g.closed, g.width_pt);
                    break;
                case canvas::GraphicRecord::Fill: {
                    // White faces and light washes are backgrounds: texts stand on them.
                    const bool white = std::min({g.color.r, g.color.g, g.color.b}) > 0.98;
                    if (!white && g.alpha * g.color.a >= 0.5) area(taken, g.points);
                    break;
                }
                case canvas::GraphicRecord::Marks:
                    for (const canvas::Point& p : g.points) disc(p, g.width_pt / 2 * kPointCm);
                    break;
            }
        }
        for (const canvas::TextRecord& t : drawn.texts(items_seen))
            if (!t.content.empty()) text_box(drawn.ink_extent_at(t.at, t.content, t.style));
        items_seen = count;
    }

    static const std::vector<std::pair<double, double>>* spans_of(Stripes& stripes, long long s) {
        const auto found = stripes.find(s);
        if (found == stripes.end()) return nullptr;
        Stripe& stripe = found->second;
        if (!stripe.merged) {
            auto& spans = stripe.spans;
            std::sort(spans.begin(), spans.end());
            std::size_t kept = 0;
            for (const auto& span : spans) {
                if (kept > 0 && span.first <= spans[kept - 1].second)
                    spans[kept - 1].second = std::max(spans[kept - 1].second, span.second);
                else
                    spans[kept++] = span;
            }
            spans.resize(kept);
            stripe.merged = true;
        }
        return &stripe.spans;
    }

    // What a text of this kind must keep clear of in one stripe: sorted, disjoint runs of x.
    template <class Visit>
    void runs_of(long long s, LabelKind kind, Visit&& visit) {
        if (const auto* spans = spans_of(taken, s)) visit(*spans);
        if (kept_out_of_holes(kind))
            if (const auto* spans = spans_of(holes, s)) visit(*spans);
    }

    bool leader_meets_text(canvas::Point a, canvas::Point b) const {
        const long long first = stripe_of(std::min(a.y, b.y), kTextStripe);
        const long long last = stripe_of(std::max(a.y, b.y), kTextStripe);
        if (last - first > kMostStripes) return true;  // a leader longer than any picture
        for (long long s = first; s <= last; ++s) {
            const auto found = text_stripes.find(s);
            if (found == text_stripes.end()) continue;
            for (std::uint32_t id : found->second) {
                const canvas::Box& box = texts[id];
                const double g = kGapCm / 2;
                const canvas::Box grown{box.x0 - g, box.y0 - g, box.x1 + g, box.y1 + g};
                if (segment_meets_box(a, b, grown)) return true;
            }
        }
        return false;
    }
};

void StratigraphyPlotter::_labels_for(const Figure& area) {
    if (labels_figure == area.serial()) return;
    placed_labels.clear();
    labels_left_out = 0;
    labels_figure = area.serial();
}

canvas::ItemId StratigraphyPlotter::draw_label(Figure& area, canvas::Point at, const std::string& text,
                                               const canvas::TextStyle& style, LabelKind kind) {
    _labels_for(area);
    canvas::TextStyle readable = style;
    readable.color = readable_on_white(style.color);
    const canvas::ItemId id = area.text(at, text, readable);
    if (std::isfinite(at.x) && std::isfinite(at.y) && !text.empty())
        placed_labels.push_back(
            {kind, text, area.ink_extent(id), readable.color, 0, std::nullopt, std::nullopt});
    return id;
}

void StratigraphyPlotter::place_free_label(Figure& area, canvas::Point at, const std::string& text,
                                           const canvas::TextStyle& style, const canvas::Box& bounds,
                                           LabelKind kind, int casing_layer,
                                           std::optional<canvas::Point> feature) {
    place_free_label(area, LabelRequest{at, text, style, bounds, kind, casing_layer, feature, {}, nullptr});
}

void StratigraphyPlotter::place_free_label(Figure& area, LabelRequest request) {
    _labels_for(area);
    if (!finite(request.at) || request.text.empty()) return;
    request.style.color = readable_on_white(request.style.color);
    if (defer_labels_)
        pending_labels_.push_back(std::move(request));
    else
        _place_now(area, request);
}

void StratigraphyPlotter::place_pending_labels(Figure& area) {
    std::vector<LabelRequest> pending;
    pending.swap(pending_labels_);
    for (const LabelRequest& request : pending) _place_now(area, request);
}

namespace {

std::string utf8_prefix(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

std::size_t utf8_length(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string fitted_text(const Figure& area, const std::string& text, const canvas::TextStyle& style,
                        double width) {
    auto wide = [&](const std::string& t) {
        const canvas::Box box = area.ink_extent_at({0, 0}, t, style);
        return box.x1 - box.x0;
    };
    if (wide(text) <= width) return text;
    // Beginnings only grow, so halving finds the longest in few layouts.
    std::size_t fits = 0, too_wide = utf8_length(text);
    while (too_wide - fits > 1) {
        const std::size_t keep = fits + (too_wide - fits) / 2;
        if (wide(utf8_prefix(text, keep) + "…") <= width)
            fits = keep;
        else
            too_wide = keep;
    }
    return utf8_prefix(text, fits) + "…";
}

void StratigraphyPlotter::_place_now(Figure& area, const LabelRequest& asked) {
    LabelRequest request = asked;
    const canvas::Box& space = request.bounds;
    request.text = canvas::drawn_part(request.text, true);
    if (std::isfinite(space.x1 - space.x0))
        request.text = fitted_text(area, request.text, request.style, space.x1 - space.x0 - 2 * kGapCm);
    if (!placement_) placement_ = std::make_shared<PlacementIndex>();
    PlacementIndex& index = *placement_;
    const bool fresh = index.figure != area.serial();
    index.take(area);
    if (fresh) {
        // Notes stand beside the well, not inside its holes.
        for (const auto& [layer, outline] : hole_outlines) index.area(index.holes, outline);
    }
    const canvas::Box ink = area.ink_extent_at(request.at, request.text, request.style);
    const double width = ink.x1 - ink.x0, height = ink.y1 - ink.y0;
    const canvas::Box& bounds = request.bounds;
    const canvas::Point anchor_feature = request.feature.value_or(request.at);
    // Where a section's walls are known, the leader starts at the wall point nearest the text.
    const NearestPoint nearest_wall(request.feature_points);
    auto feature_for = [&](const canvas::Box& box) {
        return nearest_wall.empty() ? anchor_feature : nearest_wall(box, anchor_feature);
    };
    const double lowest_x = bounds.x0 + kGapCm;
    const double highest_x = std::max(lowest_x, bounds.x1 - kGapCm - width);
    const double top = std::isfinite(bounds.y0) ? bounds.y0 + kGapCm : -1e9;
    const double bottom = std::isfinite(bounds.y1) ? bounds.y1 - kGapCm : 1e9;

    const double row_step = PlacementIndex::kStripe;
    // A mud label far from its interval would name another one: it looks near it only.
    const double most = request.kind == LabelKind::FluidLabel ? kFluidReachCm : kMostRows * row_step;
    const double reach = std::min(std::max(bottom - top, 1.0), most);
    std::optional<std::pair<double, double>> best;  // left edge, top
    double best_distance = std::numeric_limits<double>::infinity();
    Spans merged, scratch;
    // Each stripe serves several rows: its edges are worked out once for this text.
    const long long first_stripe = PlacementIndex::stripe_of(std::max(top, ink.y0 - reach) - kGapCm);
    const long long last_stripe =
        PlacementIndex::stripe_of(std::min(bottom, ink.y0 + reach + height) + kGapCm);
    const bool cached =
        last_stripe >= first_stripe && last_stripe - first_stripe < PlacementIndex::kMostStripes;
    std::vector<Spans> stripe_cache(cached ? std::size_t(last_stripe - first_stripe + 1) : 0);
    std::vector<char> stripe_known(stripe_cache.size(), 0);
    Spans uncached;
    auto edges_of = [&](long long s) -> const Spans& {
        const bool in_cache = cached && s >= first_stripe && s <= last_stripe;
        Spans& edges = in_cache ? stripe_cache[std::size_t(s - first_stripe)] : uncached;
        if (in_cache && stripe_known[std::size_t(s - first_stripe)]) return edges;
        edges.clear();
        index.runs_of(s, request.kind, [&](const Spans& run) {
            const auto from = std::partition_point(
                run.begin(), run.end(),
                [&](const std::pair<double, double>& span) { return !(span.second + kGapCm >= lowest_x); });
            merge_run(
                edges, scratch, from, run.end(),
                [&](const std::pair<double, double>& span) {
                    return std::pair<double, double>(span.first - kGapCm - width, span.second + kGapCm);
                },
                highest_x);
        });
        if (in_cache) stripe_known[std::size_t(s - first_stripe)] = 1;
        return edges;
    };

    // A move up or down counts more than one sideways: a note keeps to its depth where it can.
    constexpr double kVerticalWeight = 1.5;
    auto consider = [&](double x0, double y0) {
        const double across = std::fabs(x0 - ink.x0), along = std::fabs(kVerticalWeight * (y0 - ink.y0));
        if (std::max(across, along) >= best_distance) return;
        const double distance = std::hypot(across, along);
        if (distance >= best_distance) return;
        const canvas::Box box{x0, y0, x0 + width, y0 + height};
        const canvas::Point feature = feature_for(box);
        if (const double far = distance_to_box(feature, box); far > kLeaderDistanceCm) {
            // From just off the feature, which a text may stand right beside.
            const canvas::Point end = nearest_on_box(feature, box);
            const double off = 2 * kGapCm / far;
            const canvas::Point start{feature.x + (end.x - feature.x) * off,
                                      feature.y + (end.y - feature.y) * off};
            if (index.leader_meets_text(start, end)) return;
        }
        best = {x0, y0};
        best_distance = distance;
    };

    for (int step = 0;; ++step) {
        const double dy = (step % 2 == 1 ? 1 : -1) * ((step + 1) / 2) * row_step;
        if (kVerticalWeight * std::fabs(dy) > best_distance || std::fabs(dy) > reach) break;
        const double y0 = ink.y0 + dy;
        if (y0 < top - 1e-9 || y0 + height > bottom + 1e-9) continue;
        // The left edges at which the text would meet what is drawn, over the stripes it covers.
        merged.clear();
        for (long long s = PlacementIndex::stripe_of(y0 - kGapCm);
             s <= PlacementIndex::stripe_of(y0 + height + kGapCm); ++s) {
            const Spans& stripe_edges = edges_of(s);
            merge_run(merged, scratch, stripe_edges.begin(), stripe_edges.end(), kAsTheyAre, kNoEnd);
        }
        const double wanted = std::clamp(ink.x0, lowest_x, highest_x);
        // Each free stretch of left edges offers its point nearest the wanted one; the nearest
        // whose leader crosses no text wins.
        double from = lowest_x;
        for (const auto& [blocked_from, blocked_to] : merged) {
            if (blocked_from > from)
                consider(std::clamp(wanted, from, std::min(blocked_from, highest_x)), y0);
            from = std::max(from, blocked_to);
            if (from > highest_x) break;
        }
        if (from <= highest_x) consider(std::clamp(wanted, from, highest_x), y0);
    }

    if (!best) {
        if (!request.narrower.empty()) {
            LabelRequest narrower = asked;
            narrower.text = request.narrower;
            narrower.narrower.clear();
            _place_now(area, narrower);
            return;
        }
        if (request.fallback_feature_points) {
            LabelRequest along = asked;
            along.feature_points = along.fallback_feature_points;
            along.fallback_feature_points = nullptr;
            _place_now(area, along);
            return;
        }
        ++labels_left_out;
        return;
    }
    const canvas::Point at{request.at.x + best->first - ink.x0, request.at.y + best->second - ink.y0};
    const canvas::ItemId id = area.text(at, request.text, request.style);
    const canvas::Box placed = area.ink_extent(id);
    const canvas::Point feature = feature_for(placed);
    std::optional<canvas::Point> leader_from;
    if (distance_to_box(feature, placed) > kLeaderDistanceCm) {
        // The leader stops short of the ink by the gap every text keeps.
        const canvas::Point touch = nearest_on_box(feature, placed);
        const double length = std::hypot(touch.x - feature.x, touch.y - feature.y);
        const double keep = std::max(0.0, (length - kGapCm) / length);
        const canvas::Point end{feature.x + (touch.x - feature.x) * keep,
                                feature.y + (touch.y - feature.y) * keep};
        canvas::LineStyle leader{request.style.color, kLeaderWidthPt, 1.0, canvas::solid(), false};
        area.line(feature, end, leader);
        leader_from = feature;
    }
    placed_labels.push_back({request.kind, request.text, placed, request.style.color, request.casing_layer,
                             leader_from, feature});
    index.take(area);
}

canvas::Box StratigraphyPlotter::well_structure_bounds() const {
    const double left = layer_width_cm + drilling_fluid_width_cm;
    return {left, 0, left + trajectory_width_cm,
            content_height_cm.value_or(std::numeric_limits<double>::infinity())};
}

}  // namespace plot_well
