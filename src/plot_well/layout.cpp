// SPDX-License-Identifier: Apache-2.0
// The combined picture: frame and size, stratigraphic column, depth legend, titles, saving.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "core_function/datum.hpp"
#include "platform/errors.hpp"
#include "platform/memory.hpp"
#include "platform/numfmt.hpp"
#include "plot_well/plot_well.hpp"
#include "render/pictures.hpp"

namespace plot_well {

namespace canvas = render::canvas;
namespace pictures = render::pictures;
using platform::Failure;
using platform::numfmt::fixed;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kTitle = "井身结构图";
constexpr double kPlotDpi = 300;

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

canvas::TextStyle text_style(double size_pt, bool bold, const std::string& color, canvas::HAlign ha,
                             canvas::VAlign va) {
    canvas::TextStyle style;
    style.size_pt = size_pt;
    style.bold = bold;
    style.color = canvas::parse_color(color);
    style.ha = ha;
    style.va = va;
    return style;
}

// A cell as the deviation table writes it; the texts "null" in any letter case count as empty.
std::optional<std::string> legend_value(const Table& table, std::size_t row, std::size_t col) {
    if (table.missing(row, col)) return std::nullopt;
    std::string raw = table.raw(row, col);
    std::string folded = raw;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (folded == "null") return std::nullopt;
    if (auto value = table.number(row, col)) return platform::numfmt::shortest(*value);
    return raw;
}

// One point of the picture at its nominal size, in drawing centimetres.
constexpr double kPointCm = 2.54 / 72;

// The size at which a layer name fits its rectangle, never below 6 pt; none when it does not
// fit even at 6 pt.
std::optional<double> fitted_name_size(const Figure& area, const std::string& name, canvas::TextStyle style,
                                       double width, double height) {
    constexpr double kSmallest = 6.0;
    auto fits = [&](double size) {
        style.size_pt = size;
        const canvas::Box box = area.ink_extent_at({0, 0}, name, style);
        return std::pair<double, double>{box.x1 - box.x0, box.y1 - box.y0};
    };
    const double prescribed = style.size_pt;
    const auto [w, h] = fits(prescribed);
    if (w <= width && h <= height) return prescribed;
    double size = prescribed * std::min(w > width ? width / w : 1.0, h > height ? height / h : 1.0);
    size = std::floor(size * 10) / 10;
    if (size < kSmallest) return std::nullopt;
    const auto [w2, h2] = fits(size);
    if (w2 <= width && h2 <= height) return size;
    return std::nullopt;
}

}  // namespace

std::vector<canvas::Color> StratigraphyPlotter::get_layer_colors(int count) {
    static const char* const kLayerColors[20] = {"#F5F5DC", "#DEB887", "#D2B48C", "#BC8F8F", "#F4A460",
                                                 "#CD853F", "#D2691E", "#A0522D", "#8B4513", "#696969",
                                                 "#778899", "#708090", "#2F4F4F", "#B0C4DE", "#87CEEB",
                                                 "#87CEFA", "#ADD8E6", "#E0FFFF", "#F0FFFF", "#F8F8FF"};
    std::vector<canvas::Color> colors;
    if (count <= 0) return colors;
    colors.reserve(static_cast<std::size_t>(count));
    if (count <= 20) {
        for (int i = 0; i < count; ++i) colors.push_back(canvas::parse_color(kLayerColors[i]));
        return colors;
    }
    for (int i = 0; i < count; ++i) {
        const double position = static_cast<double>(i) / static_cast<double>(count) * 12.0;
        const int index = std::min(11, static_cast<int>(std::floor(position)));
        colors.push_back(canvas::kSet3[static_cast<std::size_t>(index)]);
    }
    return colors;
}

