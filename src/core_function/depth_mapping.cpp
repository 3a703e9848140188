// SPDX-License-Identifier: Apache-2.0
#include <iostream>

#include "core_function/core_function.hpp"
#include "core_function/extract_common.hpp"
#include "platform/errors.hpp"

namespace core_function {

using platform::Failure;

StratigraphyMapping DepthMappingMixin::load_stratigraphy_mapping(const std::string& stratigraphy_csv_path) {
    StratigraphyMapping mapping;
    try {
        platform::csv::Records records = platform::csv::read_records(stratigraphy_csv_path);
        mapping.reserve(records.rows.size());
        for (std::size_t row = 0; row < records.rows.size(); ++row) {
            StratigraphyLayer layer;
            layer.topDepth_m = extract::cell_real(records, row, "顶部深度_m");
            layer.bottomDepth_m = extract::cell_real(records, row, "底部深度_m");
            layer.mapped_top_cm = extract::cell_real(records, row, "映射顶部_cm");
            layer.mapped_bottom_cm = extract::cell_real(records, row, "映射底部_cm");
            mapping.push_back(layer);
        }
    } catch (const platform::csv::FileMissing&) {
        throw Failure("地层映射文件 " + stratigraphy_csv_path + " 不存在");
    } catch (const std::exception& e) {
        throw Failure(std::string("读取地层映射文件失败: ") + platform::message_of(e));
    }
    std::cout << "✓ 成功加载 " << mapping.size() << " 个地层映射数据\n";
    return mapping;
}

double DepthMappingMixin::calculate_mapped_depth(double actual_depth_m, const StratigraphyMapping& mapping) {
    if (mapping.empty()) throw Failure("地层映射数据为空，无法计算映射深度");
    for (const StratigraphyLayer& layer : mapping) {
        if (layer.topDepth_m <= actual_depth_m && actual_depth_m <= layer.bottomDepth_m) {
            double thickness = layer.bottomDepth_m - layer.topDepth_m;
            if (thickness == 0) return layer.mapped_top_cm;
            return layer.mapped_top_cm + (actual_depth_m - layer.topDepth_m) / thickness *
                                             (layer.mapped_bottom_cm - layer.mapped_top_cm);
        }
    }
    if (actual_depth_m < mapping.front().topDepth_m) return mapping.front().mapped_top_cm;
    // Below the scale, in a gap or not a number: scaled through depth 0 by the last layer's ratio.
    const StratigraphyLayer& last = mapping.back();
    if (last.bottomDepth_m == 0) throw Failure("除零错误: 最后一个地层的底部深度为0，无法按比例计算映射深度");
    return last.mapped_bottom_cm * actual_depth_m / last.bottomDepth_m;
}

}  // namespace core_function
