// SPDX-License-Identifier: Apache-2.0
// The picture: items, their layout, the rules, the frame and the save.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "core_function/core_function.hpp"
#include "core_function/datum.hpp"
#include "core_function/tapered.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/numfmt.hpp"
#include "platform/options.hpp"
#include "render/pictures.hpp"
#include "print_inf/print_inf.hpp"

namespace print_inf {

namespace canvas = render::canvas;
using platform::csv::Table;
using platform::json::Json;

namespace {
constexpr double kLineHeight = 0.04;
constexpr double kBeforeDivider = -0.006;
constexpr double kDividerSpace = 0.008;
constexpr double kAfterHole = 0.065;
constexpr double kFrameMargin = 0.03;
constexpr double kDividerShare = 0.9;
// The figure and its drawing area (figure fractions: left, bottom, width, height).
constexpr double kFigureWidthIn = 10.0, kFigureHeightIn = 8.0;
constexpr double kAreaLeft = 0.125, kAreaBottom = 0.11, kAreaWidth = 0.775, kAreaHeight = 0.77;
// A little more than half the frame's 2 pt line, in area fractions.
constexpr double kFrameSlack = 0.004;
// A block of lines this tall (area fractions) is taken not to fit the figure of the usual size.
constexpr double kTallBlock = 1.0;
// Far more than the rounding of two ways to the same extent, far less than a line's height.
constexpr double kApart = 1e-9;

const canvas::Color kBlack{0, 0, 0, 1};

bool next_is_divider(const std::vector<InfoItem>& items, std::size_t i) {
    return i + 1 < items.size() && items[i + 1].kind == ItemKind::Divider;
}

struct SectionLine {
    std::string text;
    std::string diameter;
    std::string inch;
};

// One section row: the line text and the parts of its console line.
SectionLine section_line(const Table& table, std::size_t row, const std::string& diameter_column,
                         const std::string& word, std::size_t layer) {
    const Shown diameter = shown_value(table, row, table.index(diameter_column));
    const Shown top = shown_value(table, row, table.index("顶部深度_m"));
    const Shown bottom = shown_value(table, row, table.index("底部深度_m"));
    if (!diameter.number)
        throw platform::Failure("第" + std::to_string(layer) + "层" + word + "的" + diameter_column +
                                "不是数字: " + diameter.text);
    const std::string note_column = table.has("备注_in") ? "备注_in" : "说明";
    const std::string note = table.has(note_column) && !table.missing(row, note_column)
                                 ? table.raw(row, table.index(note_column))
                                 : "";
    return {format_section_text(diameter, top, bottom, note), diameter.text,
            mm_to_inch_fraction(*diameter.number)};
}
}  // namespace

namespace {
// The cement top of casing layer `layer` (from 1) as the line shows it, when it has one.
std::optional<std::string> cement_top(const Table* cement, std::size_t layer) {
    if (cement == nullptr || !cement->has("套管层") || !cement->has("顶部深度_m")) return std::nullopt;
    const std::size_t layer_col = cement->index("套管层");
    for (std::size_t row = 0; row < cement->rows(); ++row)
        if (cement->number(row, layer_col) == static_cast<double>(layer))
            return shown_value(*cement, row, cement->index("顶部深度_m")).text;
    return std::nullopt;
}
const canvas::Color kTubingColor{0, 0, 139.0 / 255.0, 1};
}  // namespace

namespace {
std::string numfmt_depth(double depth) {
    return depth == std::floor(depth) && std::fabs(depth) < 1e15
               ? platform::numfmt::integer(static_cast<std::int64_t>(depth))
               : platform::numfmt::shortest(depth);
}

std::vector<core_function::tapered::Segment> string_segments(const Json& document, const Table& casing,
                                                             std::size_t row) {
    const auto top = casing.number(row, "顶部深度_m"), bottom = casing.number(row, "底部深度_m");
    if (!top || !bottom) return {};
    return core_function::tapered::segments_of_string(document, *top, *bottom);
}
}  // namespace

std::vector<InfoItem> build_items(const Table& hole, const Table& casing, bool simple_info,
                                  const Table* cement, const Table* completion, const Json* document) {
    const auto colors = core_function::ColorUtils::get_casing_colors(static_cast<int>(casing.rows()));
    std::vector<InfoItem> items;
    const std::size_t layers = std::max(casing.rows(), hole.rows());
    for (std::size_t i = 0; i < layers; ++i) {
        const std::string n = std::to_string(i + 1);
        if (i < casing.rows()) {
            SectionLine line = section_line(casing, i, "外径_mm", "套管", i + 1);
            const std::string prefix = simple_info ? "" : "第" + n + "层套管：";
            // A tapered string: one line per segment, in the string's colour.
            const auto segments = document != nullptr ? string_segments(*document, casing, i)
                                                      : std::vector<core_function::tapered::Segment>{};
            for (const auto& segment : segments) {
                const std::string od = segment.od_text;
                const std::string text = format_section_text(
                    {od, segment.od_mm}, {numfmt_depth(segment.top_depth_m), segment.top_depth_m},
                    {numfmt_depth(segment.bottom_depth_m), segment.bottom_depth_m});
                items.push_back({ItemKind::Casing, prefix + text, colors[i].resolved(), 0});
            }
            if (!segments.empty()) {
                if (const auto top = cement_top(cement, i + 1))
                    items.back().text += " 水泥返高 " + *top + "m";
            } else {
                if (const auto top = cement_top(cement, i + 1)) line.text += " 水泥返高 " + *top + "m";
                items.push_back({ItemKind::Casing, prefix + line.text, colors[i].resolved(), 0});
            }
            std::cout << "  套管" << n << ": " << line.diameter << "mm -> " << line.inch << "″\n";
        }
        if (i < hole.rows()) {
            SectionLine line = section_line(hole, i, "直径_mm", "井筒", i + 1);
            const std::string prefix = simple_info ? "" : "第" + n + "层井筒：";
            items.push_back({ItemKind::Divider, "", kBlack, 0});
            items.push_back({ItemKind::Hole, prefix + line.text, kBlack, 0});
            std::cout << "  井筒" << n << ": " << line.diameter << "mm -> " << line.inch << "″\n";
        }
    }
    if (completion != nullptr && completion->has("类型")) {
        for (std::size_t row = 0; row < completion->rows(); ++row) {
            if (completion->text(row, "类型").value_or("") != "油管") continue;
            SectionLine line = section_line(*completion, row, "外径_mm", "油管", 1);
            items.push_back({ItemKind::Casing, "油管: " + line.text, kTubingColor, 0});
            std::cout << "  油管: " << line.diameter << "mm -> " << line.inch << "″\n";
        }
    }
    if (document != nullptr) {
        try {
            if (const auto datum = core_function::read_datum(*document))
                items.push_back({ItemKind::Casing, datum->description(), kBlack, 0});
        } catch (const std::exception& e) {
            std::cout << "⚠️ 深度基准有误: " << e.what() << "\n";
        }
    }
    return items;
}

double total_height(const std::vector<InfoItem>& items) {
    double height = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        switch (items[i].kind) {
            case ItemKind::Casing:
                height += kLineHeight;
                if (next_is_divider(items, i)) height += kBeforeDivider;
                break;
            case ItemKind::Divider:
                height += 2 * kDividerSpace;
                break;
            case ItemKind::Hole:
                height += kLineHeight;
                if (i + 1 < items.size()) height += kAfterHole;
                break;
        }
    }
    return height;
}