void StratigraphyPlotter::create_combined_plot(const Table& stratigraphy, const Table& drilling_fluid,
                                               const Table& deviation, const Table& hole_sections,
                                               const Table& casing_sections, const std::string& output_file,
                                               std::optional<VirtualPoint> virtual_point,
                                               bool draw_virtual_point) {
    content_height_cm.reset();
    hole_bottom_m.clear();
    casing_bottom_m.clear();
    // Layers of location.csv in file order of the section tables, rows without a top left out.
    auto bottoms = [](const Table& sections, std::map<int, double>& into) {
        if (!sections.has("顶部深度_m") || !sections.has("底部深度_m")) return;
        int layer = 0;
        for (std::size_t r = 0; r < sections.rows(); ++r) {
            if (sections.missing(r, "顶部深度_m")) continue;
            ++layer;
            if (const auto bottom = sections.number(r, "底部深度_m")) into[layer] = *bottom;
        }
    };
    bottoms(hole_sections, hole_bottom_m);
    bottoms(casing_sections, casing_bottom_m);

    Table layers = stratigraphy;
    layers.sort_by("映射顶部_cm");
    Table fluid = drilling_fluid;
    if (fluid.rows() > 0) fluid.sort_by("映射顶部_cm");

    // The content height comes from the deepest mapped bottom; without one the picture has no size.
    std::optional<double> deepest;
    if (layers.rows() > 0) {
        const std::size_t bottom_col = layers.index("映射底部_cm");
        for (std::size_t r = 0; r < layers.rows(); ++r) {
            const auto bottom = layers.number(r, bottom_col);
            if (bottom && !std::isnan(*bottom) && (!deepest || *bottom > *deepest)) deepest = *bottom;
        }
    }
    if (!deepest || !std::isfinite(*deepest))
        throw Failure("地层数据为空或缺少映射底部深度，无法确定图形高度");
    double content_height = *deepest;
    double content_width = layer_width_cm + drilling_fluid_width_cm + trajectory_width_cm;

    const double area_left = layer_width_cm + drilling_fluid_width_cm;
    if (virtual_point) {
        if (virtual_point->y + 0.5 > content_height) content_height = virtual_point->y + 0.5;
        const double right_edge = area_left + trajectory_width_cm;
        if (virtual_point->x > right_edge) {
            const double extra = virtual_point->x - right_edge + 1.0;
            const double old_width = trajectory_width_cm;
            trajectory_width_cm += extra;
            std::cout << "✓ 虚拟点超出井身结构绘图区，扩展宽度 " << fixed(extra, 4) << "cm\n"
                      << "  原宽度: " << fixed(old_width, 4) << "cm\n"
                      << "  新宽度: " << fixed(trajectory_width_cm, 4) << "cm\n"
                      << "  虚拟点X坐标: " << fixed(virtual_point->x, 4) << "cm\n"
                      << "  井身结构绘图区范围: [" << fixed(area_left, 4) << ", "
                      << fixed(area_left + trajectory_width_cm, 4) << "]cm\n";
        }
        content_width = layer_width_cm + drilling_fluid_width_cm + trajectory_width_cm;
    }

    content_height_cm = content_height;
    const double view_width = content_width + content_width / 60;
    const double view_height = content_height + content_height / 60;
    Figure area(view_width / 2.54, view_height / 2.54);
    area.set_area(0, 0, 1, 1);
    area.set_limits(0, view_width, 0, view_height, true, true);

    // Every placed text waits for the end of the drawing, so that it sees all lines drawn.
    defer_labels_ = true;
    struct Placing {
        StratigraphyPlotter& plotter;
        ~Placing() {
            plotter.defer_labels_ = false;
            plotter.pending_labels_.clear();
        }
    } placing{*this};
    std::vector<std::pair<double, std::string>> margin_names;

    // Stratigraphic column.
    std::optional<double> mudline_y;  // offshore: the bottom of the sea
    const std::vector<canvas::Color> colors = get_layer_colors(static_cast<int>(layers.rows()));
    depth_scale.clear();
    kickoff_md.reset();
    if (deviation.has("参数名称") && deviation.has("数值_m"))
        for (std::size_t r = 0; r < deviation.rows(); ++r)
            if (deviation.text(r, "参数名称").value_or("") == "造斜点深度")
                kickoff_md = deviation.number(r, "数值_m");
    if (layers.rows() > 0 && layers.has("顶部深度_m") && layers.has("底部深度_m") &&
        layers.has("映射底部_cm")) {
        for (std::size_t r = 0; r < layers.rows(); ++r) {
            const auto mapped_top = layers.number(r, "映射顶部_cm"),
                       mapped_bottom = layers.number(r, "映射底部_cm");
            const auto top = layers.number(r, "顶部深度_m"), bottom = layers.number(r, "底部深度_m");
            if (mapped_top && mapped_bottom && top && bottom)
                depth_scale.push_back({*mapped_top, *mapped_bottom, *top, *bottom});
        }
    }
    if (layers.rows() > 0) {
        const std::size_t top_col = layers.index("映射顶部_cm");
        const std::size_t thickness_col = layers.index("映射厚度_cm");
        const std::size_t name_col = layers.index("地层名称");
        const std::size_t depth_col = layers.index("底部深度_m");
        const canvas::Color black = canvas::parse_color("black");
        std::vector<std::pair<double, std::string>> depth_labels;
        for (std::size_t r = 0; r < layers.rows(); ++r) {
            const double top = layers.number(r, top_col).value_or(kNaN);
            const double thickness = layers.number(r, thickness_col).value_or(kNaN);
            const std::string layer_name = layers.text(r, name_col).value_or("");
            if (finite(top, thickness)) {
                canvas::ShapeStyle style;
                style.face = layer_name == core_function::kAirGapName ? canvas::parse_color("white")
                             : layer_name == core_function::kSeaName  ? canvas::parse_color("#BFE3F7")
                                                                      : colors[r];
                if (layer_name == core_function::kSeaName) mudline_y = top + thickness;
                style.edge = black;
                style.edge_width_pt = 1.0;
                style.alpha = 0.8;
                area.rectangle(0, top, layer_width_cm, thickness, style);
            }
            const double name_size = std::clamp(2 * thickness, 6.0, 10.0);
            const std::string name = layers.text(r, name_col).value_or("");
            if (std::isfinite(name_size) && finite(top, thickness) && !name.empty()) {
                canvas::TextStyle style =
                    text_style(name_size, true, "black", canvas::HAlign::Center, canvas::VAlign::Center);
                const auto size = fitted_name_size(area, name, style, layer_width_cm - 0.1,
                                                   std::max(thickness - 0.02, 0.0));
                if (size) {
                    style.size_pt = *size;
                    draw_label(area, {layer_width_cm / 2, top + thickness / 2}, name, style,
                               LabelKind::LayerName);
                } else {
                    margin_names.push_back({top + thickness / 2, name});
                }
            }
            const auto bottom_m = layers.number(r, depth_col);
            if (bottom_m && std::isfinite(*bottom_m) && finite(top, thickness)) {
                const double rounded = platform::numfmt::round_half_even(*bottom_m, 0);
                const std::string digits = std::fabs(rounded) < 1e15
                                               ? platform::numfmt::integer(static_cast<std::int64_t>(rounded))
                                               : fixed(rounded, 0);
                depth_labels.push_back({top + thickness, digits + "m"});
            }
        }
        draw_depth_labels(area, depth_labels);
        // Names too long for their layer at 6 pt stand left of the depth labels, each with a
        // leader to its layer.
        double widest_depth = 0;
        for (const PlacedLabel& label : placed_labels)
            if (label.kind == LabelKind::DepthLabel) widest_depth = std::max(widest_depth, -label.ink.x0);
        const canvas::TextStyle margin =
            text_style(6, true, "black", canvas::HAlign::Right, canvas::VAlign::Center);
        for (const auto& [centre, name] : margin_names)
            place_free_label(area, {-widest_depth - 0.15, centre}, name, margin,
                             {-1e4, 0, -0.12, content_height}, LabelKind::LayerName, 0,
                             canvas::Point{0, centre});
    }

    draw_drilling_fluid_design(area, fluid, content_height);

    // A long well's location table is tens of megabytes: it is gone before the picture is drawn.
    const std::optional<TrajectoryResult> trajectory = [&] {
        Table location = load_location_data();
        return draw_trajectory_design(area, deviation, content_height, virtual_point, &location,
                                      draw_virtual_point);
    }();
    if (!trajectory) throw Failure("井眼轨迹数据不完整，无法生成井身结构图");
    if (mudline_y) draw_mudline(area, *mudline_y);

    // The legend first: its lines stand where they are put, and the notes keep clear of them.
    draw_depth_legend(area, deviation, content_height);
    draw_hole_and_casing_notes(area, hole_sections, casing_sections, trajectory->a_y,
                               trajectory->kickoff_depth);
    draw_depth_annotations(area, casing_sections);
    canvas::SaveOptions options;
    options.dpi = kPlotDpi;
    options.tight = true;
    options.pad_inches = 0;
    options.include_area = true;
    // A PNG too large to be drawn is refused when it is saved: its texts are not placed first,
    // which on such a picture takes seconds and hundreds of megabytes.
    const double px_per_cm = kPlotDpi / 2.54;
    if (pictures::png_chosen() && canvas::refuses_picture(view_width * px_per_cm, view_height * px_per_cm) &&
        area.too_large_for_png(options))
        pending_labels_.clear();
    else
        place_pending_labels(area);
    defer_labels_ = false;
    if (labels_left_out > 0)
        std::cout << "⚠️ " << labels_left_out << " 个标注在图中找不到不压线的位置，未绘制\n";
    // Every text stands: what the placement knew of the drawing is freed before it is painted.
    placement_.reset();
    platform::release_free_memory();

    area.set_limits(0, view_width, 0, view_height, true, true);
    if (virtual_point) {
        std::cout << "✓ 使用基础显示区域:\n"
                  << "  虚拟点坐标: (" << fixed(virtual_point->x, 4) << ", " << fixed(virtual_point->y, 4)
                  << ")cm\n"
                  << "  显示区域: X[0, " << fixed(view_width, 4) << "]cm, Y[0, " << fixed(view_height, 4)
                  << "]cm\n";
    }

    const canvas::TextStyle title =
        text_style(12, true, "black", canvas::HAlign::Center, canvas::VAlign::Top);
    draw_label(area, {layer_width_cm / 2, -0.5}, "地层", title, LabelKind::Title);
    draw_label(area, {area_left + trajectory_width_cm / 2, -0.5}, "井身结构", title, LabelKind::Title);
    draw_title_block(area, view_height + 0.2, content_width);

    if (on_figure_drawn) on_figure_drawn(area);
    if (pictures::png_chosen()) {
        area.save_png(output_file, options);
        std::cout << "✓ 组合图已保存到 " << output_file << "\n";
    }
    for (const std::string& file : pictures::save_vectors(area, output_file, kTitle, options))
        std::cout << "✓ 组合图已保存到 " << file << "\n";
    std::cout << "  图形尺寸: " << fixed(view_width, 3) << "cm × " << fixed(content_height, 3) << "cm\n";

    // The pictures are saved: a window that cannot open costs the user nothing on disk.
    try {
        pictures::show(area, output_file, kTitle, options);
    } catch (const std::exception& error) {
        std::cout << "⚠️ 无法显示图片窗口: " << error.what() << "\n";
    }
}

