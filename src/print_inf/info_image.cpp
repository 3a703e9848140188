// The picture: items, their layout, the rules, the frame and the save.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "core_function/core_function.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/numfmt.hpp"
#include "print_inf/print_inf.hpp"

namespace print_inf {

namespace canvas = platform::canvas;
using platform::csv::Table;

namespace {
constexpr double kLineHeight = 0.04;
constexpr double kBeforeDivider = -0.006;
constexpr double kDividerSpace = 0.008;
constexpr double kAfterHole = 0.065;
constexpr double kFrameMargin = 0.03;
constexpr double kDividerShare = 0.9;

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
    return {format_section_text(diameter, top, bottom), diameter.text, mm_to_inch_fraction(*diameter.number)};
}
}  // namespace

std::vector<InfoItem> build_items(const Table& hole, const Table& casing, bool simple_info) {
    const auto colors = core_function::ColorUtils::get_casing_colors(static_cast<int>(casing.rows()));
    std::vector<InfoItem> items;
    const std::size_t layers = std::max(casing.rows(), hole.rows());
    for (std::size_t i = 0; i < layers; ++i) {
        const std::string n = std::to_string(i + 1);
        if (i < casing.rows()) {
            SectionLine line = section_line(casing, i, "外径_mm", "套管", i + 1);
            const std::string prefix = simple_info ? "" : "第" + n + "层套管：";
            items.push_back({ItemKind::Casing, prefix + line.text, colors[i].resolved(), 0});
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
                       const std::string& output_file) {
    std::vector<InfoItem> items = build_items(hole, casing, simple_info);
    place_items(items);

    canvas::Figure figure(10.0, 8.0);
    figure.set_area(0.125, 0.11, 0.775, 0.77);
    figure.set_limits(0.0, 1.0, 0.0, 1.0);

    canvas::TextStyle style;
    style.size_pt = 12.0;
    style.ha = canvas::HAlign::Center;
    style.va = canvas::VAlign::Top;
    style.family = "sans-serif";

    std::vector<std::optional<canvas::Box>> extents(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == ItemKind::Divider) continue;
        style.color = items[i].color;
        const canvas::ItemId id = figure.text({0.5, items[i].y}, items[i].text, style);
        extents[i] = figure.text_extent(id);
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
    // Removed also when the crop fails or a signal ends the run.
    const platform::files::TemporaryName temporary(temp_file, true);
    save_and_crop(figure.render(options), temp_file, options.compression, output_file);
    if (platform::files::remove(temp_file)) std::cout << "已删除临时文件: " << temp_file << "\n";
}

}  // namespace print_inf