double place_items(std::vector<InfoItem>& items) {
    const double height = total_height(items);
    double y = 0.5 + height / 2;
    for (std::size_t i = 0; i < items.size(); ++i) {
        InfoItem& item = items[i];
        switch (item.kind) {
            case ItemKind::Casing:
                item.y = y;
                y -= kLineHeight;
                if (next_is_divider(items, i)) y -= kBeforeDivider;
                break;
            case ItemKind::Divider:
                y -= kDividerSpace;
                item.y = y;
                y -= kDividerSpace;
                break;
            case ItemKind::Hole:
                item.y = y;
                y -= kLineHeight;
                if (i + 1 < items.size()) y -= kAfterHole;
                break;
        }
    }
    return height;
}

std::string temp_file_name(const std::string& output_file) {
    const std::string from = ".png", to = "_temp.png";
    std::string result;
    std::size_t start = 0, found;
    while ((found = output_file.find(from, start)) != std::string::npos) {
        result += output_file.substr(start, found - start) + to;
        start = found + from.size();
    }
    if (start == 0) return output_file + to;  // the temporary file must never be the output itself
    return result + output_file.substr(start);
}

void create_info_image(const Table& hole, const Table& casing, bool simple_info,
                       const std::string& output_file, const Table* cement, const Table* completion,
                       const Json* document) {
    std::vector<InfoItem> items = build_items(hole, casing, simple_info, cement, completion, document);
    place_items(items);

    canvas::TextStyle style;
    style.size_pt = 12.0;
    style.ha = canvas::HAlign::Center;
    style.va = canvas::VAlign::Top;
    style.family = "sans-serif";

    // The lines of a figure of the usual size; a taller block gets a taller figure with the same
    // scale, so that every line and the whole frame lie inside the drawing area.
    std::vector<std::optional<canvas::Box>> extents(items.size());
    auto draw_line = [&](canvas::Figure& figure, std::size_t i) {
        style.color = items[i].color;
        const canvas::ItemId id = figure.text({0.5, items[i].y}, items[i].text, style);
        extents[i] = figure.text_extent(id);
    };
    auto draw_lines = [&](canvas::Figure& figure) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].kind != ItemKind::Divider) draw_line(figure, i);
    };
    auto usual_figure = [] {
        canvas::Figure figure(kFigureWidthIn, kFigureHeightIn);
        figure.set_area(kAreaLeft, kAreaBottom, kAreaWidth, kAreaHeight);
        figure.set_limits(0.0, 1.0, 0.0, 1.0);
        return figure;
    };
    double block_bottom = 1, block_top = 0;
    auto measure_block = [&] {
        block_bottom = 1;
        block_top = 0;
        for (const auto& extent : extents) {
            if (!extent) continue;
            block_bottom = std::min(block_bottom, extent->y0);
            block_top = std::max(block_top, extent->y1);
        }
    };
    // The frame and half its line width stay inside.
    const double reach = kFrameMargin + kFrameSlack;
    auto overflows = [&] { return block_top + reach > 1 || block_bottom - reach < 0; };
    auto tall_figure = [&] {
        const double span = (block_top - block_bottom) + 2 * reach;
        const double centre = (block_top + block_bottom) / 2;
        const double area_in = kAreaHeight * kFigureHeightIn * span;
        const double height_in = kFigureHeightIn - kAreaHeight * kFigureHeightIn + area_in;
        canvas::Figure figure(kFigureWidthIn, height_in);
        figure.set_area(kAreaLeft, kAreaBottom * kFigureHeightIn / height_in, kAreaWidth,
                        area_in / height_in);
        figure.set_limits(0.0, 1.0, centre - span / 2, centre + span / 2);
        return figure;
    };

    // A block far taller than the usual figure is measured by its first and last lines alone:
    // the lines lie further apart than one line is tall, so no other line reaches past them.
    // That is checked once the block is drawn; where it fails, the block is measured whole.
    std::size_t first = items.size(), last = items.size();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].kind != ItemKind::Divider) {
            if (first == items.size()) first = i;
            last = i;
        }
    const bool guessed = first != last && total_height(items) > kTallBlock;
    canvas::Figure figure = usual_figure();
    if (guessed) {
        canvas::Figure ends = usual_figure();
        draw_line(ends, first);
        draw_line(ends, last);
        measure_block();
    }
    const bool whole = !guessed || !overflows();
    if (whole) {
        draw_lines(figure);
        measure_block();
    }
    if (overflows()) {
        figure = tall_figure();
        draw_lines(figure);
        auto inside_ends = [&] {
            for (std::size_t i = first + 1; i < last; ++i)
                if (extents[i] && (extents[i]->y0 <= extents[last]->y0 + kApart ||
                                   extents[i]->y1 >= extents[first]->y1 - kApart))
                    return false;
            return extents[first]->y0 > extents[last]->y0 + kApart &&
                   extents[last]->y1 < extents[first]->y1 - kApart;
        };
        if (!whole && !inside_ends()) {
            canvas::Figure usual = usual_figure();
            draw_lines(usual);
            measure_block();
            figure = tall_figure();
            draw_lines(figure);
        }
    }

    const canvas::LineStyle rule{kBlack, 1.0, 1.0, canvas::solid()};
    auto width_of = [&](std::size_t i) { return extents[i] ? extents[i]->x1 - extents[i]->x0 : 0.0; };
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != ItemKind::Divider) continue;
        const double before = i > 0 ? width_of(i - 1) : 0.0;
        const double after = i + 1 < items.size() ? width_of(i + 1) : 0.0;
        const double half = kDividerShare * std::max(before, after) / 2;
        figure.line({0.5 - half, items[i].y}, {0.5 + half, items[i].y}, rule);
    }

    double left = 1, right = 0, bottom = 1, top = 0;
    for (const auto& extent : extents) {
        if (!extent) continue;
        left = std::min(left, extent->x0);
        right = std::max(right, extent->x1);
        bottom = std::min(bottom, extent->y0);
        top = std::max(top, extent->y1);
    }
    left -= kFrameMargin;
    right += kFrameMargin;
    bottom -= kFrameMargin;
    top += kFrameMargin;
    using platform::numfmt::fixed;
    std::cout << "黑框坐标 - 左:" << fixed(left, 4) << ", 右:" << fixed(right, 4)
              << ", 下:" << fixed(bottom, 4) << ", 上:" << fixed(top, 4) << "\n";
    canvas::ShapeStyle frame;
    frame.edge = kBlack;
    frame.edge_width_pt = 2.0;
    // Without texts the edges cross over; the outline is the same box either way.
    figure.rectangle(std::min(left, right), std::min(bottom, top), std::fabs(right - left),
                     std::fabs(top - bottom), frame);

    const std::string temp_file = temp_file_name(output_file);
    canvas::SaveOptions options;
    options.dpi = 300.0;
    options.tight = true;
    options.pad_inches = 0.2;
    options.include_area = false;
    options.compression = 1;  // the file lives only until the crop
    // Drawn on demand: the temporary file is not read back, and a tall picture is never whole in
    // memory.
    std::optional<canvas::PixelBox> kept;
    if (render::pictures::png_chosen()) {
        // Removed also when the crop fails or a signal ends the run.
        const platform::files::TemporaryName temporary(temp_file, true);
        const canvas::Figure::Mapped picture = figure.render_mapped(options);
        // The outer edge of the frame's line, in the picture's pixels.
        const canvas::Point a = picture.to_pixels({left, top}), b = picture.to_pixels({right, bottom});
        const double half = frame.edge_width_pt / 2 * options.dpi / 72.0;
        const canvas::Box outline{std::min(a.x, b.x) - half, std::min(a.y, b.y) - half,
                                  std::max(a.x, b.x) + half, std::max(a.y, b.y) + half};
        kept = save_and_crop(picture.rows, temp_file, options.compression, output_file, outline);
        if (platform::files::remove(temp_file)) std::cout << "已删除临时文件: " << temp_file << "\n";
    }
    // The vector pictures keep the part of the picture the PNG keeps, found the same way when no
    // PNG is written.
    const platform::options::Options& chosen = platform::options::current();
    if (chosen.writes("svg") || chosen.writes("pdf")) {
        if (!kept) kept = frame_box(figure.render(options));
        for (const std::string& file :
             render::pictures::save_vectors(figure, output_file, "井筒与套管信息", options, kept))
            std::cout << "矢量图已保存到: " << file << "\n";
    }
}

}  // namespace print_inf
