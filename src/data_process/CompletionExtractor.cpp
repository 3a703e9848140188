// SPDX-License-Identifier: Apache-2.0
// The completion topics: cement behind the casing strings, and the perforations, tubing and
// packers. Each writes a raw and a mapped table like the section extractors.
#include <iostream>

#include "core_function/datum.hpp"
#include "core_function/extract_common.hpp"
#include "core_function/tapered.hpp"
#include "data_process/data_process.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace data_process {

namespace json = platform::json;
namespace extract = core_function::extract;
using platform::Failure;

namespace {

const Json& wellbore_structure(const Json& data) {
    const Json* structure = json::find(data, "wellboreStructure");
    if (structure == nullptr) throw platform::KeyFailure("JSON数据中缺少 'wellboreStructure' 字段");
    if (!structure->is_object()) throw json::wrong_kind("wellboreStructure", "字典", *structure);
    return *structure;
}

void fail_on(const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    std::string message;
    for (const std::string& problem : problems) message += (message.empty() ? "" : "；") + problem;
    throw Failure(message);
}

std::string text_or_empty(const Json& entry, const std::string& key) {
    return extract::has_value(entry, key) ? json::text_form(entry[key]) : "";
}

// Removes a table an earlier run left, so a failed or absent topic leaves no stale file.
void remove_stale(const std::string& path) { platform::files::remove(path); }

}  // namespace

// ---------------------------------------------------------------------------------------
CementExtractor::CementExtractor(std::string json_file_path_, std::string stratigraphy_csv_path_)
    : json_file_path(std::move(json_file_path_)), stratigraphy_csv_path(std::move(stratigraphy_csv_path_)) {}

Json CementExtractor::load_json_data() const { return extract::load_document(json_file_path); }

Json CementExtractor::extract_cement_data(const Json& data) const {
    const Json& structure = wellbore_structure(data);
    const Json* casings = json::find(structure, "casingSections");
    if (casings == nullptr) throw platform::KeyFailure("wellboreStructure中缺少 'casingSections' 字段");
    if (!casings->is_array()) throw Failure("casingSections字段应该是一个列表");
    fail_on(cement_problems(data));

    // Casing layers are numbered as the casing table numbers them: by shoe depth, counting
    // only strings that have a top, a shoe and a diameter.
    Json rows = Json::array();
    int layer = 0;
    for (const Json* casing : extract::sorted_by_key(*casings, "bottomDepth_m")) {
        // A tapered string is counted too, with its shoe's diameter, as the casing table has it.
        const std::vector<core_function::tapered::Segment> segments =
            core_function::tapered::segments(*casing);
        if (!extract::has_value(*casing, "topDepth_m") || !extract::has_value(*casing, "bottomDepth_m") ||
            (!extract::has_value(*casing, "od_mm") && segments.empty()))
            continue;
        ++layer;
        if (!extract::has_value(*casing, "cementTop_m")) continue;
        rows.push_back(
            Json{{"layer", layer},
                 {"top", (*casing)["cementTop_m"]},
                 {"bottom", (*casing)["bottomDepth_m"]},
                 {"od", segments.empty() ? (*casing)["od_mm"] : Json::parse(segments.back().od_text)},
                 {"note", segments.empty() ? text_or_empty(*casing, "note_in")
                                           : core_function::tapered::joined_note(segments)}});
    }
    return rows;
}

void CementExtractor::export_raw_data(const Json& cement, const std::string& output_file) const {
    extract::wrap_failure("导出原始CSV文件失败", [&] {
        platform::csv::Writer writer;
        writer.row({"序号", "套管层", "顶部深度_m", "底部深度_m", "外径_mm", "备注_in"});
        std::size_t position = 0;
        for (const Json& row : cement)
            writer.row({std::to_string(++position), json::text_form(row["layer"]),
                        json::text_form(row["top"]), json::text_form(row["bottom"]),
                        json::text_form(row["od"]), row["note"].get<std::string>()});
        writer.save(output_file);
    });
    std::cout << "✓ 原始水泥环数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << cement.size() << " 段水泥环\n";
}