void StratigraphyPlotter::draw_depth_labels(Figure& area,
                                            const std::vector<std::pair<double, std::string>>& labels) {
    // Labels of thin layers that would touch are spread apart around their depths, in order,
    // each as little as the others allow; a moved one gets a short leader to its depth.
    const canvas::TextStyle style =
        text_style(7, true, "black", canvas::HAlign::Right, canvas::VAlign::Center);
    constexpr double kGap = 1.0 * kPointCm;
    struct Label {
        double depth, half_height, y;
    };
    std::vector<Label> spread;
    for (const auto& [depth, text] : labels) {
        const canvas::Box ink = area.ink_extent_at({-0.1, depth}, text, style);
        spread.push_back({depth, (ink.y1 - ink.y0) / 2, depth});
    }
    // Clusters of touching labels, each centred on the mean of its labels' depths.
    struct Cluster {
        std::size_t first, last;
        double top;
    };
    std::vector<Cluster> clusters;
    // stacked[i]: the height of labels 0 .. i-1 stacked with their gaps.
    std::vector<double> stacked(spread.size() + 1, 0.0);
    for (std::size_t i = 0; i < spread.size(); ++i)
        stacked[i + 1] = stacked[i] + 2 * spread[i].half_height + kGap;
    auto offset_in = [&](const Cluster& c, std::size_t i) {
        return stacked[i] - stacked[c.first] + spread[i].half_height;
    };
    auto centre = [&](Cluster& c) {
        double sum = 0;
        for (std::size_t i = c.first; i <= c.last; ++i) sum += spread[i].depth - offset_in(c, i);
        c.top = sum / double(c.last - c.first + 1);
    };
    for (std::size_t i = 0; i < spread.size(); ++i) {
        clusters.push_back({i, i, 0});
        centre(clusters.back());
        while (clusters.size() > 1) {
            Cluster& previous = clusters[clusters.size() - 2];
            const Cluster& current = clusters.back();
            const double previous_bottom =
                previous.top + offset_in(previous, previous.last) + spread[previous.last].half_height + kGap;
            if (previous_bottom <= current.top) break;
            previous.last = current.last;
            clusters.pop_back();
            centre(clusters.back());
        }
    }
    const canvas::LineStyle leader{canvas::parse_color("black"), 0.5, 1.0, canvas::solid(), false};
    for (const Cluster& c : clusters)
        for (std::size_t i = c.first; i <= c.last; ++i) {
            Label& label = spread[i];
            label.y = c.first == c.last ? label.depth : c.top + offset_in(c, i);
            if (std::fabs(label.y - label.depth) > 1e-6)
                area.line({-0.09, label.y}, {0, label.depth}, leader);
            draw_label(area, {-0.1, label.y}, labels[i].second, style, LabelKind::DepthLabel);
        }
}

