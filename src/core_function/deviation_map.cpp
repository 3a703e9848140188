// SPDX-License-Identifier: Apache-2.0
#include <array>
#include <cmath>
#include <iostream>
#include <numbers>
#include <optional>

#include "core_function/core_function.hpp"
#include "core_function/deviation_params.hpp"
#include "core_function/extract_common.hpp"
#include "platform/errors.hpp"
#include "platform/numfmt.hpp"

namespace core_function {

using platform::Failure;
using platform::numfmt::fixed;
using platform::numfmt::shortest;
using namespace deviation;

namespace {

using Values = std::array<std::optional<double>, kCount>;
using Row = std::vector<std::string>;

const std::string kNull = "null";

// The well type of the document as the map step sees it; throws when it cannot be told.
std::string document_well_type(const std::string& json_file_path) {
    const auto document = platform::json::load_shared(json_file_path);
    if (!document->is_object()) throw Failure("文档顶层不是字典");
    return normalized_well_type(*document);
}

std::string cm4(double value) { return extract::rounded_text(value, 4); }

}  // namespace

void DeviationDataExtractor::process_step2_map(const std::string& raw_csv_file,
                                               const std::string& output_file) const {
    std::cout << "【第二步】映射井斜数据: " << raw_csv_file << " -> " << output_file << "\n";
    extract::run_phase("第二步", [&] { map_raw_data(raw_csv_file, stratigraphy_csv_path, output_file); });
}

void DeviationDataExtractor::map_raw_data(const std::string& raw_csv_file,
                                          const std::string& stratigraphy_csv_path_,
                                          const std::string& output_file) const {
    std::cout << "\n开始从 " << raw_csv_file << " 读取原始数据...\n";
    Values raw{};
    std::array<bool, kCount> stored{};
    extract::read_raw_table(raw_csv_file, [&](const platform::csv::Records& records) {
        for (std::size_t row = 0; row < records.rows.size(); ++row) {
            const std::string& name = records.get(row, "参数名称");
            std::optional<double> value;
            if (!records.get(row, "数值").empty()) value = extract::cell_real(records, row, "数值");
            for (std::size_t i = 0; i < kCount; ++i) {
                if (name == kParameters[i].name) {
                    raw[i] = value;  // a later row replaces an earlier one
                    stored[i] = true;
                }
            }
        }
    });
    int stored_count = 0;
    for (bool s : stored) stored_count += s ? 1 : 0;
    std::cout << "✓ 读取到 " << stored_count << " 个井斜参数\n";

    double angle = 0.0;
    if (raw[kAngle]) {
        angle = *raw[kAngle];
    } else {
        try {
            const std::string type = document_well_type(json_file_path);
            if (type == "horizontal well") {
                angle = 90.0;
                std::cout << "✓ 水平井模式：井斜角度缺失，自动设置为90度\n";
            } else if (type == "deviated well") {
                angle = 45.0;
                std::cout << "✓ 定向井模式：井斜角度缺失，自动设置为45度\n";
            } else {
                angle = 0.0;
                std::cout << "✓ 直井模式：井斜角度缺失，自动设置为0度\n";
            }
        } catch (const std::exception& e) {
            std::cout << "⚠️ 读取井类型失败: " << e.what() << "，井斜角度默认为0度\n";
            angle = 0.0;
        }
    }
    try {
        if (document_well_type(json_file_path) == "deviated well" && angle <= 1) {
            std::cout << "✓ 定向井模式：检测到井斜角度≤1° (" << shortest(angle) << "°)，按30°处理\n";
            angle = 30.0;
        }
    } catch (const std::exception&) {
        // An unreadable document keeps the angle as it is.
    }

    StratigraphyMapping mapping = load_stratigraphy_mapping(stratigraphy_csv_path_);

    std::cout << "第一步：直接映射原始数据...\n";
    Values mapped{};
    for (Index i : {kKickoff, kTargetA, kTargetB, kVertical, kRealKickoff}) {
        if (!raw[i]) continue;
        mapped[i] = calculate_mapped_depth(*raw[i], mapping);
        std::cout << "  ✓ " << kParameters[i].name << "直接映射: " << shortest(*raw[i]) << "m → "
                  << fixed(*mapped[i], 4) << "cm\n";
    }

    std::cout << "\n第二步：使用直接映射值进行几何关系计算...\n";
    const double theta = angle * (std::numbers::pi / 180.0);
    const double s = std::sin(theta);
    const std::string angle_text = shortest(angle);
    const std::string theta_text = fixed(theta, 6);
    std::optional<double> kickoff = mapped[kKickoff];
    std::optional<double> target_a = mapped[kTargetA];
    std::optional<double> vertical = mapped[kVertical];
    const std::optional<double> target_b = mapped[kTargetB];
    bool kickoff_derived = false, target_a_derived = false, vertical_derived = false;
    if (!kickoff && target_a && vertical && s != theta && s != 0) {
        kickoff = (*target_a * s - *vertical * theta) / (s - theta);
        kickoff_derived = true;
        std::cout << "  ✓ 通过几何关系计算造斜点映射值: " << fixed(*kickoff, 4) << "cm\n";
        std::cout << "    公式: (" << fixed(*target_a, 4) << " * sin(" << angle_text << "°) - "
                  << fixed(*vertical, 4) << " * " << theta_text << ") / (sin(" << angle_text << "°) - "
                  << theta_text << ")\n";
    } else if (!target_a && kickoff && vertical && s != 0) {
        const double radius = (*vertical - *kickoff) / s;
        target_a = radius * theta + *kickoff;
        target_a_derived = true;
        std::cout << "  ✓ 通过几何关系计算目标点A映射值: " << fixed(*target_a, 4) << "cm\n";
        std::cout << "    R = (" << fixed(*vertical, 4) << " - " << fixed(*kickoff, 4) << ") / sin("
                  << angle_text << "°) = " << fixed(radius, 4) << "\n";
        std::cout << "    A点深度 = " << fixed(radius, 4) << " * " << theta_text << " + "
                  << fixed(*kickoff, 4) << "\n";
    } else if (!vertical && kickoff && target_a && theta != 0) {
        const double radius = (*target_a - *kickoff) / theta;
        vertical = radius * s + *kickoff;
        vertical_derived = true;
        std::cout << "  ✓ 通过几何关系计算A点垂深映射值: " << fixed(*vertical, 4) << "cm\n";
        std::cout << "    R = (" << fixed(*target_a, 4) << " - " << fixed(*kickoff, 4) << ") / " << theta_text
                  << " = " << fixed(radius, 4) << "\n";
        std::cout << "    A点垂深 = " << fixed(radius, 4) << " * sin(" << angle_text << "°) + "
                  << fixed(*kickoff, 4) << "\n";
    }
    std::optional<double> distance;
    if (target_a && target_b) {
        distance = std::fabs(*target_b - *target_a);
        std::cout << "  ✓ 计算AB点距离映射值: " << fixed(*distance, 4) << "cm\n";
        std::cout << "    AB距离 = |" << fixed(*target_b, 4) << " - " << fixed(*target_a, 4) << "|\n";
    }
    std::cout << "\n✓ 映射深度计算完成\n";

    std::vector<Row> rows;
    auto depth_row = [&](Index i, bool derived, const std::optional<double>& derived_value,
                         const std::string& derived_note) {
        const Parameter& p = kParameters[i];
        if (raw[i])
            return Row{p.name, shortest(*raw[i]), cm4(*mapped[i]), cm4(*mapped[i]), p.unit, "由地层映射"};
        if (derived) return Row{p.name, kNull, kNull, cm4(*derived_value), p.unit, derived_note};
        return Row{p.name, kNull, kNull, kNull, p.unit, kNull};
    };

    rows.push_back(depth_row(kKickoff, kickoff_derived, kickoff,
                             "通过几何关系计算（使用直接映射后的A点深度和A点垂深）"));

    std::string angle_note;
    try {
        const std::string type = document_well_type(json_file_path);
        if (raw[kAngle])
            angle_note = type == "deviated well" && *raw[kAngle] <= 1
                             ? "原始角度" + shortest(*raw[kAngle]) + "°≤1°，定向井按30°处理"
                             : "角度值不作单位转换";
        else if (type == "horizontal well")
            angle_note = "原始数据缺失，水平井默认设置为90°";
        else if (type == "deviated well")
            angle_note = "原始数据缺失，定向井默认设置为45°";
        else
            angle_note = "原始数据缺失，直井默认设置为0°";
    } catch (const std::exception&) {
        angle_note = raw[kAngle] ? "角度值不作单位转换" : "原始数据缺失，使用默认值";
    }
    if (raw[kAngle])
        rows.push_back({kParameters[kAngle].name, angle_text, angle_text, angle_text, "deg", angle_note});
    else
        rows.push_back({kParameters[kAngle].name, kNull, kNull, angle_text, "deg", angle_note});

    rows.push_back(depth_row(kTargetA, target_a_derived, target_a,
                             "通过几何关系计算（使用直接映射后的造斜点深度、井斜角度和A点垂深）"));
    rows.push_back(depth_row(kTargetB, false, std::nullopt, kNull));
    rows.push_back(depth_row(kVertical, vertical_derived, vertical,
                             "通过几何关系计算（使用直接映射后的造斜点深度、井斜角度和A点深度）"));
    rows.push_back(depth_row(kRealKickoff, false, std::nullopt, kNull));

    const Parameter& ab = kParameters[kDistanceAB];
    if (raw[kDistanceAB]) {
        const double value = *raw[kDistanceAB];
        std::optional<double> ratio;
        std::string ratio_source;
        if (raw[kTargetB]) {
            if (*raw[kTargetB] == 0) throw Failure("除零错误: 目标点B原始深度为0，无法计算AB距离的映射比例");
            ratio = *mapped[kTargetB] / *raw[kTargetB];
            ratio_source = "目标点B (映射值" + fixed(*mapped[kTargetB], 4) + "cm / 原始值" +
                           shortest(*raw[kTargetB]) + "m)";
        } else if (raw[kTargetA]) {
            if (*raw[kTargetA] == 0) throw Failure("除零错误: 目标点A原始深度为0，无法计算AB距离的映射比例");
            ratio = *mapped[kTargetA] / *raw[kTargetA];
            ratio_source = "目标点A (映射值" + fixed(*mapped[kTargetA], 4) + "cm / 原始值" +
                           shortest(*raw[kTargetA]) + "m)";
        }
        if (ratio) {
            const double mapped_distance = value * *ratio;
            std::cout << "  ✓ AB距离按比例映射: " << shortest(value) << "m * " << fixed(*ratio, 6) << " = "
                      << fixed(mapped_distance, 4) << "cm\n";
            rows.push_back({ab.name, shortest(value), cm4(mapped_distance), cm4(mapped_distance), ab.unit,
                            "按" + ratio_source + "的比例映射"});
        } else {
            rows.push_back(
                {ab.name, shortest(value), kNull, kNull, ab.unit, "原始数据存在但无法计算映射比例"});
        }
    } else if (distance) {
        rows.push_back(
            {ab.name, kNull, kNull, cm4(*distance), ab.unit, "由目标点B映射值 - 目标点A映射值计算得到"});
    } else {
        rows.push_back({ab.name, kNull, kNull, kNull, ab.unit, kNull});
    }

    extract::wrap_failure("导出映射CSV文件失败", [&] {
        platform::csv::Writer writer;
        writer.row({"参数名称", "数值_m", "直接映射_cm", "映射值_cm", "单位", "备注"});
        for (const Row& row : rows) writer.row(row);
        writer.save(output_file);
    });
    std::cout << "✓ 映射后的井斜数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << rows.size() << " 个参数\n";
}

}  // namespace core_function
