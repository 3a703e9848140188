// SPDX-License-Identifier: Apache-2.0
// Stage entry, the document flag and the two raw tables.
#include "print_inf/print_inf.hpp"

#include <iostream>

#include "platform/argv.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace print_inf {

using platform::Failure;
using platform::json::Json;

void apply_font_settings() {
    render::canvas::set_font_family("sans-serif", {"SimSun"});
    render::canvas::set_font_family("serif", {"Times New Roman"});
}

namespace {
// Loading the stage sets its text defaults; the driver loads every stage at start.
struct FontSettings {
    FontSettings() { apply_font_settings(); }
};
const FontSettings font_settings;
}  // namespace

Json read_well_config() { return read_well_config(platform::argv::run_document()); }

Json read_well_config(const std::string& path) {
    try {
        const auto shared = platform::json::load_shared(path);
        const Json& document = *shared;
        if (!document.is_object()) throw Failure("文档的顶层不是映射");
        const Json* legend = platform::json::find(document, "legendConfig");
        if (legend == nullptr) return false;
        if (!legend->is_object()) throw Failure("legendConfig 不是映射");
        const Json* flag = platform::json::find(*legend, "simpleinfo");
        return flag == nullptr ? Json(false) : *flag;
    } catch (const platform::json::FileMissing&) {
        std::cout << "警告: 未找到" << path << "文件，使用默认配置（simpleinfo=False）\n";
    } catch (const std::exception& error) {
        std::cout << "警告: 读取" << path << "时出错: " << error.what()
                  << "，使用默认配置（simpleinfo=False）\n";
    }
    return false;
}

namespace {
platform::csv::Table read_section_table(const std::string& path) {
    platform::csv::Table table = platform::csv::read_table(path);
    const std::size_t columns = table.columns().size();
    table.filter_rows([&](std::size_t row) {
        for (std::size_t col = 0; col < columns; ++col)
            if (!table.missing(row, col)) return true;
        return false;
    });
    return table;
}
}  // namespace

SectionTables read_data() {
    SectionTables tables{read_section_table("hole_sections_raw.csv"),
                         read_section_table("casing_sections_raw.csv"), std::nullopt, std::nullopt};
    // The data stage writes these only for a document that has the topics.
    if (platform::files::exists("cement_raw.csv")) tables.cement = read_section_table("cement_raw.csv");
    if (platform::files::exists("completion_raw.csv"))
        tables.completion = read_section_table("completion_raw.csv");
    return tables;
}

void main() {
    std::cout << "正在读取配置...\n";
    const bool simple_info = platform::json::truthy(read_well_config());
    std::cout << "简化信息模式: " << (simple_info ? "开启" : "关闭") << "\n";

    std::cout << "\n正在读取数据...\n";
    const SectionTables tables = read_data();
    std::cout << "井筒数据: " << tables.hole.rows() << " 层\n";
    std::cout << "套管数据: " << tables.casing.rows() << " 层\n";

    std::cout << "\n生成信息图片...\n";
    // The document again (read once per run) for tapered strings and the datum; none when unreadable.
    std::shared_ptr<const Json> document;
    try {
        document = platform::json::load_shared(platform::argv::run_document());
    } catch (const std::exception&) {
    }
    create_info_image(tables.hole, tables.casing, simple_info, "well_info.png",
                      tables.cement ? &*tables.cement : nullptr,
                      tables.completion ? &*tables.completion : nullptr,
                      document && document->is_object() ? document.get() : nullptr);

    std::cout << "\n完成！" << std::endl;
}

}  // namespace print_inf
