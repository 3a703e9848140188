// SPDX-License-Identifier: Apache-2.0
// The pilot hole guide line: two vertical dashed lines one hole diameter apart.
#include <cmath>
#include <iostream>

#include "platform/errors.hpp"
#include "platform/numfmt.hpp"
#include "plot_well/plot_well.hpp"

namespace plot_well {

namespace canvas = render::canvas;
namespace json = platform::json;
namespace numfmt = platform::numfmt;

namespace {

// A value in metres or millimetres with the text it is shown as.
struct Quantity {
    double value = 0;
    std::string text;
};

bool absent(const Json* value) { return value == nullptr || value->is_null(); }

Quantity document_number(const Json& value, const std::string& key) {
    if (!value.is_number())
        throw platform::Failure("导眼辅助线" + key + "不是数值: " + json::text_form(value));
    return {value.get<double>(), json::text_form(value)};
}

// A table cell shown as the table's column type gives it.
std::string cell_text(const Table& table, std::size_t row, std::size_t col) {
    const std::optional<double> number = table.number(row, col);
    if (!number) return table.missing(row, col) ? "nan" : table.raw(row, col);
    // An integer column may hold unsigned 64-bit values past what a signed one can.
    if (table.type(col) == platform::csv::ColumnType::Integer && std::fabs(*number) < 9e18)
        return numfmt::integer(static_cast<std::int64_t>(*number));
    return numfmt::shortest(*number);
}

}  // namespace

std::optional<PilotGuideLine> StratigraphyPlotter::load_and_map_pilot_hole_guide_line() const {
    if (well_type != "horizontal well" && well_type != "deviated well") return std::nullopt;

    const Json empty = Json::object();
    const Json* structure = json::find(well_data, "wellboreStructure");
    if (structure == nullptr) structure = &empty;
    if (!structure->is_object())
        throw platform::Failure("wellboreStructure字段应该是一个字典，实际为" + json::kind_name(*structure));
    const Json* settings = json::find(*structure, "pilotHoleGuideLine");
    if (absent(settings) || !json::truthy(*settings)) {
        std::cout << "✓ 未找到导眼辅助线数据，跳过绘制\n";
        return std::nullopt;
    }
    if (!settings->is_object())
        throw platform::Failure("pilotHoleGuideLine字段应该是一个字典，实际为" + json::kind_name(*settings));
    const Json* display = json::find(*settings, "display");
    if (absent(display) || !json::truthy(*display)) {
        std::cout << "✓ 导眼辅助线display为false，跳过绘制\n";
        return std::nullopt;
    }

    // Top depth; the kickoff's mapped value stands in when its metres are unknown.
    Quantity top;
    std::optional<double> mapped_kickoff;
    if (const Json* value = json::find(*settings, "topDepth_m"); !absent(value)) {
        top = document_number(*value, "topDepth_m");
    } else {
        try {
            const Table deviation = platform::csv::read_table(deviation_csv);
            const std::size_t name_column = deviation.index("参数名称");
            std::optional<std::size_t> kickoff_row;
            for (std::size_t row = 0; row < deviation.rows() && !kickoff_row; ++row)
                if (deviation.text(row, name_column) == "造斜点深度") kickoff_row = row;
            const std::optional<double> mapped =
                kickoff_row ? deviation.number(*kickoff_row, "映射值_cm") : std::nullopt;
            if (!mapped) {
                std::cout
                    << "⚠️ 导眼辅助线topDepth_m缺失且无法从造斜点获取，跳过绘制\n";
                return std::nullopt;
            }
            if (const std::optional<double> metres = deviation.number(*kickoff_row, "数值_m")) {
                top = {*metres, numfmt::shortest(*metres)};
                std::cout << "✓ 导眼辅助线topDepth_m缺失，使用造斜点深度: " << top.text << "m\n";
            } else {
                mapped_kickoff = *mapped;
                top = {0, "0"};
                std::cout << "✓ 导眼辅助线topDepth_m缺失，使用造斜点映射值: " << numfmt::shortest(*mapped)
                          << "cm\n";
            }
        } catch (const std::exception& error) {
            std::cout << "⚠️ 读取造斜点深度失败: " << error.what() << "，跳过导眼辅助线绘制\n";
            return std::nullopt;
        }
    }

    // Bottom depth: the total depth, else the deepest stratigraphic bottom.
    Quantity bottom;
    if (const Json* value = json::find(*settings, "bottomDepth_m"); !absent(value)) {
        bottom = document_number(*value, "bottomDepth_m");
    } else if (total_depth_m.is_number() && total_depth_m.get<double>() > 0) {
        bottom = {total_depth_m.get<double>(), json::text_form(total_depth_m)};
        std::cout << "✓ 导眼辅助线bottomDepth_m缺失，使用totalDepth_m: " << bottom.text << "m\n";
    } else {
        if (!total_depth_m.is_number() && json::truthy(total_depth_m))
            throw platform::Failure("totalDepth_m不是数值: " + json::text_form(total_depth_m));
        try {
            const Table stratigraphy = platform::csv::read_table(stratigraphy_csv);
            const std::size_t bottom_column = stratigraphy.index("底部深度_m");
            std::optional<std::size_t> deepest;
            for (std::size_t row = 0; row < stratigraphy.rows(); ++row) {
                const auto depth = stratigraphy.number(row, bottom_column);
                if (depth && (!deepest || *depth > *stratigraphy.number(*deepest, bottom_column)))
                    deepest = row;
            }
            if (!deepest) {
                std::cout << "⚠️ 无法获取导眼辅助线bottomDepth_m的默认值，跳过绘制\n";
                return std::nullopt;
            }
            bottom = {*stratigraphy.number(*deepest, bottom_column),
                      cell_text(stratigraphy, *deepest, bottom_column)};
            std::cout << "✓ 导眼辅助线bottomDepth_m和totalDepth_m均缺失，使用地层最大深度: " << bottom.text
                      << "m\n";
        } catch (const std::exception& error) {
            std::cout << "⚠️ 读取地层最大深度失败: " << error.what()
                      << "，跳过导眼辅助线绘制\n";
            return std::nullopt;
        }
    }

    // Diameter: the raw hole section holding the top depth, its bottom excluded.
    Quantity diameter;
    if (const Json* value = json::find(*settings, "diameter_mm"); !absent(value)) {
        diameter = document_number(*value, "diameter_mm");
    } else {
        std::optional<Quantity> found;
        try {
            const Table holes = platform::csv::read_table("hole_sections_raw.csv");
            const std::size_t top_column = holes.index("顶部深度_m");
            const std::size_t bottom_column = holes.index("底部深度_m");
            const std::size_t diameter_column = holes.index("直径_mm");
            for (std::size_t row = 0; row < holes.rows() && !found; ++row) {
                const auto section_top = holes.number(row, top_column);
                const auto section_bottom = holes.number(row, bottom_column);
                if (section_top && section_bottom && *section_top <= top.value &&
                    top.value < *section_bottom) {
                    found = Quantity{holes.number(row, diameter_column).value_or(std::nan("")),
                                     cell_text(holes, row, diameter_column)};
                }
            }
        } catch (const std::exception& error) {
            std::cout << "⚠️ 读取井段数据失败: " << error.what() << "，跳过导眼辅助线绘制\n";
            return std::nullopt;
        }
        if (!found) {
            std::cout << "⚠️ "
                         "导眼辅助线diameter_mm缺失，且无法从井段数据中找到造斜点深度"
                      << top.text << "m对应的井段，跳过绘制\n";
            return std::nullopt;
        }
        diameter = *found;
        std::cout << "✓ 导眼辅助线diameter_mm缺失，从井段数据中获取: " << diameter.text << "mm (造斜点深度"
                  << top.text << "m所在井段)\n";
    }

    const core_function::HoleSectionsExtractor extractor(well_data_json);
    const core_function::StratigraphyMapping scale = extractor.load_stratigraphy_mapping("stratigraphy.csv");
    PilotGuideLine line;
    line.top_depth_m = top.value;
    line.bottom_depth_m = bottom.value;
    line.mapped_top_cm =
        mapped_kickoff ? *mapped_kickoff : extractor.calculate_mapped_depth(top.value, scale);
    line.mapped_bottom_cm = extractor.calculate_mapped_depth(bottom.value, scale);
    line.mapped_diameter_cm = diameter.value / 10 / 20;
    if (const Json* highlight = json::find(*settings, "highlight")) line.highlight = *highlight;

    std::cout << "✓ 导眼辅助线数据已加载并映射:\n";
    if (mapped_kickoff)
        std::cout << "  起始深度: 使用造斜点映射值 -> " << numfmt::fixed(line.mapped_top_cm, 4) << "cm\n";
    else
        std::cout << "  起始深度: " << top.text << "m -> " << numfmt::fixed(line.mapped_top_cm, 4) << "cm\n";
    std::cout << "  结束深度: " << bottom.text << "m -> " << numfmt::fixed(line.mapped_bottom_cm, 4)
              << "cm\n";
    std::cout << "  直径: " << diameter.text << "mm -> " << numfmt::fixed(line.mapped_diameter_cm, 4)
              << "cm (映射后)\n";
    std::cout << "  高亮显示: " << json::text_form(line.highlight) << "\n";
    return line;
}

void StratigraphyPlotter::draw_pilot_hole_guide_line(Figure& area, double origin_x) {
    const std::optional<PilotGuideLine> line = load_and_map_pilot_hole_guide_line();
    if (!line) return;
    const double half = line->mapped_diameter_cm / 2;
    const bool highlight = json::truthy(line->highlight);
    const canvas::LineStyle style =
        highlight ? canvas::LineStyle{canvas::parse_color("black"), 1.2, 1.0, canvas::pattern({7.2, 4.8})}
                  : canvas::LineStyle{canvas::parse_color("gray"), 1.0, 0.7, canvas::pattern({5, 3})};
    for (const double x : {origin_x - half, origin_x + half})
        area.line({x, line->mapped_top_cm}, {x, line->mapped_bottom_cm}, style, canvas::Layer::Lines);
    std::cout << "✓ 导眼辅助线已绘制（竖直垂线，" << (highlight ? "黑色粗长虚线" : "灰色细虚线") << "）\n";
}

}  // namespace plot_well
