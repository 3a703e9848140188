// SPDX-License-Identifier: Apache-2.0
#include <ctime>

#include "core_function/datum.hpp"
#include "core_function/tapered.hpp"
#include "data_process/data_process.hpp"
#include "platform/files.hpp"

namespace data_process {

namespace {

namespace json = platform::json;

std::string local_date_time() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Text form of `object[key]`, or `fallback` when the key is absent.
std::string value_or(const Json& object, const std::string& key, const std::string& fallback) {
    const Json* value = json::find(object, key);
    return value ? json::text_form(*value) : fallback;
}

// A note as the report shows it: absent or null shows nothing.
std::string note_or_empty(const Json& object, const std::string& key) {
    const Json* value = json::find(object, key);
    return value && !value->is_null() ? json::text_form(*value) : "";
}

const Json& require_object(const Json& value, const std::string& what) {
    if (!value.is_object()) throw json::wrong_kind(what, "字典", value);
    return value;
}

const std::vector<std::string> kMappedFiles = {"stratigraphy.csv", "drilling_fluid_pressure.csv",
                                               "deviationData.csv", "hole_sections.csv",
                                               "casing_sections.csv"};

}  // namespace

MarkdownReportGenerator::MarkdownReportGenerator() : start_time(local_date_time()) {}

void MarkdownReportGenerator::add_success(const std::string& message) { success_steps.push_back(message); }
void MarkdownReportGenerator::add_warning(const std::string& message) { warnings.push_back(message); }
void MarkdownReportGenerator::add_error(const std::string& message) { errors.push_back(message); }
void MarkdownReportGenerator::add_coordinate_calculation(const std::string& line) {
    coordinate_calculations.push_back(line);
}

void MarkdownReportGenerator::add_header(const std::string& title, int level) {
    report_content.push_back(std::string(static_cast<std::size_t>(level > 0 ? level : 0), '#') + " " + title +
                             "\n");
}

void MarkdownReportGenerator::add_section(const std::string& title, const std::string* content) {
    report_content.push_back("## " + title + "\n");
    if (content && !content->empty()) report_content.push_back(*content + "\n");
}

void MarkdownReportGenerator::add_subsection(const std::string& title, const std::string* content) {
    report_content.push_back("### " + title + "\n");
    if (content && !content->empty()) report_content.push_back(*content + "\n");
}

void MarkdownReportGenerator::add_text(const std::string& text) { report_content.push_back(text + "\n"); }

void MarkdownReportGenerator::add_list_item(const std::string& item, int level) {
    report_content.push_back(std::string(static_cast<std::size_t>(level > 0 ? 2 * level : 0), ' ') + "- " +
                             item + "\n");
}

void MarkdownReportGenerator::add_table(const std::vector<std::string>& header,
                                        const std::vector<std::vector<std::string>>& rows) {
    if (header.empty() || rows.empty()) return;
    // A "|" or a line break inside a cell would end the cell or the row.
    auto cell = [](const std::string& value) {
        std::string text;
        for (char c : value) {
            if (c == '|')
                text += "\\|";
            else if (c == '\n')
                text += "<br>";
            else if (c != '\r')
                text += c;
        }
        return text;
    };
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text = "| ";
        for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? " | " : "") + cell(cells[i]);
        return text + " |\n";
    };
    report_content.push_back(line(header));
    report_content.push_back(line(std::vector<std::string>(header.size(), "---")));
    for (const auto& row : rows) report_content.push_back(line(row));
    report_content.push_back("\n");
}

void MarkdownReportGenerator::add_separator() { report_content.push_back("---\n"); }

void MarkdownReportGenerator::add_coordinate_calculations_section() {
    if (coordinate_calculations.empty()) return;
    add_section("关键坐标计算过程");
    add_text("以下是井眼轨迹关键坐标的计算过程：");
    for (const auto& line : coordinate_calculations) add_text("- " + line);
}

void MarkdownReportGenerator::add_well_data_summary(const Json& data) {
    require_object(data, "井数据");
    add_section("井数据摘要");
    add_subsection("基本信息");
    add_table({"属性", "值"}, {{"井名", value_or(data, "wellName", "N/A")},
                               {"总深度", value_or(data, "totalDepth_m", "0") + " m"},
                               {"井型", value_or(data, "wellType", "N/A")}});
    // Every depth of the document hangs from the datum; say which one.
    try {
        if (const auto datum = core_function::read_datum(data)) add_text(datum->description());
    } catch (const std::exception& e) {
        add_text(std::string("深度基准有误: ") + e.what());
    }

    if (const Json* strata = json::find(data, "stratigraphy")) {
        if (!strata->is_array())
            throw json::wrong_kind("stratigraphy", "列表", *strata);
        add_subsection("地层信息");
        add_text("共 " + std::to_string(strata->size()) + " 个地层");
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = 0; i < strata->size() && i < 5; ++i) {
            const Json& layer = require_object((*strata)[i], "stratigraphy 的元素");
            rows.push_back({std::to_string(i + 1), value_or(layer, "name", "N/A"),
                            value_or(layer, "topDepth_m", "0"), value_or(layer, "bottomDepth_m", "0")});
        }
        if (strata->size() > 5) rows.push_back({"...", "...", "...", "..."});
        add_table({"序号", "地层名称", "顶部深度(m)", "底部深度(m)"}, rows);
    }

    if (const Json* deviation = json::find(data, "deviationData")) {
        require_object(*deviation, "deviationData");
        add_subsection("井眼轨迹信息");
        add_table({"参数", "值"}, {{"造斜点深度", value_or(*deviation, "kickoffPoint_m", "N/A") + " m"},
                                   {"井斜角度", value_or(*deviation, "deviationAngle_deg", "N/A") + "°"},
                                   {"目标点A深度", value_or(*deviation, "targetPointA_m", "N/A") + " m"},
                                   {"目标点B深度", value_or(*deviation, "targetPointB_m", "N/A") + " m"}});
    }

    add_completion_summary(data);
}

