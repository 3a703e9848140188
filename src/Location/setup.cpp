// SPDX-License-Identifier: Apache-2.0
// Stage entry and set-up: the document, the well type, the key depths and the sections.
#include <cmath>
#include <iostream>
#include <limits>

#include "Location/Location.hpp"
#include "platform/argv.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/numfmt.hpp"

namespace Location {

using platform::Failure;
using platform::csv::Table;
using platform::json::text_form;
namespace numfmt = platform::numfmt;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A numeric cell of a section file; a missing cell is NaN, which lies in no interval.
double section_number(const Table& table, std::size_t row, std::size_t col) {
    if (table.missing(row, col)) return kNaN;
    auto value = table.number(row, col);
    if (!value) throw Failure(table.columns()[col] + " 列的值无法转换为数值: " + table.raw(row, col));
    return *value;
}

std::vector<SectionRecord> read_sections(const std::string& path, const std::string& diameter_column) {
    Table table = platform::csv::read_table(path);
    const std::size_t top = table.index("顶部深度_m");
    const std::size_t bottom = table.index("底部深度_m");
    const std::size_t diameter = table.index(diameter_column);
    const std::size_t note = table.index("备注_in");
    std::vector<SectionRecord> sections;
    for (std::size_t r = 0; r < table.rows(); ++r) {
        if (table.missing(r, top)) continue;
        SectionRecord record;
        record.top_depth_m = section_number(table, r, top);
        record.bottom_depth_m = section_number(table, r, bottom);
        record.mapped_diameter_cm = section_number(table, r, diameter);
        record.note = table.text(r, note).value_or("");
        sections.push_back(std::move(record));
    }
    return sections;
}

}  // namespace

WellTrajectoryGenerator::WellTrajectoryGenerator(std::string deviation_csv, std::string hole_sections_csv,
                                                 std::string casing_sections_csv, std::string well_data_json)
    : deviation_csv(std::move(deviation_csv)),
      hole_sections_csv(std::move(hole_sections_csv)),
      casing_sections_csv(std::move(casing_sections_csv)),
      well_data_json(std::move(well_data_json)) {}

std::optional<double> WellTrajectoryGenerator::json_number(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number()) return value.get<double>();
    return std::nullopt;
}

double WellTrajectoryGenerator::key_depth_value(const Json& depth, const char* what) const {
    auto value = json_number(depth);
    if (!value) throw Failure(std::string(what) + "井深不是数值: " + text_form(depth));
    return *value;
}

void WellTrajectoryGenerator::process() {
    try {
        std::cout << "开始处理轨迹点生成:\n"
                  << "  井眼轨迹数据: " << deviation_csv << "\n"
                  << "  井筒段数据: " << hole_sections_csv << "\n"
                  << "  套管段数据: " << casing_sections_csv << "\n"
                  << "  井数据: " << well_data_json << "\n";

        // The stage keeps one copy of the document, not two.
        well_data = load_well_data();
        platform::json::forget_loaded();
        well_type = detect_well_type(well_data);
        std::cout << "✓ 检测到井类型: " << well_type << "\n";

        adjust_trajectory_width();
        if (is_horizontal_well) {
            std::cout << "✓ horizontal well模式：井身结构绘图区宽度调整为 "
                      << numfmt::shortest(trajectory_width_cm) << "cm\n";
        } else if (well_type == "deviated well") {
            std::cout << "✓ deviated well模式：井身结构绘图区宽度调整为 "
                      << numfmt::shortest(trajectory_width_cm) << "cm\n";
        }

        load_key_depths();
        load_hole_and_casing_data();

        Table deviation_table = load_deviation_data();
        load_hole_sections_data();
        load_casing_sections_data();

        std::cout << "\n生成轨迹点...\n";
        std::optional<core_function::survey::Source> survey;
        if (core_function::survey::has_survey(well_data))
            survey = core_function::survey::load(well_data, well_data_json);
        surveyed = survey.has_value();
        if (survey)
            generate_survey_points(*survey);
        else
            generate_trajectory_points(deviation_table, 20.0);
        save_trajectory_points_to_csv("location.csv");
        std::cout << "\n轨迹点生成完成！\n";
    } catch (const std::exception& error) {
        std::cout << "❌ 轨迹点生成失败: " << platform::message_of(error) << "\n";
    }
}

Json WellTrajectoryGenerator::load_well_data() const {
    try {
        Json document = platform::json::load(well_data_json);
        if (!document.is_object())
            throw platform::json::wrong_kind("井数据", "字典", document);
        return document;
    } catch (const std::exception& error) {
        std::cout << "⚠️ 读取井数据失败: " << platform::message_of(error) << "\n";
        return Json::object();
    }
}