void CementExtractor::map_raw_data(const std::string& raw_csv_file, const std::string& stratigraphy_csv_path_,
                                   const std::string& output_file) const {
    std::cout << "\n开始从 " << raw_csv_file << " 读取原始数据...\n";
    struct Cement {
        std::string layer;
        double top_m, bottom_m, od_mm;
    };
    std::vector<Cement> rows;
    extract::read_raw_table(raw_csv_file, [&](const platform::csv::Records& records) {
        for (std::size_t row = 0; row < records.rows.size(); ++row)
            rows.push_back({records.get(row, "套管层"), extract::cell_real(records, row, "顶部深度_m"),
                            extract::cell_real(records, row, "底部深度_m"),
                            extract::cell_real(records, row, "外径_mm")});
    });
    std::cout << "✓ 读取到 " << rows.size() << " 段水泥环\n";
    const core_function::StratigraphyMapping mapping = load_stratigraphy_mapping(stratigraphy_csv_path_);
    extract::wrap_failure("导出映射CSV文件失败", [&] {
        platform::csv::Writer writer;
        writer.row({"序号", "套管层", "顶部深度_m", "底部深度_m", "长度_m", "外径_cm", "映射顶部_cm",
                    "映射底部_cm", "映射外径_cm", "备注"});
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Cement& cement = rows[i];
            const std::string top = extract::real_text(cement.top_m);
            const std::string bottom = extract::real_text(cement.bottom_m);
            const double od_cm = cement.od_mm / 10;
            writer.row({std::to_string(i + 1), cement.layer, top, bottom,
                        extract::rounded_text(cement.bottom_m - cement.top_m, 2),
                        extract::rounded_text(od_cm, 2),
                        extract::rounded_text(calculate_mapped_depth(cement.top_m, mapping), 4),
                        extract::rounded_text(calculate_mapped_depth(cement.bottom_m, mapping), 4),
                        extract::rounded_text(od_cm / 20, 4),
                        "由地层" + top + "m-" + bottom + "m映射，水泥返至套管鞋"});
        }
        writer.save(output_file);
    });
    std::cout << "✓ 映射后的水泥环数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << rows.size() << " 段水泥环\n";
}

void CementExtractor::process_step1_extract(const std::string& output_file) const {
    std::cout << "【第一步】提取原始水泥环数据: " << json_file_path << "\n";
    remove_stale(output_file);
    extract::run_phase("第一步", [&] {
        Json cement = extract_cement_data(load_json_data());
        std::cout << "✓ 提取到 " << cement.size() << " 段水泥环\n";
        export_raw_data(cement, output_file);
    });
}

void CementExtractor::process_step2_map(const std::string& raw_csv_file,
                                        const std::string& output_file) const {
    std::cout << "【第二步】映射水泥环数据: " << raw_csv_file << " -> " << output_file << "\n";
    remove_stale(output_file);
    extract::run_phase("第二步", [&] { map_raw_data(raw_csv_file, stratigraphy_csv_path, output_file); });
}

// ---------------------------------------------------------------------------------------
CompletionExtractor::CompletionExtractor(std::string json_file_path_, std::string stratigraphy_csv_path_)
    : json_file_path(std::move(json_file_path_)), stratigraphy_csv_path(std::move(stratigraphy_csv_path_)) {}

Json CompletionExtractor::load_json_data() const { return extract::load_document(json_file_path); }

Json CompletionExtractor::extract_completion_data(const Json& data) const {
    const Json& structure = wellbore_structure(data);
    fail_on(completion_problems(data));

    // Perforations by top, the tubing, packers by depth.
    Json rows = Json::array();
    if (extract::has_value(structure, "perforations")) {
        for (const Json* perforation : extract::sorted_by_key(structure["perforations"], "topDepth_m"))
            rows.push_back(Json{{"kind", "射孔"},
                                {"top", (*perforation)["topDepth_m"]},
                                {"bottom", (*perforation)["bottomDepth_m"]},
                                {"od", ""},
                                {"note", text_or_empty(*perforation, "note")}});
    }
    if (extract::has_value(structure, "tubing")) {
        const Json& tubing = structure["tubing"];
        // The tubing hangs from the wellhead: on the mudline for a subsea well.
        const auto datum = core_function::read_datum(data);
        const double wellhead = datum ? datum->wellhead_m() : 0.0;
        rows.push_back(Json{{"kind", "油管"},
                            {"top", wellhead > 0 ? Json(wellhead) : Json(0)},
                            {"bottom", tubing["bottomDepth_m"]},
                            {"od", tubing["od_mm"]},
                            {"note", text_or_empty(tubing, "note_in")}});
    }
    if (extract::has_value(structure, "packers")) {
        for (const Json* packer : extract::sorted_by_key(structure["packers"], "depth_m"))
            rows.push_back(Json{{"kind", "封隔器"},
                                {"top", (*packer)["depth_m"]},
                                {"bottom", (*packer)["depth_m"]},
                                {"od", ""},
                                {"note", text_or_empty(*packer, "note")}});
    }
    return rows;
}