// The cement and completion blocks, for the topics the document has. Values of the wrong kind
// are shown as they are: the extractors report them, the report never fails on them.
void MarkdownReportGenerator::add_completion_summary(const Json& data) {
    const Json* structure = json::find(data, "wellboreStructure");
    if (structure == nullptr) return;
    if (has_cement_topic(data)) {
        add_subsection("水泥环信息");
        std::vector<std::vector<std::string>> rows;
        std::size_t position = 0;
        for (const Json& casing : (*structure)["casingSections"]) {
            ++position;
            if (!json::find(casing, "cementTop_m") || casing["cementTop_m"].is_null()) continue;
            // A tapered string's diameter is its shoe's.
            const auto segments = core_function::tapered::segments(casing);
            rows.push_back({std::to_string(position),
                            segments.empty() ? value_or(casing, "od_mm", "N/A") : segments.back().od_text,
                            value_or(casing, "cementTop_m", "N/A"),
                            value_or(casing, "bottomDepth_m", "N/A")});
        }
        add_table({"套管序号", "外径(mm)", "水泥返高(m)", "套管鞋深度(m)"}, rows);
    }
    if (has_completion_topic(data)) {
        add_subsection("完井信息");
        std::vector<std::vector<std::string>> rows;
        auto list = [&](const char* key, const char* kind, const char* top_key, const char* bottom_key) {
            const Json* entries = json::find(*structure, key);
            if (entries == nullptr || !entries->is_array()) return;
            for (const Json& entry : *entries)
                rows.push_back({kind, value_or(entry, top_key, "N/A"), value_or(entry, bottom_key, "N/A"),
                                note_or_empty(entry, "note")});
        };
        list("perforations", "射孔", "topDepth_m", "bottomDepth_m");
        if (const Json* tubing = json::find(*structure, "tubing"); tubing && tubing->is_object()) {
            const std::string note = note_or_empty(*tubing, "note_in");
            rows.push_back({"油管", "0", value_or(*tubing, "bottomDepth_m", "N/A"),
                            "Φ" + value_or(*tubing, "od_mm", "N/A") + "mm" + (note.empty() ? "" : " " + note)});
        }
        list("packers", "封隔器", "depth_m", "depth_m");
        add_table({"类型", "顶部深度(m)", "底部深度(m)", "说明"}, rows);
    }
}

void MarkdownReportGenerator::add_execution_summary(const std::string& well_name,
                                                    const std::string& total_depth,
                                                    const std::string& well_type) {
    add_section("执行摘要");
    add_table({"项目", "值"}, {{"井名", well_name},
                               {"总深度", total_depth + " m"},
                               {"井型", well_type},
                               {"执行时间", start_time},
                               {"执行状态", errors.empty() ? "成功" : "部分失败"}});
}

void MarkdownReportGenerator::add_processing_steps() {
    add_section("处理步骤");
    for (const auto& step : success_steps) add_list_item(step);
}

void MarkdownReportGenerator::add_file_list(const std::vector<std::string>& files) {
    add_section("生成文件");
    for (const auto& file : files) {
        if (platform::files::exists(file))
            add_list_item("`" + file + "` (" + std::to_string(platform::files::size(file)) + " bytes)");
        else
            add_list_item("`" + file + "` (未生成)");
    }
}

std::string MarkdownReportGenerator::generate_report(const Json* data, bool detailed) {
    report_content.clear();
    add_header("井身结构图生成报告", 1);
    add_text("**生成时间:** " + local_date_time());
    add_separator();

    if (data && json::truthy(*data)) {
        add_well_data_summary(*data);
        add_separator();
        add_execution_summary(value_or(*data, "wellName", "未知"), value_or(*data, "totalDepth_m", "0"),
                              value_or(*data, "wellType", "未知"));
        add_separator();
    }

    add_processing_steps();
    add_separator();

    if (detailed && !coordinate_calculations.empty()) {
        add_coordinate_calculations_section();
        add_separator();
    }

    std::vector<std::string> files = kMappedFiles;
    if (data && has_cement_topic(*data)) files.push_back("cement.csv");
    if (data && has_completion_topic(*data)) files.push_back("completion.csv");
    add_file_list(files);
    add_separator();
    add_text("*报告生成完成*");

    std::string report;
    for (const auto& piece : report_content) report += piece;
    return report;
}

}  // namespace data_process