std::string WellTrajectoryGenerator::detect_well_type(const Json& document) {
    if (&document != &well_data) well_data = document;
    const Json* total = platform::json::find(well_data, "totalDepth_m");
    total_depth_m = total != nullptr ? *total : Json(0);
    std::cout << "✓ 总井深: " << text_form(total_depth_m) << "m\n";

    const std::string type = core_function::normalized_well_type(well_data);
    if (type.empty()) return "straight well";
    if ((type == "horizontal well" || type == "deviated well") &&
        core_function::survey::has_survey(well_data)) {
        // A survey needs none of the designed profile's keys.
        is_horizontal_well = type == "horizontal well";
        return type;
    }
    if (type == "horizontal well" || type == "deviated well") {
        // This stage needs a REAL_kickoffPoint_m that holds a value before taking it.
        if (!core_function::check_deviation_fields(well_data, type, total_depth_m, false))
            return "straight well";
        is_horizontal_well = type == "horizontal well";
        return type;
    }
    if (type != "straight well")
        std::cout << "⚠️ 未知的井类型: " << type << "，默认为straight well\n";
    is_horizontal_well = false;
    return "straight well";
}

void WellTrajectoryGenerator::adjust_trajectory_width() {
    is_horizontal_well = well_type == "horizontal well";
    trajectory_width_cm = core_function::structure_area_width_cm(is_horizontal_well, well_type);
}

void WellTrajectoryGenerator::load_key_depths() {
    try {
        Table table = platform::csv::read_table(deviation_csv);
        key_depths = KeyDepths{};
        const std::size_t name_col = table.index("参数名称");
        const std::size_t value_col = table.index("数值_m");
        bool kickoff_found = false;
        for (std::size_t r = 0; r < table.rows(); ++r) {
            auto name = table.text(r, name_col);
            auto value = table.number(r, value_col);
            if (!name || !value) continue;
            if (*name == "造斜点深度") {
                key_depths.kickoff = *value;
                kickoff_found = true;
            } else if (*name == "目标点A深度") {
                key_depths.target_a = *value;
            } else if (*name == "目标点B深度") {
                key_depths.target_b = *value;
            }
        }

        if (!kickoff_found && well_type != "straight well") {
            const Json* deviation = platform::json::find(well_data, "deviationData");
            const Json* real =
                deviation != nullptr ? platform::json::find(*deviation, "REAL_kickoffPoint_m") : nullptr;
            const double target_a = key_depth_value(key_depths.target_a, "A点");
            if (real != nullptr && !real->is_null()) {
                key_depths.kickoff = *real;
                std::cout << "✓ 使用实际造斜点井深: " << text_form(*real) << "m\n";
            } else if (target_a > 0) {
                const double kickoff = target_a * 2 / 3;
                key_depths.kickoff = kickoff;
                std::cout << "✓ 使用A点井深的2/3作为造斜点井深: " << numfmt::fixed(kickoff, 2) << "m\n";
            } else {
                std::cout << "⚠️ 无法确定造斜点井深\n";
            }
        }

        std::cout << "✓ 关键点深度加载完成:\n"
                  << "  起始点: " << text_form(key_depths.start) << "m\n"
                  << "  造斜点: " << text_form(key_depths.kickoff) << "m\n"
                  << "  A点: " << text_form(key_depths.target_a) << "m\n"
                  << "  B点: " << text_form(key_depths.target_b) << "m\n";
    } catch (const std::exception& error) {
        std::cout << "⚠️ 加载关键点深度失败: " << platform::message_of(error) << "\n";
        key_depths = KeyDepths{};
    }
}

void WellTrajectoryGenerator::load_hole_and_casing_data() {
    try {
        std::vector<SectionRecord> holes = read_sections(hole_sections_csv, "映射直径_cm");
        std::vector<SectionRecord> casings = read_sections(casing_sections_csv, "映射外径_cm");
        hole_sections = std::move(holes);
        casing_sections = std::move(casings);
        casing_segments.clear();
        for (const SectionRecord& casing : casing_sections)
            casing_segments.push_back(core_function::tapered::segments_of_string(
                well_data, casing.top_depth_m, casing.bottom_depth_m));
        std::cout << "✓ 井筒数据加载完成: " << hole_sections.size() << " 个井筒段\n"
                  << "✓ 套管数据加载完成: " << casing_sections.size() << " 个套管段\n";
    } catch (const std::exception& error) {
        std::cout << "⚠️ 加载井筒和套管数据失败: " << platform::message_of(error) << "\n";
        hole_sections.clear();
        casing_sections.clear();
    }
}

Table WellTrajectoryGenerator::load_deviation_data() const {
    Table table = platform::csv::read_table_or_fail(deviation_csv, "读取井眼轨迹数据失败: ");
    if (well_type == "straight well")
        std::cout << "✓ 直井模式：加载井眼轨迹数据用于获取造斜点映射值\n";
    else
        std::cout << "✓ 成功加载井眼轨迹数据\n";
    return table;
}

Table WellTrajectoryGenerator::load_hole_sections_data() const {
    Table table = platform::csv::read_table_or_fail(hole_sections_csv, "读取井筒段数据失败: ");
    std::cout << "✓ 成功加载 " << table.rows() << " 个井筒段数据\n";
    return table;
}

Table WellTrajectoryGenerator::load_casing_sections_data() const {
    Table table = platform::csv::read_table_or_fail(casing_sections_csv, "读取套管段数据失败: ");
    std::cout << "✓ 成功加载 " << table.rows() << " 个套管段数据\n";
    return table;
}

void main() {
    const std::string path = platform::argv::document_path();
    platform::argv::require_document(path);
    WellTrajectoryGenerator generator("deviationData.csv", "hole_sections.csv", "casing_sections.csv", path);
    generator.process();
}

}  // namespace Location