void CompletionExtractor::export_raw_data(const Json& completion, const std::string& output_file) const {
    extract::wrap_failure("导出原始CSV文件失败", [&] {
        platform::csv::Writer writer;
        writer.row({"序号", "类型", "顶部深度_m", "底部深度_m", "外径_mm", "说明"});
        std::size_t position = 0;
        for (const Json& row : completion)
            writer.row({std::to_string(++position), row["kind"].get<std::string>(),
                        json::text_form(row["top"]), json::text_form(row["bottom"]),
                        row["od"].is_string() ? "" : json::text_form(row["od"]),
                        row["note"].get<std::string>()});
        writer.save(output_file);
    });
    std::cout << "✓ 原始完井数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << completion.size() << " 项完井数据\n";
}

void CompletionExtractor::map_raw_data(const std::string& raw_csv_file,
                                       const std::string& stratigraphy_csv_path_,
                                       const std::string& output_file) const {
    std::cout << "\n开始从 " << raw_csv_file << " 读取原始数据...\n";
    struct Item {
        std::string kind;
        double top_m, bottom_m;
        std::optional<double> od_mm;
        std::string note;
    };
    std::vector<Item> items;
    extract::read_raw_table(raw_csv_file, [&](const platform::csv::Records& records) {
        for (std::size_t row = 0; row < records.rows.size(); ++row) {
            Item item{records.get(row, "类型"), extract::cell_real(records, row, "顶部深度_m"),
                      extract::cell_real(records, row, "底部深度_m"), std::nullopt, records.get(row, "说明")};
            if (!records.get(row, "外径_mm").empty())
                item.od_mm = extract::cell_real(records, row, "外径_mm");
            items.push_back(std::move(item));
        }
    });
    std::cout << "✓ 读取到 " << items.size() << " 项完井数据\n";
    const core_function::StratigraphyMapping mapping = load_stratigraphy_mapping(stratigraphy_csv_path_);
    extract::wrap_failure("导出映射CSV文件失败", [&] {
        platform::csv::Writer writer;
        writer.row({"序号", "类型", "顶部深度_m", "底部深度_m", "长度_m", "外径_cm", "说明", "映射顶部_cm",
                    "映射底部_cm", "映射外径_cm", "备注"});
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            const std::string top = extract::real_text(item.top_m);
            const std::string bottom = extract::real_text(item.bottom_m);
            std::string od_cm, mapped_od, remark = "由地层" + top + "m-" + bottom + "m映射";
            if (item.od_mm) {
                od_cm = extract::rounded_text(*item.od_mm / 10, 2);
                mapped_od = extract::rounded_text(*item.od_mm / 10 / 20, 4);
                remark += "，外径缩放比例1:20";
            }
            writer.row({std::to_string(i + 1), item.kind, top, bottom,
                        extract::rounded_text(item.bottom_m - item.top_m, 2), od_cm, item.note,
                        extract::rounded_text(calculate_mapped_depth(item.top_m, mapping), 4),
                        extract::rounded_text(calculate_mapped_depth(item.bottom_m, mapping), 4), mapped_od,
                        remark});
        }
        writer.save(output_file);
    });
    std::cout << "✓ 映射后的完井数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << items.size() << " 项完井数据\n";
}

void CompletionExtractor::process_step1_extract(const std::string& output_file) const {
    std::cout << "【第一步】提取原始完井数据: " << json_file_path << "\n";
    remove_stale(output_file);
    extract::run_phase("第一步", [&] {
        Json completion = extract_completion_data(load_json_data());
        std::cout << "✓ 提取到 " << completion.size() << " 项完井数据\n";
        export_raw_data(completion, output_file);
    });
}

void CompletionExtractor::process_step2_map(const std::string& raw_csv_file,
                                            const std::string& output_file) const {
    std::cout << "【第二步】映射完井数据: " << raw_csv_file << " -> " << output_file << "\n";
    remove_stale(output_file);
    extract::run_phase("第二步", [&] { map_raw_data(raw_csv_file, stratigraphy_csv_path, output_file); });
}

}  // namespace data_process
