// SPDX-License-Identifier: Apache-2.0
// What a well report needs on the plot, when asked for: the depths of the shoes, liner tops,
// cement tops and the total depth beside them, and a ruled title block under the plot.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>

#include "platform/numfmt.hpp"
#include "platform/options.hpp"
#include "plot_well/plot_well.hpp"

namespace plot_well {

namespace canvas = render::canvas;
namespace json = platform::json;

namespace {

constexpr const char* kNone = "—";
// A vertical depth this close to the measured one is not worth a second number.
constexpr double kDeviatedM = 1.0;

std::string metres(double value) {
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return platform::numfmt::integer(static_cast<std::int64_t>(value));
    return platform::numfmt::shortest(platform::numfmt::round_half_even(value, 2));
}

canvas::TextStyle annotation_style(const canvas::Color& color) { return bold_note_style(6.5, color); }

std::string text_or_none(const Json& document, const std::string& key) {
    const Json* value = json::find(document, key);
    // A list or an object is no name: the document check has warned of it.
    if (!value || value->is_null() || value->is_object() || value->is_array()) return kNone;
    const std::string text = value->is_string() ? value->get<std::string>() : json::text_form(*value);
    return text.empty() ? kNone : text;
}

// The datum as a document may give it: a text, an elevation in metres, or an object with a
// name and an elevation.
std::string datum_text(const Json& document) {
    const Json* datum = json::find(document, "datum");
    if (!datum || datum->is_null()) return kNone;
    if (datum->is_string()) return datum->get<std::string>().empty() ? kNone : datum->get<std::string>();
    if (datum->is_number()) return json::text_form(*datum) + "m";
    if (!datum->is_object()) return json::text_form(*datum);
    std::string name;
    for (const char* key : {"name", "type", "reference"})
        if (const Json* v = json::find(*datum, key); v && v->is_string()) {
            name = v->get<std::string>();
            break;
        }
    std::string elevation;
    for (const char* key : {"elevation_m", "elevation", "height_m"})
        if (const Json* v = json::find(*datum, key); v && v->is_number()) {
            elevation = json::text_form(*v) + "m";
            break;
        }
    const std::string text = name.empty() ? elevation : elevation.empty() ? name : name + " " + elevation;
    return text.empty() ? kNone : text;
}

std::string well_type_text(const std::string& type) {
    if (type == "horizontal well") return "水平井";
    if (type == "deviated well") return "定向井";
    return "直井";
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace

bool StratigraphyPlotter::annotations_on() const {
    return platform::options::current().annotate || legend_on("annotations");
}

std::string StratigraphyPlotter::depth_suffix(double md) const {
    return annotations_on() && std::isfinite(md) ? " @ " + metres(md) + "m" : std::string();
}

std::optional<canvas::Point> StratigraphyPlotter::path_point_at(double md) const {
    if (path_by_depth.empty() || !std::isfinite(md)) return std::nullopt;
    const auto after = std::lower_bound(path_by_depth.begin(), path_by_depth.end(), md,
                                        [](const auto& point, double depth) { return point.first < depth; });
    if (after == path_by_depth.end()) return path_by_depth.back().second;
    if (after == path_by_depth.begin() || after->first == md) return after->second;
    const auto& [md0, p0] = *std::prev(after);
    const auto& [md1, p1] = *after;
    const double t = (md - md0) / (md1 - md0);
    return canvas::Point{p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t};
}

std::optional<double> StratigraphyPlotter::vertical_depth_at(double md) const {
    if (!std::isfinite(md)) return std::nullopt;
    if (!tvd_by_depth.empty()) {
        const auto after = std::lower_bound(tvd_by_depth.begin(), tvd_by_depth.end(), md,
                                            [](const auto& point, double depth) { return point.first < depth; });
        if (after == tvd_by_depth.end()) return std::nullopt;
        if (after == tvd_by_depth.begin() || after->first == md) return after->second;
        const auto before = std::prev(after);
        return before->second +
               (after->second - before->second) * (md - before->first) / (after->first - before->first);
    }
    if (path_by_depth.empty()) return std::nullopt;
    // Above the kickoff the well is vertical.
    if (kickoff_md && md <= *kickoff_md) return md;
    // The drawing's depth scale read backwards at the path's height, point by point.
    auto vertical = [&](double y) -> std::optional<double> {
        for (const auto& [mapped_top, mapped_bottom, top_m, bottom_m] : depth_scale) {
            if (y < mapped_top || y > mapped_bottom || !(mapped_bottom > mapped_top)) continue;
            return top_m + (y - mapped_top) / (mapped_bottom - mapped_top) * (bottom_m - top_m);
        }
        return std::nullopt;
    };
    const auto after = std::lower_bound(path_by_depth.begin(), path_by_depth.end(), md,
                                        [](const auto& point, double depth) { return point.first < depth; });
    auto at_most_md = [&](std::optional<double> tvd) {
        return tvd ? std::optional<double>(std::min(md, *tvd)) : tvd;
    };
    if (after == path_by_depth.end()) return at_most_md(vertical(path_by_depth.back().second.y));
    if (after == path_by_depth.begin() || after->first == md) return at_most_md(vertical(after->second.y));
    const auto before = std::prev(after);
    const auto v0 = vertical(before->second.y), v1 = vertical(after->second.y);
    if (!v0 || !v1) return std::nullopt;
    // The drawing's scale differs from layer to layer; a vertical depth never exceeds the measured one.
    return std::min(md, *v0 + (*v1 - *v0) * (md - before->first) / (after->first - before->first));
}

void StratigraphyPlotter::draw_depth_annotations(Figure& area, const Table& casing_sections) {
    if (!annotations_on()) return;
    const canvas::Box bounds = well_structure_bounds();
    const bool deviated = well_type != "straight well";
    auto depth_text = [&](double md) {
        std::string text = metres(md) + "m";
        if (!deviated) return text;
        if (const auto tvd = vertical_depth_at(md); tvd && std::fabs(*tvd - md) >= kDeviatedM)
            text += "/TVD " + metres(std::round(*tvd)) + "m";
        return text;
    };
    // Beside the section's wall nearest the path at that depth.
    auto mark = [&](const std::string& text, double md, const std::vector<canvas::Point>* walls,
                    const canvas::Color& color) {
        const auto on_path = path_point_at(md);
        if (!on_path) return;
        const canvas::Point feature =
            (walls ? nearest_point(*walls, *on_path) : std::nullopt).value_or(*on_path);
        LabelRequest request{{feature.x + 0.15, feature.y},
                             text,
                             annotation_style(color),
                             bounds,
                             LabelKind::Annotation,
                             0,
                             feature,
                             {},
                             nullptr};
        if (const std::size_t tvd = text.find("/TVD"); tvd != std::string::npos)
            request.narrower = text.substr(0, tvd) + "\n" + text.substr(tvd);
        place_free_label(area, request);
    };

    const canvas::Color black = canvas::parse_color("black");
    if (casing_sections.rows() > 0 && casing_sections.has("底部深度_m") &&
        casing_sections.has("顶部深度_m")) {
        const auto casings = json::find(well_data, "wellboreStructure");
        const Json* listed = casings ? json::find(*casings, "casingSections") : nullptr;
        int layer = 0;
        for (std::size_t r = 0; r < casing_sections.rows(); ++r) {
            const auto top = casing_sections.number(r, "顶部深度_m");
            if (!top) continue;
            ++layer;
            const auto bottom = casing_sections.number(r, "底部深度_m");
            if (!bottom) continue;
            const auto walls = section_walls.find({"套管", layer});
            const std::vector<canvas::Point>* wall_points =
                walls != section_walls.end() ? &walls->second : nullptr;
            const auto own = casing_outline_colors.find(layer);
            const canvas::Color color = own != casing_outline_colors.end() ? own->second : black;
            std::string od;
            if (casing_sections.has("外径_cm"))
                if (const auto cm = casing_sections.number(r, "外径_cm"))
                    od = "Φ" + metres(platform::numfmt::round_half_even(*cm * 10, 2)) + " ";
            mark((od.empty() ? "套管鞋 " : od) + "@ " + depth_text(*bottom), *bottom, wall_points, color);
            if (*top > 0) mark("尾管顶 @ " + depth_text(*top), *top, wall_points, color);
            // The document's cement top of this string: the entry with its top and shoe.
            if (!listed || !listed->is_array()) continue;
            for (const Json& entry : *listed) {
                const Json* t = json::find(entry, "topDepth_m");
                const Json* b = json::find(entry, "bottomDepth_m");
                const Json* cement = json::find(entry, "cementTop_m");
                if (!t || !b || !cement || !t->is_number() || !b->is_number() || !cement->is_number())
                    continue;
                if (t->get<double>() != *top || b->get<double>() != *bottom) continue;
                mark("水泥返高 @ " + depth_text(cement->get<double>()), cement->get<double>(), wall_points,
                     canvas::parse_color("dimgray"));
                break;
            }
        }
    }
    if (const Json* total = json::find(well_data, "totalDepth_m"); total && total->is_number())
        mark("井底 @ " + depth_text(total->get<double>()), total->get<double>(), nullptr, black);
}

void StratigraphyPlotter::draw_title_block(Figure& area, double top, double width) {
    if (!annotations_on()) return;
    constexpr double kRow = 0.55, kLabel = 1.9, kPad = 0.12;
    std::string total = kNone;
    if (const Json* depth = json::find(well_data, "totalDepth_m"); depth && depth->is_number()) {
        total = "MD " + metres(depth->get<double>()) + "m";
        if (const auto tvd = vertical_depth_at(depth->get<double>()); tvd && well_type != "straight well")
            total += " / TVD " + metres(std::round(*tvd)) + "m";
    }
    struct Cell {
        std::string label, value;
    };
    // Two pairs a row; a row with one pair spans the width.
    const std::vector<std::vector<Cell>> rows = {
        {{"井名", text_or_none(well_data, "wellName")}, {"油田", text_or_none(well_data, "fieldName")}},
        {{"井型", well_type_text(well_type)}, {"基准面", datum_text(well_data)}},
        {{"完钻井深", total}, {"绘图日期", today()}},
        {{"单位", "深度: m, 尺寸: mm/in, 密度: g/cm³"}},
        {{"文档", std::filesystem::path(well_data_json).filename().string()}},
    };
    const canvas::LineStyle rule{canvas::parse_color("black"), 0.8, 1.0, canvas::solid(), false};
    const double bottom = top + kRow * double(rows.size());
    area.polyline({{0, top}, {width, top}, {width, bottom}, {0, bottom}, {0, top}}, rule);
    canvas::TextStyle label_style = annotation_style(canvas::parse_color("black"));
    canvas::TextStyle value_style = label_style;
    value_style.bold = false;
    const double half = width / 2;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double y0 = top + kRow * double(i), middle = y0 + kRow / 2;
        if (i > 0) area.line({0, y0}, {width, y0}, rule);
        const std::vector<Cell>& cells = rows[i];
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const double x0 = cells.size() == 1 ? 0 : half * double(k);
            const double x1 = cells.size() == 1 ? width : x0 + half;
            if (k > 0) area.line({x0, y0}, {x0, y0 + kRow}, rule);
            area.line({x0 + kLabel, y0}, {x0 + kLabel, y0 + kRow}, rule);
            draw_label(area, {x0 + kPad, middle},
                       fitted_text(area, cells[k].label, label_style, kLabel - 2 * kPad), label_style,
                       LabelKind::Annotation);
            draw_label(area, {x0 + kLabel + kPad, middle},
                       fitted_text(area, cells[k].value, value_style, x1 - x0 - kLabel - 2 * kPad),
                       value_style, LabelKind::Annotation);
        }
    }
}

}  // namespace plot_well
