// SPDX-License-Identifier: Apache-2.0
#include <iostream>

#include "core_function/core_function.hpp"
#include "core_function/deviation_params.hpp"
#include "core_function/extract_common.hpp"
#include "platform/errors.hpp"

namespace core_function {

using platform::Failure;

namespace {

// Absent, null, "" and "null" in any letter case carry no value; everything else does.
bool is_valid_value(const Json* value) {
    if (value == nullptr || value->is_null()) return false;
    if (!value->is_string()) return true;
    std::string text = value->get<std::string>();
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return !text.empty() && text != "null";
}

}  // namespace

DeviationDataExtractor::DeviationDataExtractor(std::string json_file_path_,
                                               std::string stratigraphy_csv_path_)
    : json_file_path(std::move(json_file_path_)), stratigraphy_csv_path(std::move(stratigraphy_csv_path_)) {}

Json DeviationDataExtractor::extract_deviation_data(const Json& data) const {
    const Json* deviation = platform::json::find(data, "deviationData");
    if (deviation == nullptr) throw platform::KeyFailure("JSON数据中缺少 'deviationData' 字段");
    if (!deviation->is_object()) throw Failure("deviationData字段应该是一个字典");
    return *deviation;
}

void DeviationDataExtractor::export_raw_data(const Json& deviation_data,
                                             const std::string& output_file) const {
    std::size_t count = 0;
    extract::wrap_failure("导出原始CSV文件失败", [&] {
        platform::csv::Writer writer;
        writer.row({"参数名称", "数值", "单位"});
        for (const deviation::Parameter& parameter : deviation::kParameters) {
            const Json* value = platform::json::find(deviation_data, parameter.key);
            if (!is_valid_value(value)) continue;
            writer.row({parameter.name, platform::json::text_form(*value), parameter.unit});
            ++count;
        }
        writer.save(output_file);
    });
    std::cout << "✓ 原始井斜数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << count << " 个参数\n";
}

void DeviationDataExtractor::process_step1_extract_with_data(const Json& data,
                                                             const std::string& output_file) const {
    std::cout << "【第一步】提取原始井斜数据: 使用标准化后的数据\n";
    std::cout << "✓ 数据已提供\n";
    extract::run_phase("第一步", [&] {
        Json deviation = extract_deviation_data(data);
        std::cout << "✓ 井斜数据提取成功\n";
        export_raw_data(deviation, output_file);
    });
}

}  // namespace core_function
