// SPDX-License-Identifier: Apache-2.0
// The plot stage: fields, legend configuration, well classification, the input tables and
// the order of the whole run.

#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>
#include <utility>

#include "core_function/survey.hpp"
#include "platform/argv.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "platform/numfmt.hpp"
#include "plot_well/plot_well.hpp"

namespace plot_well {

using platform::Failure;
using platform::json::find;
using platform::json::kind_name;
using platform::json::text_form;

namespace {

// Legend switches and their defaults, in the order they are added.
const std::vector<std::pair<std::string, bool>>& legend_defaults() {
    static const std::vector<std::pair<std::string, bool>> defaults = {{"casingLegend", true},
                                                                       {"holeLegend", true},
                                                                       {"kickoffLegend", true},
                                                                       {"targetPointsLegend", true},
                                                                       {"fill", false}};
    return defaults;
}

Json default_legend_config() {
    Json config = Json::object();
    for (const auto& [key, value] : legend_defaults()) config[key] = value;
    return config;
}

// The loaders that can do without their table warn and give an empty one.
Table read_or_warn(const std::string& path, const std::string& success_before,
                   const std::string& success_after, const std::string& warning) {
    try {
        Table table = platform::csv::read_table(path);
        std::cout << success_before << table.rows() << success_after << "\n";
        return table;
    } catch (const std::exception& e) {
        std::cout << warning << e.what() << "\n";
        return {};
    }
}

}  // namespace

StratigraphyPlotter::StratigraphyPlotter(std::string stratigraphy_csv, std::string drilling_fluid_csv,
                                         std::string deviation_csv, std::string hole_sections_csv,
                                         std::string casing_sections_csv, std::string well_data_json,
                                         std::string location_csv)
    : stratigraphy_csv(std::move(stratigraphy_csv)),
      drilling_fluid_csv(std::move(drilling_fluid_csv)),
      deviation_csv(std::move(deviation_csv)),
      hole_sections_csv(std::move(hole_sections_csv)),
      casing_sections_csv(std::move(casing_sections_csv)),
      well_data_json(std::move(well_data_json)),
      location_csv(std::move(location_csv)) {
    legend_config = load_legend_config();
    render::canvas::set_font_family("sans-serif", {"SimHei", "Microsoft YaHei", "DejaVu Sans"});
}

Json StratigraphyPlotter::load_well_data() const {
    try {
        return platform::json::load(well_data_json);
    } catch (const std::exception& e) {
        std::cout << "⚠️ 读取井数据失败: " << e.what() << "\n";
        return Json::object();
    }
}

Json StratigraphyPlotter::load_legend_config() const {
    try {
        Json document = load_well_data();
        if (!document.is_object()) throw platform::json::wrong_kind("井数据", "字典", document);
        Json config = Json::object();
        if (const Json* given = find(document, "legendConfig")) {
            if (!given->is_object()) throw platform::json::wrong_kind("legendConfig", "字典", *given);
            config = *given;
        }
        for (const auto& [key, value] : legend_defaults())
            if (!config.contains(key)) config[key] = value;
        Json shown = config;
        shown.erase("Key");
        std::cout << "✓ 图例配置加载完成: " << text_form(shown) << "\n";
        return config;
    } catch (const std::exception& e) {
        std::cout << "⚠️ 加载图例配置失败，使用默认配置: " << e.what() << "\n";
        return default_legend_config();
    }
}

bool StratigraphyPlotter::legend_on(const std::string& key) const {
    if (const Json* value = find(legend_config, key)) return platform::json::truthy(*value);
    for (const auto& [name, value] : legend_defaults())
        if (name == key) return value;
    return false;
}

void StratigraphyPlotter::detect_side_tracking_status() {
    try {
        const Json* structure = find(well_data, "wellboreStructure");
        if (structure != nullptr && !structure->is_object())
            throw platform::json::wrong_kind("wellboreStructure", "字典", *structure);
        const Json* guide = structure ? find(*structure, "pilotHoleGuideLine") : nullptr;
        if (guide != nullptr && guide->is_object() && !guide->empty()) {
            const Json* side = find(*guide, "side_tracking");
            is_side_tracking = side != nullptr && platform::json::truthy(*side);
            std::cout << "✓ 检测到侧钻状态: " << (is_side_tracking ? "侧钻" : "造斜") << "\n";
        } else {
            is_side_tracking = false;
            std::cout << "✓ pilotHoleGuideLine 缺失或 side_tracking 缺失，默认侧钻状态: 造斜\n";
        }
    } catch (const std::exception& e) {
        is_side_tracking = false;
        std::cout << "⚠️ 检测侧钻状态失败: " << e.what() << "，默认侧钻状态: 造斜\n";
    }
}

std::string StratigraphyPlotter::detect_well_type(const Json& document) {
    if (!document.is_object()) throw platform::json::wrong_kind("井数据", "字典", document);
    if (&document != &well_data) well_data = document;
    const Json* depth = find(well_data, "totalDepth_m");
    total_depth_m = depth ? *depth : Json(0);
    std::cout << "✓ 总井深: " << text_form(total_depth_m) << "m\n";

    detect_side_tracking_status();

    const std::string type = core_function::normalized_well_type(well_data);
    if (type.empty()) return "straight well";
    if (type == "horizontal well" || type == "deviated well") {
        // A survey needs none of the designed profile's keys.
        if (core_function::survey::has_survey(well_data)) return type;
        if (!core_function::check_deviation_fields(well_data, type, total_depth_m, true))
            return "straight well";
        return type;
    }
    if (type == "straight well") {
        if (!well_data.contains("deviationData")) well_data["deviationData"] = Json::object();
        Json& deviation = well_data["deviationData"];
        if (!deviation.is_object()) throw platform::json::wrong_kind("deviationData", "字典", deviation);
        deviation["deviationAngle_deg"] = 0;
        for (const char* key : {"kickoffPoint_m", "targetPointA_m", "targetPointA_verticalDepth_m",
                                "REAL_kickoffPoint_m", "targetPointB_m"})
            deviation[key] = total_depth_m;
        deviation["DistanceAB_m"] = 0;
        const std::string depth_text = text_form(total_depth_m);
        std::cout << "✓ 直井模式：设置deviationData默认值\n"
                  << "  井斜角度: 0度\n"
                  << "  造斜点深度: " << depth_text << "m\n"
                  << "  目标点A深度: " << depth_text << "m\n"
                  << "  A点垂深: " << depth_text << "m\n"
                  << "  真实造斜点深度: " << depth_text << "m\n"
                  << "  目标点B深度: " << depth_text << "m\n"
                  << "  AB点距离: 0m\n";
        return "straight well";
    }
    std::cout << "⚠️ 未知的井类型: " << type << "，默认为straight well\n";
    return "straight well";
}

void StratigraphyPlotter::adjust_trajectory_width() {
    bool horizontal_layout = well_type == "horizontal well";
    if (well_type == "deviated well") {
        try {
            const Table table = platform::csv::read_table(deviation_csv);
            const std::size_t name_col = table.index("参数名称");
            const std::size_t value_col = table.index("映射值_cm");
            for (std::size_t r = 0; r < table.rows(); ++r) {
                if (table.text(r, name_col) != std::optional<std::string>("井斜角度")) continue;
                if (!table.missing(r, value_col)) {
                    const auto angle = table.number(r, value_col);
                    if (!angle) throw Failure("井斜角度的映射值不是数值: " + table.raw(r, value_col));
                    if (*angle >= 89) {
                        std::cout << "✓ 检测到deviated well井斜角度≥89° ("
                                  << platform::numfmt::shortest(*angle) << "°)，按horizontal well处理\n";
                        horizontal_layout = true;
                    }
                }
                break;
            }
        } catch (const std::exception& e) {
            std::cout << "⚠️ 读取井斜角度失败: " << e.what() << "，按常规deviated well处理\n";
        }
    }
    is_horizontal_well = horizontal_layout;
    trajectory_width_cm = core_function::structure_area_width_cm(horizontal_layout, well_type);
}

Table StratigraphyPlotter::load_stratigraphy_data() const {
    Table table = platform::csv::read_table_or_fail(stratigraphy_csv, "读取地层数据失败: ");
    std::cout << "✓ 成功加载 " << table.rows() << " 个地层数据\n";
    return table;
}

Table StratigraphyPlotter::load_drilling_fluid_data() const {
    Table table = platform::csv::read_table_or_fail(drilling_fluid_csv, "读取钻井液数据失败: ");
    std::cout << "✓ 成功加载 " << table.rows() << " 个钻井液段数据\n";
    return table;
}

Table StratigraphyPlotter::load_deviation_data() const {
    if (well_type == "straight well") {
        std::cout << "✓ 直井模式：跳过井眼轨迹数据加载\n";
        return {};
    }
    Table table = platform::csv::read_table_or_fail(deviation_csv, "读取井眼轨迹数据失败: ");
    std::cout << "✓ 成功加载井眼轨迹数据\n";
    return table;
}

Table StratigraphyPlotter::read_location_once() const {
    std::optional<Table> table = std::exchange(read_location_, std::nullopt);
    std::optional<std::string> failure = std::exchange(read_location_failure_, std::nullopt);
    if (failure) throw Failure(*failure);
    if (table) return std::move(*table);
    return platform::csv::read_table(location_csv);
}

Table StratigraphyPlotter::load_location_data() const {
    try {
        Table table = read_location_once();
        std::cout << "✓ 成功加载轨迹点数据，共 " << table.rows() << " 个点\n";
        return table;
    } catch (const std::exception& e) {
        std::cout << "⚠️ 读取轨迹点数据失败: " << e.what() << "\n";
        return {};
    }
}

Table StratigraphyPlotter::load_hole_sections_data() const {
    return read_or_warn(hole_sections_csv, "✓ 成功加载 ", " 个井筒段数据",
                        "⚠️ 读取井筒段数据失败: ");
}

Table StratigraphyPlotter::load_casing_sections_data() const {
    return read_or_warn(casing_sections_csv, "✓ 成功加载 ", " 个套管段数据",
                        "⚠️ 读取套管段数据失败: ");
}

void StratigraphyPlotter::process() {
    try {
        std::cout << "开始处理文件:\n"
                  << "  地层数据: " << stratigraphy_csv << "\n"
                  << "  钻井液数据: " << drilling_fluid_csv << "\n"
                  << "  井眼轨迹数据: " << deviation_csv << "\n"
                  << "  井筒段数据: " << hole_sections_csv << "\n"
                  << "  套管段数据: " << casing_sections_csv << "\n"
                  << "  井数据: " << well_data_json << "\n"
                  << "  轨迹点数据: " << location_csv << "\n";

        // The stage keeps one copy of the document, not two, and of it only the parts the plot
        // reads (the layers and fluid intervals come from the tables), so that a large document
        // is not held whole while the picture is drawn.
        well_data = load_well_data();
        platform::json::forget_loaded();
        if (well_data.is_object()) {
            Json kept = Json::object();
            for (const char* key : {"wellType", "totalDepth_m", "deviationData", "wellboreStructure",
                                    "legendConfig", "wellName", "fieldName", "datum"})
                if (auto found = well_data.find(key); found != well_data.end()) kept[key] = std::move(*found);
            well_data = std::move(kept);
            platform::release_free_memory();
        }
        well_type = detect_well_type(well_data);
        std::cout << "✓ 检测到井类型: " << well_type << "\n";

        adjust_trajectory_width();
        if (is_horizontal_well) {
            std::cout << "✓ horizontal well模式：井身结构绘图区宽度调整为 "
                      << platform::numfmt::shortest(trajectory_width_cm) << "cm\n";
        } else if (well_type == "deviated well") {
            std::cout << "✓ deviated well模式：井身结构绘图区宽度调整为 "
                      << platform::numfmt::shortest(trajectory_width_cm) << "cm\n";
        }

        const Table stratigraphy = load_stratigraphy_data();
        const Table drilling_fluid = load_drilling_fluid_data();
        const Table deviation = load_deviation_data();
        const Table hole_sections = load_hole_sections_data();
        const Table casing_sections = load_casing_sections_data();

        const std::optional<VirtualPoint> virtual_point = _calculate_virtual_point_from_location();

        bool draw_virtual_point = false;
        if (const Json* config = find(well_data, "legendConfig")) {
            if (!config->is_object()) throw platform::json::wrong_kind("legendConfig", "字典", *config);
            const Json* key = find(*config, "Key");
            if (core_function::key_matches(key)) {
                draw_virtual_point = true;
                std::cout << "✓ 检测到有效的访问密钥，将绘制虚拟点\n";
            } else {
                std::string key_text = key ? text_form(*key) : "None";
                key_text = core_function::shown_key(key_text);
                std::cout << "✓ Key为'" << key_text << "'，不绘制虚拟点但使用虚拟点进行窗口调整\n";
            }
        } else {
            std::cout << "✓ 未找到legendConfig，不绘制虚拟点但使用虚拟点进行窗口调整\n";
        }

        std::cout << "\n生成地层分层图、钻井液设计图、井眼轨迹图、井筒和套管...\n";
        create_combined_plot(stratigraphy, drilling_fluid, deviation, hole_sections, casing_sections,
                             "well_structure_plot.png", virtual_point, draw_virtual_point);
        std::cout << "\n绘图完成！\n";
    } catch (const std::exception& e) {
        std::cout << "❌ 绘图失败: " << e.what() << "\n";
    }
}

void main() {
    const std::string path = platform::argv::document_path();
    platform::argv::require_document(path);
    StratigraphyPlotter plotter("stratigraphy.csv", "drilling_fluid_pressure.csv", "deviationData.csv",
                                "hole_sections.csv", "casing_sections.csv", path, "location.csv");
    plotter.process();
}

}  // namespace plot_well
