// SPDX-License-Identifier: Apache-2.0
#include <iostream>

#include "core_function/core_function.hpp"
#include "core_function/extract_common.hpp"
#include "core_function/survey.hpp"
#include "core_function/tapered.hpp"
#include "platform/errors.hpp"

namespace core_function {

using platform::Failure;

const SectionKind& SectionKind::hole() {
    static const SectionKind kind{"holeSections", "diameter_mm",
                                  "topDepth_m",   "hole_sections_raw.csv",
                                  "直径_mm",      "hole_sections.csv",
                                  "直径_cm",      "映射直径_cm",
                                  "直径",         "井眼段"};
    return kind;
}

const SectionKind& SectionKind::casing() {
    static const SectionKind kind{"casingSections", "od_mm",
                                  "bottomDepth_m",  "casing_sections_raw.csv",
                                  "外径_mm",        "casing_sections.csv",
                                  "外径_cm",        "映射外径_cm",
                                  "外径",           "套管段"};
    return kind;
}

namespace {

struct Section {
    double top_m = 0;
    double bottom_m = 0;
    double diameter_mm = 0;
    std::string note_in;
};

}  // namespace

SectionsExtractor::SectionsExtractor(const SectionKind& kind_, std::string json_file_path_,
                                     std::string stratigraphy_csv_path_)
    : json_file_path(std::move(json_file_path_)),
      stratigraphy_csv_path(std::move(stratigraphy_csv_path_)),
      kind(kind_) {}

Json SectionsExtractor::load_json_data() const { return extract::load_document(json_file_path); }

Json SectionsExtractor::extract_sections_data(const Json& data) const {
    const Json* structure = platform::json::find(data, "wellboreStructure");
    if (structure == nullptr) throw platform::KeyFailure("JSON数据中缺少 'wellboreStructure' 字段");
    if (!structure->is_object())
        throw Failure("wellboreStructure字段应该是一个字典，实际为" + platform::json::kind_name(*structure));
    const Json* sections = platform::json::find(*structure, kind.array_key);
    if (sections == nullptr)
        throw platform::KeyFailure("wellboreStructure中缺少 '" + kind.array_key + "' 字段");
    if (!sections->is_array()) throw Failure(kind.array_key + "字段应该是一个列表");
    return *sections;
}

void SectionsExtractor::export_raw_data(const Json& sections, const std::string& output_file) const {
    std::vector<const Json*> sorted = extract::sorted_by_key(sections, kind.sort_key);
    extract::wrap_failure("导出原始CSV文件失败", [&] {
        platform::csv::Writer writer;
        writer.row({"序号", "顶部深度_m", "底部深度_m", kind.raw_diameter_column, "备注_in"});
        std::size_t position = 0;
        for (const Json* section : sorted) {
            ++position;
            // A tapered string is one row: its shoe's diameter, a note naming every size.
            const std::vector<tapered::Segment> segments = kind.array_key == "casingSections"
                                                               ? tapered::segments(*section)
                                                               : std::vector<tapered::Segment>{};
            if (!extract::has_value(*section, "topDepth_m") ||
                !extract::has_value(*section, "bottomDepth_m") ||
                (!extract::has_value(*section, kind.diameter_key) && segments.empty()))
                continue;
            std::string note = extract::has_value(*section, "note_in")
                                   ? platform::json::text_form((*section)["note_in"])
                                   : "";
            std::string diameter = extract::has_value(*section, kind.diameter_key)
                                       ? platform::json::text_form((*section)[kind.diameter_key])
                                       : "";
            if (!segments.empty()) {
                note = tapered::joined_note(segments);
                diameter = segments.back().od_text;
            }
            writer.row({std::to_string(position), platform::json::text_form((*section)["topDepth_m"]),
                        platform::json::text_form((*section)["bottomDepth_m"]), diameter, note});
        }
        writer.save(output_file);
    });
    std::cout << "✓ 原始" << kind.kind_word << "数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << sorted.size() << " 个" << kind.kind_word << "\n";
}

void SectionsExtractor::map_raw_data(const std::string& raw_csv_file,
                                     const std::string& stratigraphy_csv_path_,
                                     const std::string& output_file) const {
    std::cout << "\n开始从 " << raw_csv_file << " 读取原始数据...\n";
    std::vector<Section> sections;
    extract::read_raw_table(raw_csv_file, [&](const platform::csv::Records& records) {
        for (std::size_t row = 0; row < records.rows.size(); ++row) {
            Section section;
            section.top_m = extract::cell_real(records, row, "顶部深度_m");
            section.bottom_m = extract::cell_real(records, row, "底部深度_m");
            section.diameter_mm = extract::cell_real(records, row, kind.raw_diameter_column);
            section.note_in = records.get(row, "备注_in");
            sections.push_back(std::move(section));
        }
    });
    std::cout << "✓ 读取到 " << sections.size() << " 个" << kind.kind_word << "\n";

    StratigraphyMapping mapping = load_stratigraphy_mapping(stratigraphy_csv_path_);

    // A surveyed well is drawn at true vertical depth: a section's measured depths map through it.
    std::optional<std::vector<survey::PathPoint>> path;
    try {
        const auto document = platform::json::load_shared(json_file_path);  // silently: already announced
        if (survey::has_survey(*document))
            if (const auto source = survey::load(*document, json_file_path);
                source && survey::check(source->stations, std::nullopt).errors.empty())
                path = survey::minimum_curvature(source->stations);
    } catch (const std::exception&) {
        // The data stage has already said what is wrong with the survey.
    }
    auto drawn = [&](double md) { return path ? survey::at_md(*path, md).tvd_m : md; };

    std::cout << "计算映射深度...\n";
    std::vector<std::pair<double, double>> mapped;
    mapped.reserve(sections.size());
    for (const Section& section : sections)
        mapped.emplace_back(calculate_mapped_depth(drawn(section.top_m), mapping),
                            calculate_mapped_depth(drawn(section.bottom_m), mapping));
    std::cout << "✓ 映射深度计算完成\n";

    extract::wrap_failure("导出映射CSV文件失败", [&] {
        platform::csv::Writer writer;
        writer.row({"序号", "顶部深度_m", "底部深度_m", "长度_m", kind.diameter_cm_column, "备注_in",
                    "映射顶部_cm", "映射底部_cm", kind.mapped_diameter_column, "备注"});
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const Section& section = sections[i];
            const std::string top = extract::real_text(section.top_m);
            const std::string bottom = extract::real_text(section.bottom_m);
            const double diameter_cm = section.diameter_mm / 10;
            writer.row({std::to_string(i + 1), top, bottom,
                        extract::rounded_text(section.bottom_m - section.top_m, 2),
                        extract::rounded_text(diameter_cm, 2), section.note_in,
                        extract::rounded_text(mapped[i].first, 4), extract::rounded_text(mapped[i].second, 4),
                        extract::rounded_text(diameter_cm / 20, 4),
                        "由地层" + top + "m-" + bottom + "m映射，" + kind.note_word + "缩放比例1:20"});
        }
        writer.save(output_file);
    });
    std::cout << "✓ 映射后的" << kind.kind_word << "数据已导出到 " << output_file << "\n";
    std::cout << "  总共导出 " << sections.size() << " 个" << kind.kind_word << "\n";
}

void SectionsExtractor::process_step1_extract(const std::string& output_file) const {
    std::cout << "【第一步】提取原始" << kind.kind_word << "数据: " << json_file_path << "\n";
    extract::run_phase("第一步", [&] {
        const auto data = extract::load_shared_document(json_file_path);
        Json sections = extract_sections_data(*data);
        std::cout << "✓ 提取到 " << sections.size() << " 个" << kind.kind_word << "\n";
        export_raw_data(sections, output_file);
    });
}

void SectionsExtractor::process_step2_map(const std::string& raw_csv_file,
                                          const std::string& output_file) const {
    std::cout << "【第二步】映射" << kind.kind_word << "数据: " << raw_csv_file << " -> " << output_file
              << "\n";
    extract::run_phase("第二步", [&] { map_raw_data(raw_csv_file, stratigraphy_csv_path, output_file); });
}

}  // namespace core_function