void StratigraphyPlotter::draw_depth_legend(Figure& area, const Table& deviation, double content_height) {
    if (deviation.rows() == 0 || !deviation.has("参数名称") || !deviation.has("数值_m")) return;
    const std::size_t name_col = deviation.index("参数名称");
    const std::size_t value_col = deviation.index("数值_m");
    std::optional<std::string> target_b, target_a, real_kickoff;
    for (std::size_t r = 0; r < deviation.rows(); ++r) {
        const auto name = deviation.text(r, name_col);
        const auto value = legend_value(deviation, r, value_col);
        if (!name || !value) continue;
        if (*name == "目标点B深度")
            target_b = value;
        else if (*name == "目标点A深度")
            target_a = value;
        else if (*name == "真实造斜点深度")
            real_kickoff = value;
    }

    const double area_left = layer_width_cm + drilling_fluid_width_cm;
    const double x = (is_horizontal_well || well_type == "deviated well")
                         ? area_left + trajectory_width_cm / 6 + 0.5
                         : area_left + trajectory_width_cm / 4 + 0.5;
    double y = content_height - 0.5;
    const canvas::Box bounds = well_structure_bounds();
    auto line = [&](const std::string& text, const std::string& color) {
        if (std::isfinite(y) && !text.empty())
            place_free_label(area, {x, y}, text,
                             text_style(9, true, color, canvas::HAlign::Right, canvas::VAlign::Center),
                             bounds, LabelKind::Legend);
        y -= 0.3;
    };
    if (legend_on("targetPointsLegend") && target_b) line("B: " + *target_b + "m", "red");
    if (legend_on("targetPointsLegend") && target_a) line("A: " + *target_a + "m", "red");
    if (legend_on("kickoffLegend") && real_kickoff) {
        if (is_side_tracking)
            line("侧钻点: " + *real_kickoff + "m", "black");
        else
            line("造斜点: " + *real_kickoff + "m", "blue");
    }
}

}  // namespace plot_well
