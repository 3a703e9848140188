// SPDX-License-Identifier: Apache-2.0
#include <iostream>

#include "core_function/datum.hpp"
#include "core_function/extract_common.hpp"
#include "data_process/data_process.hpp"
#include "platform/csv.hpp"
#include "platform/errors.hpp"
#include "platform/numfmt.hpp"

namespace data_process {

namespace extract = core_function::extract;
using platform::Failure;
using platform::numfmt::fixed;

namespace {

constexpr double kMinimumThicknessCm = 0.24;

struct Layer {
    std::string name;
    double top_m = 0;
    double bottom_m = 0;
    double thickness_m = 0;
    double mapped_thickness_cm = 0;
    double mapped_top_cm = 0;
    double mapped_bottom_cm = 0;
    std::string note;
};

}  // namespace

StratigraphyExtractor::StratigraphyExtractor(std::string json_file_path_)
    : json_file_path(std::move(json_file_path_)) {}

Json StratigraphyExtractor::extract_stratigraphy(const Json& data) const {
    const Json* layers = platform::json::find(data, "stratigraphy");
    if (layers == nullptr) throw platform::KeyFailure("JSON数据中缺少 'stratigraphy' 字段");
    if (!layers->is_array()) throw Failure("stratigraphy字段应该是一个列表");
    return *layers;
}

void StratigraphyExtractor::export_raw_data(const Json& layers, const std::string& output_file) const {
    std::vector<const Json*> sorted = extract::sorted_by_key(layers, "topDepth_m");
    extract::wrap_failure("导出原始CSV文件失败", [&] {
        platform::csv::Writer writer;
        writer.row({"序号", "地层名称", "顶部深度_m", "底部深度_m"});
        std::size_t position = 0;
        for (const Json* layer : sorted) {
            ++position;
            const Json* name = platform::json::find(*layer, "name");
            if (name == nullptr || !platform::json::truthy(*name) ||
                !extract::has_value(*layer, "topDepth_m") || !extract::has_value(*layer, "bottomDepth_m"))
                continue;
            writer.row({std::to_string(position), platform::json::text_form(*name),
                        platform::json::text_form((*layer)["topDepth_m"]),
                        platform::json::text_form((*layer)["bottomDepth_m"])});
        }
        writer.save(output_file);
    });
    std::cout << "✓ 原始地层数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << sorted.size() << " 个地层\n";
}

void StratigraphyExtractor::map_raw_data(const std::string& raw_csv_file, const std::string& output_file,
                                         double total_thickness_cm) const {
    std::cout << "\n开始从 " << raw_csv_file << " 读取原始数据...\n";
    std::vector<Layer> layers;
    extract::read_raw_table(raw_csv_file, [&](const platform::csv::Records& records) {
        for (std::size_t row = 0; row < records.rows.size(); ++row) {
            Layer layer;
            layer.name = records.get(row, "地层名称");
            layer.top_m = extract::cell_real(records, row, "顶部深度_m");
            layer.bottom_m = extract::cell_real(records, row, "底部深度_m");
            layers.push_back(std::move(layer));
        }
    });
    std::cout << "✓ 读取到 " << layers.size() << " 个地层\n";

    double total_m = 0.0;
    for (Layer& layer : layers) {
        layer.thickness_m = layer.bottom_m - layer.top_m;
        total_m += layer.thickness_m;
    }
    // An empty list sums to the integer 0.
    std::cout << "总实际厚度: " << (layers.empty() ? std::string("0") : extract::real_text(total_m)) << "m\n";
    std::cout << "总映射厚度: " << extract::real_text(total_thickness_cm) << "cm\n";

    if (!layers.empty() && total_m == 0) throw Failure("除零错误: 总实际厚度为0，无法分配映射厚度");
    const std::string total_text = extract::real_text(total_m);
    const std::string total_cm_text = extract::real_text(total_thickness_cm);
    for (Layer& layer : layers) {
        layer.mapped_thickness_cm = (layer.thickness_m / total_m) * total_thickness_cm;
        layer.note = "映射厚度 = " + extract::real_text(layer.thickness_m) + "m / " + total_text + "m × " +
                     total_cm_text + "cm = " + fixed(layer.mapped_thickness_cm, 4) + "cm";
    }
    std::cout << "初始映射厚度分配完成\n";

    const std::string minimum_text = extract::real_text(kMinimumThicknessCm);
    int raised = 0;
    for (Layer& layer : layers) {
        if (layer.mapped_thickness_cm < kMinimumThicknessCm) {
            const std::string before = fixed(layer.mapped_thickness_cm, 4);
            std::cout << "  调整地层 '" << layer.name << "': " << before << "cm -> " << minimum_text
                      << "cm\n";
            layer.mapped_thickness_cm = kMinimumThicknessCm;
            layer.note = "原映射厚度 = " + before + "cm，调整至最小值 " + minimum_text + "cm";
            ++raised;
        }
    }
    if (raised > 0)
        std::cout << "✓ 共调整了 " << raised << " 个地层的映射厚度到最小值 " << minimum_text << "cm\n";
    else
        std::cout << "✓ 所有地层映射厚度均大于最小值\n";

    std::cout << "计算映射顶部和底部深度...\n";
    double position_cm = 0.0;
    double mapped_sum_cm = 0.0;
    for (Layer& layer : layers) {
        layer.mapped_top_cm = position_cm;
        layer.mapped_bottom_cm = layer.mapped_top_cm + layer.mapped_thickness_cm;
        position_cm = layer.mapped_bottom_cm;
        mapped_sum_cm += layer.mapped_thickness_cm;
    }
    std::cout << "✓ 映射深度计算完成\n";

    extract::wrap_failure("导出映射CSV文件失败", [&] {
        platform::csv::Writer writer;
        writer.row({"序号", "地层名称", "顶部深度_m", "底部深度_m", "厚度_m", "映射厚度_cm", "映射顶部_cm",
                    "映射底部_cm", "备注"});
        std::size_t number = 0;
        for (const Layer& layer : layers) {
            writer.row({std::to_string(++number), layer.name, extract::real_text(layer.top_m),
                        extract::real_text(layer.bottom_m), extract::rounded_text(layer.thickness_m, 2),
                        extract::rounded_text(layer.mapped_thickness_cm, 4),
                        extract::rounded_text(layer.mapped_top_cm, 4),
                        extract::rounded_text(layer.mapped_bottom_cm, 4), layer.note});
        }
        writer.save(output_file);
    });
    std::cout << "\n✓ 映射后的地层数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << layers.size() << " 个地层\n";
    std::cout << "  实际映射厚度总计: " << fixed(mapped_sum_cm, 4) << "cm\n";
}

void StratigraphyExtractor::process_step1_extract_with_data(const Json& data,
                                                            const std::string& output_file) const {
    std::cout << "【第一步】提取原始地层数据: 使用标准化后的数据\n";
    std::cout << "✓ 数据已提供\n";
    extract::run_phase("第一步", [&] {
        Json layers = extract_stratigraphy(data);
        std::cout << "✓ 提取到 " << layers.size() << " 个地层\n";
        // Offshore the column begins at the datum: the air gap, then the sea down to the mudline.
        if (const auto datum = core_function::read_datum(data); datum && datum->offshore()) {
            // Above the mudline lies the sea: a stratum there would be sorted in among the water.
            for (std::size_t i = 0; i < layers.size(); ++i) {
                const Json* top = platform::json::find(layers[i], "topDepth_m");
                if (top != nullptr && top->is_number() && top->get<double>() < datum->mudline_m() - 1e-9)
                    throw Failure("地层顶部高于泥线: stratigraphy[" + std::to_string(i) +
                                  "].topDepth_m = " + platform::json::text_form(*top) + " < 泥线 " +
                                  platform::numfmt::shortest(datum->mudline_m()) + "m");
            }
            Json water = Json::array();
            if (datum->sea_level_m() > 0)
                water.push_back(Json{{"name", core_function::kAirGapName},
                                     {"topDepth_m", 0.0},
                                     {"bottomDepth_m", datum->sea_level_m()}});
            water.push_back(Json{{"name", core_function::kSeaName},
                                 {"topDepth_m", datum->sea_level_m()},
                                 {"bottomDepth_m", datum->mudline_m()}});
            for (const Json& layer : layers) water.push_back(layer);
            layers = std::move(water);
            std::cout << "✓ " << datum->description() << "：地层柱自基准面起加入气隙和海水\n";
        }
        export_raw_data(layers, output_file);
    });
}

void StratigraphyExtractor::process_step2_map(const std::string& raw_csv_file,
                                              const std::string& output_file) const {
    std::cout << "【第二步】映射地层数据: " << raw_csv_file << " -> " << output_file << "\n";
    extract::run_phase("第二步", [&] { map_raw_data(raw_csv_file, output_file); });
}

}  // namespace data_process
