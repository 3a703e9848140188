// SPDX-License-Identifier: Apache-2.0
#include <iostream>

#include "core_function/extract_common.hpp"
#include "data_process/data_process.hpp"
#include "platform/csv.hpp"
#include "platform/errors.hpp"

namespace data_process {

namespace extract = core_function::extract;
using platform::Failure;

namespace {

struct Interval {
    double top_m = 0;
    double bottom_m = 0;
    double pore_pressure = 0;
    double window_min = 0;
    double window_max = 0;
};

// A null window bound is an empty cell; phase 2 then refuses the row.
std::string cell_text(const Json& value) { return value.is_null() ? "" : platform::json::text_form(value); }

const Json& window_bound(const Json& window, const std::string& key) {
    if (!window.is_object())
        throw platform::json::wrong_kind("pressureWindow_gcm3", "字典", window);
    const Json* bound = platform::json::find(window, key);
    if (bound == nullptr) throw platform::KeyFailure(key);
    return *bound;
}

}  // namespace

DrillingFluidExtractor::DrillingFluidExtractor(std::string json_file_path_,
                                               std::string stratigraphy_csv_path_)
    : json_file_path(std::move(json_file_path_)), stratigraphy_csv_path(std::move(stratigraphy_csv_path_)) {}

Json DrillingFluidExtractor::load_json_data() const { return extract::load_document(json_file_path); }

Json DrillingFluidExtractor::extract_drilling_fluid_data(const Json& data) const {
    const Json* intervals = platform::json::find(data, "drillingFluidAndPressure");
    if (intervals == nullptr) throw platform::KeyFailure("JSON数据中缺少 'drillingFluidAndPressure' 字段");
    if (!intervals->is_array()) throw Failure("drillingFluidAndPressure字段应该是一个列表");
    return *intervals;
}

void DrillingFluidExtractor::export_raw_data(const Json& drilling_fluid_data,
                                             const std::string& output_file) const {
    std::vector<const Json*> sorted = extract::sorted_by_key(drilling_fluid_data, "topDepth_m");
    platform::csv::Writer writer;
    writer.row({"序号", "顶部深度_m", "底部深度_m", "孔隙压力_gcm3", "泥浆密度窗口最小值_gcm3",
                "泥浆密度窗口最大值_gcm3"});
    try {
        std::size_t position = 0;
        for (const Json* entry : sorted) {
            ++position;
            if (!extract::has_value(*entry, "topDepth_m") || !extract::has_value(*entry, "bottomDepth_m") ||
                !extract::has_value(*entry, "porePressure_gcm3") ||
                !extract::has_value(*entry, "pressureWindow_gcm3"))
                continue;
            const Json& window = (*entry)["pressureWindow_gcm3"];
            const Json& window_min = window_bound(window, "min");
            const Json& window_max = window_bound(window, "max");
            writer.row({std::to_string(position), platform::json::text_form((*entry)["topDepth_m"]),
                        platform::json::text_form((*entry)["bottomDepth_m"]),
                        platform::json::text_form((*entry)["porePressure_gcm3"]), cell_text(window_min),
                        cell_text(window_max)});
        }
    } catch (const std::exception& e) {
        // The table is written row by row: what came before the faulty entry stays in the file.
        const std::string detail = platform::message_of(e);
        try {
            writer.save(output_file);
        } catch (const std::exception& save_error) {
            throw Failure("导出原始CSV文件失败: " + platform::message_of(save_error));
        }
        throw Failure("导出原始CSV文件失败: " + detail);
    }
    extract::wrap_failure("导出原始CSV文件失败", [&] { writer.save(output_file); });
    std::cout << "✓ 原始钻井液数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << sorted.size() << " 个深度段\n";
}

void DrillingFluidExtractor::map_raw_data(const std::string& raw_csv_file,
                                          const std::string& stratigraphy_csv_path_,
                                          const std::string& output_file) const {
    std::cout << "\n开始从 " << raw_csv_file << " 读取原始数据...\n";
    std::vector<Interval> intervals;
    extract::read_raw_table(raw_csv_file, [&](const platform::csv::Records& records) {
        for (std::size_t row = 0; row < records.rows.size(); ++row) {
            Interval interval;
            interval.top_m = extract::cell_real(records, row, "顶部深度_m");
            interval.bottom_m = extract::cell_real(records, row, "底部深度_m");
            interval.pore_pressure = extract::cell_real(records, row, "孔隙压力_gcm3");
            interval.window_min = extract::cell_real(records, row, "泥浆密度窗口最小值_gcm3");
            interval.window_max = extract::cell_real(records, row, "泥浆密度窗口最大值_gcm3");
            intervals.push_back(interval);
        }
    });
    std::cout << "✓ 读取到 " << intervals.size() << " 个钻井液段\n";

    core_function::StratigraphyMapping mapping = load_stratigraphy_mapping(stratigraphy_csv_path_);

    std::cout << "计算映射深度...\n";
    std::vector<std::pair<double, double>> mapped;
    mapped.reserve(intervals.size());
    for (const Interval& interval : intervals)
        mapped.emplace_back(calculate_mapped_depth(interval.top_m, mapping),
                            calculate_mapped_depth(interval.bottom_m, mapping));
    std::cout << "✓ 映射深度计算完成\n";

    extract::wrap_failure("导出映射CSV文件失败", [&] {
        platform::csv::Writer writer;
        writer.row({"序号", "顶部深度_m", "底部深度_m", "厚度_m", "孔隙压力_gcm3", "泥浆密度窗口最小值_gcm3",
                    "泥浆密度窗口最大值_gcm3", "映射顶部_cm", "映射底部_cm", "备注"});
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            const Interval& interval = intervals[i];
            const std::string top = extract::real_text(interval.top_m);
            const std::string bottom = extract::real_text(interval.bottom_m);
            writer.row({std::to_string(i + 1), top, bottom,
                        extract::rounded_text(interval.bottom_m - interval.top_m, 2),
                        extract::real_text(interval.pore_pressure), extract::real_text(interval.window_min),
                        extract::real_text(interval.window_max), extract::rounded_text(mapped[i].first, 4),
                        extract::rounded_text(mapped[i].second, 4),
                        "由地层" + top + "m-" + bottom + "m映射"});
        }
        writer.save(output_file);
    });
    std::cout << "✓ 映射后的钻井液数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << intervals.size() << " 个深度段\n";
}

void DrillingFluidExtractor::process_step1_extract(const std::string& output_file) const {
    std::cout << "【第一步】提取原始钻井液数据: " << json_file_path << "\n";
    extract::run_phase("第一步", [&] {
        const auto data = extract::load_shared_document(json_file_path);
        Json intervals = extract_drilling_fluid_data(*data);
        std::cout << "✓ 提取到 " << intervals.size() << " 个钻井液与压力段\n";
        export_raw_data(intervals, output_file);
    });
}

void DrillingFluidExtractor::process_step2_map(const std::string& raw_csv_file,
                                               const std::string& output_file) const {
    std::cout << "【第二步】映射钻井液数据: " << raw_csv_file << " -> " << output_file << "\n";
    extract::run_phase("第二步", [&] { map_raw_data(raw_csv_file, stratigraphy_csv_path, output_file); });
}

}  // namespace data_process
