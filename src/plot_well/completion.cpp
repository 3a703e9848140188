// SPDX-License-Identifier: Apache-2.0
// Completion drawings along the drawn path: cement in the annuli behind the casing strings,
// perforation strokes, the tubing and its packers, and their notes. Depths are placed on the
// path through the actual depths of location.csv, as the outlines are.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "platform/numfmt.hpp"
#include "plot_well/plot_well.hpp"

namespace plot_well {

namespace canvas = render::canvas;

namespace {

constexpr double kHatchSpacing = 0.06;       // cm between hatch lines of one direction
constexpr double kPerforationStep = 0.1;     // cm along the path between strokes
constexpr double kPerforationInside = 0.04;  // a stroke starts this far inside the casing wall
constexpr double kPerforationReach = 0.3;    // and ends this far outside it
constexpr double kPackerLength = 0.16;       // cm along the path
constexpr double kNoteGap = 0.15;            // cm between the widest wall and a note
constexpr double kMostHatchLines = 20000;    // per direction and polygon
constexpr double kMostStrokes = 10000;       // per perforated interval

const char* const kCementColor = "#808080";
const char* const kPerforationColor = "#FF0000";
const char* const kTubingColor = "#00008B";
const char* const kPackerColor = "#000000";

// Columns of one hole or casing layer in location.csv; empty names when the file has none.
struct LayerWalls {
    std::string diameter, inner_x, inner_y, outer_x, outer_y;
    bool present() const { return !diameter.empty(); }
};

LayerWalls layer_walls(const Table& location, int layer, const std::string& word) {
    const std::string base = "第" + std::to_string(layer) + "层" + word;
    LayerWalls walls{base, base + "内侧横坐标", base + "内侧纵坐标", base + "外侧横坐标",
                     base + "外侧纵坐标"};
    for (const std::string* name :
         {&walls.diameter, &walls.inner_x, &walls.inner_y, &walls.outer_x, &walls.outer_y})
        if (!location.has(*name)) return {};
    return walls;
}

struct WallPair {
    canvas::Point inner, outer;
};

std::optional<WallPair> walls_at(const Table& location, std::size_t row, const LayerWalls& walls) {
    if (!walls.present()) return std::nullopt;
    const auto ix = location.number(row, walls.inner_x), iy = location.number(row, walls.inner_y);
    const auto ox = location.number(row, walls.outer_x), oy = location.number(row, walls.outer_y);
    if (!ix || !iy || !ox || !oy) return std::nullopt;
    return WallPair{{*ix, *iy}, {*ox, *oy}};
}

canvas::Point lerp(canvas::Point a, canvas::Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// A place on the drawn path: position, unit direction toward the inner walls, and the row of
// location.csv whose layers hold there.
struct Station {
    double depth = 0;
    canvas::Point at, u;
    std::size_t row = 0;
};

canvas::Point unit(double dx, double dy) {
    const double length = std::hypot(dx, dy);
    if (!(length > 0) || !std::isfinite(length)) return {1.0, 0.0};
    return {dx / length, dy / length};
}

Station between(const Station& a, const Station& b, double t) {
    Station s;
    s.depth = a.depth + (b.depth - a.depth) * t;
    s.at = lerp(a.at, b.at, t);
    s.u = unit(a.u.x + (b.u.x - a.u.x) * t, a.u.y + (b.u.y - a.u.y) * t);
    s.row = t < 0.5 ? a.row : b.row;
    return s;
}

// The path of location.csv with its layers.
class DrawnPath {
 public:
    explicit DrawnPath(const Table& location) : location_(location) {
        for (int layer = 1;; ++layer) {
            LayerWalls hole = layer_walls(location, layer, "井筒");
            LayerWalls casing = layer_walls(location, layer, "套管");
            if (!location.has("第" + std::to_string(layer) + "层井筒") &&
                !location.has("第" + std::to_string(layer) + "层套管"))
                break;
            holes_.push_back(hole);
            casings_.push_back(casing);
        }
        if (!location.has("实际深度_m") || !location.has("横坐标") || !location.has("纵坐标") ||
            !location.has("方向向量横坐标") || !location.has("方向向量纵坐标"))
            return;
        std::vector<std::size_t> rows(location.rows());
        for (std::size_t row = 0; row < rows.size(); ++row) rows[row] = row;
        for (std::size_t row : StratigraphyPlotter::_order_by_actual_depth(location, rows)) {
            const auto depth = location.number(row, "实际深度_m");
            const auto x = location.number(row, "横坐标"), y = location.number(row, "纵坐标");
            const auto dx = location.number(row, "方向向量横坐标"),
                       dy = location.number(row, "方向向量纵坐标");
            if (!depth || !x || !y || !dx || !dy) continue;
            stations_.push_back({*depth, {*x, *y}, unit(*dx, *dy), row});
        }
    }

    const Table& location() const { return location_; }
    const std::vector<LayerWalls>& holes() const { return holes_; }
    const std::vector<LayerWalls>& casings() const { return casings_; }

    // The place at an actual depth, between the two rows around it; none outside the path.
    std::optional<Station> at(double depth) const {
        if (stations_.empty() || !(depth >= stations_.front().depth) || depth > stations_.back().depth)
            return std::nullopt;
        const auto next = std::find_if(stations_.begin(), stations_.end(),
                                       [&](const Station& s) { return s.depth >= depth; });
        if (next->depth == depth || next == stations_.begin()) return *next;
        const Station& before = *(next - 1);
        return between(before, *next, (depth - before.depth) / (next->depth - before.depth));
    }

    // The places from `top` to `bottom`: both ends and every row between them.
    std::vector<Station> span(double top, double bottom) const {
        std::vector<Station> places;
        if (auto first = at(top)) places.push_back(*first);
        for (const Station& s : stations_)
            if (s.depth > top && s.depth < bottom) places.push_back(s);
        if (auto last = at(bottom); last && bottom > top) places.push_back(*last);
        return places;
    }

    double diameter(std::size_t row, const LayerWalls& walls) const {
        if (!walls.present()) return std::nan("");
        return location_.number(row, walls.diameter).value_or(std::nan(""));
    }

    // Half the diameter of the narrowest casing at a row wider than `wider_than` (cm).
    std::optional<double> innermost_casing_half(std::size_t row, double wider_than = 0) const {
        std::optional<double> half;
        for (const LayerWalls& casing : casings_) {
            const double d = diameter(row, casing) / 2;
            if (d > wider_than && (!half || d < *half)) half = d;
        }
        return half;
    }

    // Half the widest hole or casing at a row, 0 when there is none.
    double widest_half(std::size_t row) const {
        double half = 0;
        for (const auto* layers : {&holes_, &casings_})
            for (const LayerWalls& walls : *layers) {
                const double d = diameter(row, walls) / 2;
                if (d > half) half = d;
            }
        return half;
    }

 private:
    const Table& location_;
    std::vector<LayerWalls> holes_, casings_;
    std::vector<Station> stations_;
};

canvas::TextStyle note_style(const char* color) {
    canvas::TextStyle style;
    style.size_pt = 8;
    style.bold = true;
    style.color = canvas::parse_color(color);
    style.va = canvas::VAlign::Center;
    return style;
}

// A depth as the notes show it: whole metres without a point.
std::string depth_text(double metres) {
    if (std::floor(metres) == metres && std::fabs(metres) < 1e15)
        return platform::numfmt::integer(static_cast<std::int64_t>(metres));
    return platform::numfmt::shortest(metres);
}

// A completion note: the kind word once, then what the document says beyond it.
std::string note_text(const std::string& kind, const std::string& head, const std::string& note) {
    std::string rest = note;
    if (rest.rfind(kind, 0) == 0) {
        rest.erase(0, kind.size());
        while (!rest.empty() && (rest[0] == ' ' || rest[0] == ':')) rest.erase(0, 1);
        if (rest.rfind("：", 0) == 0) rest.erase(0, std::string("：").size());
        while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    }
    if (head.empty()) return rest.empty() ? kind : kind + ": " + rest;
    return rest.empty() ? kind + ": " + head : kind + ": " + head + " " + rest;
}

// Cross-hatch of a polygon: lines at 45° both ways on a grid fixed to the drawing, so the
// hatch of neighbouring polygons lines up; cut to the polygon by the even-odd rule.
void cross_hatch(Figure& area, const std::vector<canvas::Point>& polygon, const canvas::LineStyle& style) {
    if (polygon.size() < 3) return;
    const double r = std::sqrt(0.5);
    for (const canvas::Point n : {canvas::Point{r, -r}, canvas::Point{r, r}}) {
        const canvas::Point d{-n.y, n.x};
        double low = INFINITY, high = -INFINITY;
        for (const canvas::Point& p : polygon) {
            low = std::min(low, n.x * p.x + n.y * p.y);
            high = std::max(high, n.x * p.x + n.y * p.y);
        }
        if (!std::isfinite(low) || !std::isfinite(high)) return;
        // A path far beyond any real drawing gets a coarser hatch, not an endless one.
        const double spacing = std::max(kHatchSpacing, (high - low) / kMostHatchLines);
        for (double k = std::ceil(low / spacing); k * spacing <= high; ++k) {
            const double c = k * spacing;
            std::vector<double> crossings;
            for (std::size_t i = 0; i < polygon.size(); ++i) {
                const canvas::Point& a = polygon[i];
                const canvas::Point& b = polygon[(i + 1) % polygon.size()];
                const double sa = n.x * a.x + n.y * a.y - c, sb = n.x * b.x + n.y * b.y - c;
                if ((sa > 0) == (sb > 0)) continue;
                const canvas::Point q = lerp(a, b, sa / (sa - sb));
                crossings.push_back(d.x * q.x + d.y * q.y);
            }
            std::sort(crossings.begin(), crossings.end());
            for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
                auto point = [&](double along) {
                    return canvas::Point{n.x * c + d.x * along, n.y * c + d.y * along};
                };
                area.line(point(crossings[i]), point(crossings[i + 1]), style, canvas::Layer::Lines);
            }
        }
    }
}

}  // namespace

void StratigraphyPlotter::_completion_note(Figure& area, canvas::Point at, canvas::Point u, double reach,
                                           double feature_reach, bool right, const std::string& text,
                                           canvas::TextStyle style) {
    constexpr double kMargin = 0.05;
    const canvas::Box bounds = well_structure_bounds();
    const double width = area.measure_points(text, style).first / 72.0 * 2.54;
    auto spot = [&](bool on_right) {
        const double side = on_right ? 1.0 : -1.0;
        return canvas::Point{at.x + side * u.x * reach, at.y + side * u.y * reach};
    };
    // A note on the +u side starts at its spot; on the other side it ends there.
    auto fits = [&](bool on_right) {
        const double x = spot(on_right).x;
        return on_right ? x + width <= bounds.x1 - kMargin : x - width >= bounds.x0 + kMargin;
    };
    const bool side = !fits(right) && fits(!right) ? !right : right;
    style.ha = side ? canvas::HAlign::Left : canvas::HAlign::Right;
    // The leader, where one is needed, starts on the tubing, packer or stroke, not beside the wall.
    const double toward = side ? feature_reach : -feature_reach;
    place_free_label(area, spot(side), text, style, bounds, LabelKind::CompletionNote, 0,
                     canvas::Point{at.x + u.x * toward, at.y + u.y * toward});
}

bool StratigraphyPlotter::completion_switch_on(const std::string& key) const {
    if (const Json* value = platform::json::find(legend_config, key)) return platform::json::truthy(*value);
    return true;
}

Table StratigraphyPlotter::load_cement_data() const {
    try {
        Table table = platform::csv::read_table(cement_csv);
        std::cout << "✓ 成功加载 " << table.rows() << " 段水泥环数据\n";
        return table;
    } catch (const std::exception& e) {
        std::cout << "⚠️ 读取水泥环数据失败: " << e.what() << "\n";
        return {};
    }
}

Table StratigraphyPlotter::load_completion_data() const {
    try {
        Table table = platform::csv::read_table(completion_csv);
        std::cout << "✓ 成功加载 " << table.rows() << " 项完井数据\n";
        return table;
    } catch (const std::exception& e) {
        std::cout << "⚠️ 读取完井数据失败: " << e.what() << "\n";
        return {};
    }
}

void StratigraphyPlotter::draw_cement(Figure& area, const Table& location) {
    if (!core_function::has_cement_topic(well_data) || !completion_switch_on("cementLegend")) return;
    const Table cement = load_cement_data();
    if (cement.rows() == 0 || !cement.has("套管层") || !cement.has("顶部深度_m")) return;
    const DrawnPath path(location);
    const canvas::LineStyle hatch{canvas::parse_color(kCementColor), 0.5, 0.6, canvas::solid()};

    for (std::size_t r = 0; r < cement.rows(); ++r) {
        const auto layer = cement.number(r, "套管层");
        const auto top = cement.number(r, "顶部深度_m");
        if (!layer || !top || *layer < 1 || *layer > double(path.casings().size()) ||
            std::floor(*layer) != *layer)
            continue;
        const LayerWalls& casing = path.casings()[std::size_t(*layer) - 1];
        if (!casing.present()) continue;

        // The string's rows, shallowest first, as its outline runs.
        std::vector<std::size_t> rows;
        for (std::size_t row = 0; row < location.rows(); ++row)
            if (walls_at(location, row, casing)) rows.push_back(row);
        rows = _order_by_actual_depth(location, std::move(rows));

        // At each row the annulus reaches to the narrowest wall around the string.
        struct Ring {
            WallPair string, around;
        };
        auto ring_at = [&](std::size_t row) -> std::optional<WallPair> {
            const double own = path.diameter(row, casing);
            std::optional<WallPair> best;
            double best_diameter = INFINITY;
            for (const auto* layers : {&path.holes(), &path.casings()})
                for (const LayerWalls& walls : *layers) {
                    if (&walls == &casing) continue;
                    const double d = path.diameter(row, walls);
                    if (!(d > own) || !(d < best_diameter)) continue;
                    if (auto pair = walls_at(location, row, walls)) {
                        best = pair;
                        best_diameter = d;
                    }
                }
            return best;
        };

        std::vector<std::vector<Ring>> runs(1);
        constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::size_t previous = kNone;
        // The cement top is drawn as an edge across the annulus when the string reaches above it.
        bool below_top = false;
        for (std::size_t row : rows) {
            const double depth = location.number(row, "实际深度_m").value_or(std::nan(""));
            const auto around = ring_at(row);
            if (depth < *top) {
                previous = row;
                continue;
            }
            if (!around) {
                if (!runs.back().empty()) runs.emplace_back();
                previous = kNone;
                continue;
            }
            const WallPair own = *walls_at(location, row, casing);
            if (runs.size() == 1 && runs.back().empty() && previous != kNone) below_top = true;
            // Begin exactly at the cement top, between the row above it and this one.
            if (runs.back().empty() && previous != kNone && depth > *top) {
                const double above = location.number(previous, "实际深度_m").value_or(std::nan(""));
                const auto around_above = ring_at(previous);
                if (around_above && depth > above) {
                    const double t = (*top - above) / (depth - above);
                    const WallPair own_above = *walls_at(location, previous, casing);
                    runs.back().push_back(
                        {{lerp(own_above.inner, own.inner, t), lerp(own_above.outer, own.outer, t)},
                         {lerp(around_above->inner, around->inner, t),
                          lerp(around_above->outer, around->outer, t)}});
                }
            }
            runs.back().push_back({own, *around});
            previous = row;
        }

        for (const std::vector<Ring>& run : runs) {
            if (run.size() < 2) continue;
            for (const bool inner : {true, false}) {
                std::vector<canvas::Point> polygon;
                for (const Ring& ring : run) polygon.push_back(inner ? ring.string.inner : ring.string.outer);
                for (auto it = run.rbegin(); it != run.rend(); ++it)
                    polygon.push_back(inner ? it->around.inner : it->around.outer);
                cross_hatch(area, polygon, hatch);
            }
        }
        if (below_top && runs.front().size() >= 2) {
            const Ring& first = runs.front().front();
            area.line(first.string.inner, first.around.inner, hatch, canvas::Layer::Lines);
            area.line(first.string.outer, first.around.outer, hatch, canvas::Layer::Lines);
        }
        std::cout << "✓ 绘制第" << depth_text(*layer) << "层套管水泥环\n";
    }
}

void StratigraphyPlotter::draw_completion(Figure& area, const Table& location) {
    if (!core_function::has_completion_topic(well_data)) return;
    const bool perforations_on = completion_switch_on("perforationLegend");
    const bool tubing_on = completion_switch_on("tubingLegend");
    if (!perforations_on && !tubing_on) return;
    const Table completion = load_completion_data();
    if (completion.rows() == 0 || !completion.has("类型") || !completion.has("顶部深度_m") ||
        !completion.has("底部深度_m"))
        return;
    const DrawnPath path(location);
    const std::size_t kind_col = completion.index("类型");
    auto note_of = [&](std::size_t r) {
        return completion.has("说明") ? completion.text(r, "说明").value_or("") : std::string();
    };

    // Tubing first: the packers sit against it.
    std::optional<double> tubing_half;
    for (std::size_t r = 0; r < completion.rows(); ++r) {
        if (completion.text(r, kind_col).value_or("") != "油管") continue;
        const auto bottom = completion.number(r, "底部深度_m");
        const auto mapped_od =
            completion.has("映射外径_cm") ? completion.number(r, "映射外径_cm") : std::nullopt;
        if (!bottom || !mapped_od) continue;
        tubing_half = *mapped_od / 2;
        if (!tubing_on) continue;
        // From the wellhead: the mudline for a subsea well.
        const double top = completion.has("顶部深度_m") ? completion.number(r, "顶部深度_m").value_or(0) : 0;
        const std::vector<Station> places = path.span(top, *bottom);
        if (places.size() < 2) continue;
        const canvas::LineStyle style{canvas::parse_color(kTubingColor), 0.8, 1.0, canvas::solid()};
        std::vector<canvas::Point> inner, outer;
        for (const Station& s : places) {
            inner.push_back({s.at.x + s.u.x * *tubing_half, s.at.y + s.u.y * *tubing_half});
            outer.push_back({s.at.x - s.u.x * *tubing_half, s.at.y - s.u.y * *tubing_half});
        }
        area.polyline(inner, style);
        area.polyline(outer, style);
        // Left of the well, a third of the way down, clear of the hole notes at 0.6 of a section.
        const Station& note_place = places[places.size() / 3];
        const double reach = path.widest_half(note_place.row) + kNoteGap;
        _completion_note(area, note_place.at, note_place.u, reach, *tubing_half, false,
                         note_text("油管", "", note_of(r)) + depth_suffix(*bottom), note_style(kTubingColor));
        std::cout << "✓ 绘制油管\n";
    }

    for (std::size_t r = 0; r < completion.rows(); ++r) {
        const std::string kind = completion.text(r, kind_col).value_or("");
        const auto top = completion.number(r, "顶部深度_m");
        const auto bottom = completion.number(r, "底部深度_m");
        if (!top || !bottom) continue;

        if (kind == "射孔" && perforations_on) {
            const std::vector<Station> places = path.span(*top, *bottom);
            if (places.empty()) continue;
            const canvas::LineStyle style{canvas::parse_color(kPerforationColor), 1.0, 1.0, canvas::solid()};
            auto stroke = [&](const Station& s) {
                const auto half = path.innermost_casing_half(s.row);
                if (!half) return;
                for (const double side : {1.0, -1.0}) {
                    const double from = *half - kPerforationInside, to = *half + kPerforationReach;
                    area.line({s.at.x + side * s.u.x * from, s.at.y + side * s.u.y * from},
                              {s.at.x + side * s.u.x * to, s.at.y + side * s.u.y * to}, style);
                }
            };
            // Every 0.1 cm along the path, from the top of the interval to its bottom.
            double total = 0;
            for (std::size_t i = 1; i < places.size(); ++i)
                total += std::hypot(places[i].at.x - places[i - 1].at.x, places[i].at.y - places[i - 1].at.y);
            if (!std::isfinite(total)) continue;
            const double step = std::max(kPerforationStep, total / kMostStrokes);
            double walked = 0, next = 0;
            stroke(places.front());
            next += step;
            for (std::size_t i = 1; i < places.size(); ++i) {
                const double length =
                    std::hypot(places[i].at.x - places[i - 1].at.x, places[i].at.y - places[i - 1].at.y);
                while (length > 0 && next <= walked + length + 1e-9) {
                    stroke(between(places[i - 1], places[i], std::min(1.0, (next - walked) / length)));
                    next += step;
                }
                walked += length;
            }
            const Station middle = path.at((*top + *bottom) / 2).value_or(places.front());
            const double reach = path.widest_half(middle.row) + kNoteGap;
            const double stroke_end = path.innermost_casing_half(middle.row).value_or(0) + kPerforationReach;
            _completion_note(
                area, middle.at, middle.u, reach, stroke_end, true,
                note_text("射孔", depth_text(*top) + "-" + depth_text(*bottom) + "m", note_of(r)),
                note_style(kPerforationColor));
            std::cout << "✓ 绘制射孔段 " << depth_text(*top) << "-" << depth_text(*bottom) << "m\n";
        } else if (kind == "封隔器" && tubing_on && tubing_half) {
            const auto place = path.at(*top);
            if (!place) continue;
            const auto casing_half = path.innermost_casing_half(place->row, *tubing_half);
            if (!casing_half) continue;
            const canvas::Point t{-place->u.y, place->u.x};
            canvas::ShapeStyle style;
            style.face = canvas::parse_color(kPackerColor);
            style.edge = canvas::parse_color(kPackerColor);
            style.edge_width_pt = 0.5;
            for (const double side : {1.0, -1.0}) {
                auto corner = [&](double across, double along) {
                    return canvas::Point{place->at.x + side * place->u.x * across + t.x * along,
                                         place->at.y + side * place->u.y * across + t.y * along};
                };
                const double h = kPackerLength / 2;
                area.polygon({corner(*tubing_half, -h), corner(*casing_half, -h), corner(*casing_half, h),
                              corner(*tubing_half, h)},
                             style);
            }
            const double reach = path.widest_half(place->row) + kNoteGap;
            _completion_note(area, place->at, place->u, reach, *casing_half, false,
                             note_text("封隔器", "", note_of(r)) + depth_suffix(*top),
                             note_style(kPackerColor));
            std::cout << "✓ 绘制封隔器 " << depth_text(*top) << "m\n";
        }
    }
}

}  // namespace plot_well
