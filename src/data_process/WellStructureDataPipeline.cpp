// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "data_process/data_process.hpp"
#include "platform/argv.hpp"
#include "platform/csv.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/numfmt.hpp"

namespace data_process {

namespace {

namespace json = platform::json;
namespace files = platform::files;
using platform::Failure;
using platform::numfmt::fixed;
using platform::numfmt::shortest;

const std::string kReportFile = "well_structure_report.md";

void major_banner(const std::string& title) {
    std::cout << "\n" << std::string(70, '=') << "\n" << title << "\n" << std::string(70, '=') << "\n";
}

void minor_banner(const std::string& title) {
    std::cout << "\n" << std::string(70, '-') << "\n" << title << "\n" << std::string(70, '-') << "\n";
}

// The well type as compared everywhere but in the coordinate calculation.
std::string normalized_type(const Json& data) {
    const Json* type = json::find(data, "wellType");
    if (!type) return "";
    return core_function::normalized_well_type(data);
}

bool is_straight_well(const Json& data) { return !data.empty() && normalized_type(data) == "straight well"; }

// The deepest section bottom of one list; `deepest` only grows by strictly larger values.
void deepest_bottom(const Json& structure, const std::string& list_key, Json& deepest) {
    const Json* sections = json::find(structure, list_key);
    if (!sections) return;
    if (!sections->is_array()) throw json::wrong_kind(list_key, "列表", *sections);
    for (const Json& section : *sections) {
        if (!section.is_object()) throw json::wrong_kind(list_key + " 的元素", "字典", section);
        const Json* bottom = json::find(section, "bottomDepth_m");
        if (!bottom) continue;
        if (!bottom->is_number()) throw json::wrong_kind(list_key + " 的 bottomDepth_m", "数值", *bottom);
        if (bottom->get<double>() > deepest.get<double>()) deepest = *bottom;
    }
}

// Tells the files this run wrote from those an earlier run left.
class FreshFiles {
 public:
    void note(const std::string& name) { before_[name] = files::identity(name); }
    bool written(const std::string& name) const {
        const auto now = files::identity(name);
        if (!now || !now->regular) return false;
        const auto it = before_.find(name);
        return it != before_.end() && (!it->second || *it->second != *now);
    }

 private:
    std::map<std::string, std::optional<files::Identity>> before_;
};

}  // namespace

std::string backup_path(const std::string& document) {
    std::string backup = document;
    const std::string from = ".json", to = "_backup.json";
    for (std::size_t at = backup.find(from); at != std::string::npos; at = backup.find(from, at + to.size()))
        backup.replace(at, from.size(), to);
    return backup;
}

WellStructureDataPipeline::WellStructureDataPipeline(std::string path) : well_data_json(std::move(path)) {}

void WellStructureDataPipeline::_log_step(const std::string& step, bool success, const std::string& message) {
    std::string entry = step + ": " + message;
    if (success) {
        report_generator.add_success(entry);
        std::cout << "✅ " << entry << "\n";
    } else {
        report_generator.add_error(entry);
        std::cout << "❌ " << entry << "\n";
    }
}

void WellStructureDataPipeline::_log_warning(const std::string& message) {
    report_generator.add_warning(message);
    std::cout << "⚠️ " << message << "\n";
}

void WellStructureDataPipeline::_load_well_data() {
    try {
        json::load_into(well_data_json, well_data_storage);
        if (!well_data.is_object()) throw json::wrong_kind("JSON 顶层", "字典", well_data);
        check_document_size(well_data);
        const Json* name = json::find(well_data, "wellName");
        std::cout << "✓ 井数据加载成功: " << (name ? json::text_form(*name) : "未知井名") << "\n";
        // Every stage reads the same replacements; the user is told once, here.
        if (const std::size_t replaced = json::replaced_noncharacters())
            _log_warning("文档中有 " + std::to_string(replaced) +
                         " 个 Unicode 非字符（如 U+FFFE、U+FFFF、U+FDD0），已替换为 U+FFFD (�)");
    } catch (const std::exception& e) {
        // Nothing can be extracted from it; run() ends the stage on this one line.
        std::cout << "❌ 井数据加载失败: " << platform::message_of(e) << "\n";
        json::forget_loaded();
        well_data = Json::object();
        load_failed = true;
    }
}

void WellStructureDataPipeline::_normalize_straight_well_data() {
    if (!well_data.is_object() || !is_straight_well(well_data)) return;
    std::cout << "✓ 检测到直井类型，开始标准化处理...\n";
    loaded_form = json::dump(well_data);

    const Json* total = json::find(well_data, "totalDepth_m");
    if (!total || !json::truthy(*total)) {
        Json deepest = 0;
        if (const Json* structure = json::find(well_data, "wellboreStructure")) {
            if (!structure->is_object()) throw json::wrong_kind("wellboreStructure", "字典", *structure);
            deepest_bottom(*structure, "holeSections", deepest);
            deepest_bottom(*structure, "casingSections", deepest);
        }
        if (deepest.get<double>() > 0) {
            well_data["totalDepth_m"] = deepest;
            std::cout << "  ✓ 自动设置 totalDepth_m = " << json::text_form(deepest)
                      << "m (来自 wellboreStructure 最大深度)\n";
        } else {
            std::cout << "  ⚠️ 无法从 wellboreStructure 获取深度信息，保持原值\n";
        }
    } else {
        std::cout << "  ✓ totalDepth_m 已存在: " << json::text_form(*total) << "m\n";
    }

    if (!well_data.contains("deviationData")) well_data["deviationData"] = Json::object();
    Json& deviation = well_data["deviationData"];
    if (!deviation.is_object()) throw json::wrong_kind("deviationData", "字典", deviation);
    const Json* depth = json::find(well_data, "totalDepth_m");
    deviation["kickoffPoint_m"] = depth ? *depth : Json(0);
    std::cout << "  ✓ 设置 kickoffPoint_m = " << json::text_form(deviation["kickoffPoint_m"]) << "m\n";
    deviation["deviationAngle_deg"] = 0;
    std::cout << "  ✓ 设置 deviationAngle_deg = 0°\n";
    for (const char* key :
         {"targetPointA_m", "targetPointB_m", "targetPointA_verticalDepth_m", "DistanceAB_m"})
        deviation[key] = nullptr;
    std::cout << "  ✓ 设置其他井眼轨迹参数为 null\n";
    std::cout << "✓ 直井数据标准化处理完成\n";
}

void WellStructureDataPipeline::_save_normalized_data() {
    if (!write_back || !well_data.is_object() || !is_straight_well(well_data)) return;
    try {
        std::string normalised = json::dump(well_data);
        // A second run finds the document normalised: the backup of the original stays.
        if (loaded_form && *loaded_form == normalised) {
            std::cout << "✓ 文档已是标准化形式，无需备份和改写\n";
            return;
        }
        // The kept document now differs from the file: later readers read the file again.
        json::forget_loaded();
        if (!files::writable_by_user(well_data_json))
            throw Failure("文件 " + well_data_json + " 不可写，文档保持原样");
        const std::string backup = backup_path(well_data_json);
        files::copy_keep_mtime(well_data_json, backup);
        std::cout << "✓ 已创建备份文件: " << backup << "\n";
        // Replace, never truncate: the user's document is whole at every moment.
        files::atomic_write(well_data_json, normalised);
        std::cout << "✓ 标准化后的数据已保存到: " << well_data_json << "\n";
    } catch (const std::exception& e) {
        std::cout << "⚠️ 保存标准化数据失败: " << platform::message_of(e) << "\n";
    }
}

void WellStructureDataPipeline::_check_report_requirement() {
    if (!well_data.is_object() || well_data.empty()) {
        should_generate_report = false;
        detailed_report = false;
        return;
    }
    should_generate_report = true;
    const Json* legend = json::find(well_data, "legendConfig");
    if (legend && !legend->is_object()) throw json::wrong_kind("legendConfig", "字典", *legend);
    const Json* key = legend ? json::find(*legend, "Key") : nullptr;
    if (core_function::key_matches(key)) {
        detailed_report = true;
        std::cout << "✓ 检测到详细报告生成条件，将生成详细Markdown报告\n";
    } else {
        detailed_report = false;
        std::string shown =
            key && json::truthy(*key) ? core_function::shown_key(json::text_form(*key)) : "缺失";
        std::cout << "✓ 检测到简洁报告生成条件，将生成简洁Markdown报告 (Key: " << shown << ")\n";
    }
}

void WellStructureDataPipeline::_calculate_and_add_coordinates() {
    if (!detailed_report) return;
    try {
        platform::csv::Table table = platform::csv::read_table("deviationData.csv");
        std::size_t name_col = table.index("参数名称");
        std::size_t value_col = table.index("映射值_cm");
        std::map<std::string, double> values;
        for (std::size_t row = 0; row < table.rows(); ++row) {
            if (table.missing(row, value_col)) continue;
            std::string name = table.missing(row, name_col) ? "" : table.raw(row, name_col);
            std::optional<double> value = table.number(row, value_col);
            if (!value)
                throw Failure("deviationData.csv 中 " + name +
                              " 的映射值_cm 不是数值: " + table.raw(row, value_col));
            values[name] = *value;
        }
        for (const char* needed : {"造斜点深度", "井斜角度", "目标点A深度", "目标点B深度", "A点垂深"}) {
            if (!values.count(needed)) {
                std::cout << "⚠️ 缺少必要的井眼轨迹参数，跳过坐标计算\n";
                return;
            }
        }

        // Compared exactly as written in the document here, unlike everywhere else.
        const Json* type = json::find(well_data, "wellType");
        std::string well_type =
            type ? (type->is_string() ? type->get<std::string>() : json::text_form(*type)) : "straight well";
        if (well_type == "straight well") {
            std::cout << "✓ 直井模式：跳过坐标计算\n";
            return;
        }

        const double k = values["造斜点深度"];
        double theta_deg = values["井斜角度"];
        const double a = values["目标点A深度"];
        const double b = values["目标点B深度"];
        const double v = values["A点垂深"];
        if (well_type == "deviated well" && theta_deg <= 1.0) {
            std::cout << "✓ 定向井模式：检测到井斜角度≤1° (" << shortest(theta_deg) << "°)，按30°处理\n";
            theta_deg = 30.0;
        }
        const double theta = theta_deg * (std::numbers::pi / 180.0);

        double radius;
        if (std::sin(theta) != 0.0) {
            radius = (v - k) / std::sin(theta);
            report_generator.add_coordinate_calculation("辅助圆半径 R = (" + fixed(v, 4) + " - " +
                                                        fixed(k, 4) + ") / sin(" + shortest(theta_deg) +
                                                        "°) = " + fixed(radius, 4) + "cm");
        } else {
            radius = (a - k) / 3.1415;
            report_generator.add_coordinate_calculation("辅助圆半径 R = (" + fixed(a, 4) + " - " +
                                                        fixed(k, 4) + ") / π = " + fixed(radius, 4) + "cm");
        }
        const double x0 = 8.123;
        const double cx = x0 + radius;
        const double cy = k;
        report_generator.add_coordinate_calculation("辅助圆圆心坐标 = (" + fixed(cx, 4) + ", " +
                                                    fixed(cy, 4) + ")cm");
        const double ax = cx + radius * std::cos(std::numbers::pi - theta);
        const double ay = cy + radius * std::sin(std::numbers::pi - theta);
        report_generator.add_coordinate_calculation("A点坐标 = (" + fixed(ax, 4) + ", " + fixed(ay, 4) +
                                                    ")cm");
        const double distance = std::abs(b - a);
        const double bx = ax + distance * std::sin(theta);
        const double by = ay + distance * std::cos(theta);
        report_generator.add_coordinate_calculation("B点坐标 = (" + fixed(bx, 4) + ", " + fixed(by, 4) +
                                                    ")cm");
        report_generator.add_coordinate_calculation("虚拟点坐标: (" + fixed((ax + bx) / 2, 4) + ", " +
                                                    fixed(by + 0.5, 4) + ")cm");
        report_generator.add_coordinate_calculation("造斜点坐标 = (" + fixed(x0, 4) + ", " + fixed(k, 4) +
                                                    ")cm");
        std::cout << "✓ 坐标计算完成并添加到报告中\n";
    } catch (const std::exception& e) {
        std::cout << "⚠️ 坐标计算失败: " << platform::message_of(e) << "\n";
    }
}

void WellStructureDataPipeline::_save_report() {
    if (!should_generate_report) return;
    try {
        std::string text = report_generator.generate_report(&well_data, detailed_report);
        files::write_output(kReportFile, text);
        std::cout << "✓ " << (detailed_report ? "详细" : "简洁") << "Markdown报告已保存: " << kReportFile
                  << "\n";
    } catch (const std::exception& e) {
        std::cout << "❌ 保存报告失败: " << platform::message_of(e) << "\n";
        report_generator.add_error(std::string("保存报告失败: ") + platform::message_of(e));
    }
}

void WellStructureDataPipeline::_take_survey() {
    namespace survey = core_function::survey;
    if (!survey::has_survey(well_data)) return;
    if (!survey_findings(well_data).errors.empty()) {
        std::cout << "❌ 测斜数据不可用，数据处理终止\n";
        std::cout.flush();
        throw platform::ProgramExit{1};
    }
    const auto source = survey::load(well_data, well_data_json);
    std::cout << "✓ 测斜数据: " << source->stations.size() << " 个测点 (" << source->origin << ")\n";
    // With a survey the kickoff may be left out: it is where the hole first leaves the vertical.
    Json* deviation = well_data.contains("deviationData") ? &well_data["deviationData"] : nullptr;
    if (deviation == nullptr || !deviation->is_object()) return;
    const Json* kickoff = platform::json::find(*deviation, "kickoffPoint_m");
    if (kickoff != nullptr && !kickoff->is_null()) return;
    const double md = survey::kickoff_md(source->stations);
    (*deviation)["kickoffPoint_m"] = md;
    std::cout << "✓ 造斜点取井斜首次超过0.5°的测点: " << platform::numfmt::shortest(md) << "m\n";
}

void WellStructureDataPipeline::run() {
    std::cout << std::string(70, '=') << "\n井身结构数据提取流水线启动（两步处理模式）\n"
              << std::string(70, '=') << "\n";
    try {
        _load_well_data();
        if (load_failed) {
            std::cout.flush();
            throw platform::ProgramExit{1};
        }
        // A document the check refuses is left as it is: nothing is normalised or extracted.
        std::optional<std::string> refusal;
        for (const Finding& finding : examine_document(well_data)) {
            if (!finding.refused) {
                _log_warning(finding.text);
            } else if (!refusal) {
                refusal = finding.text;
            } else {
                _log_step("文档检查", false, finding.text);
            }
        }
        if (refusal) throw Failure(*refusal);
        _take_survey();
        _normalize_straight_well_data();
        _save_normalized_data();
        _check_report_requirement();

        major_banner("【第一阶段】原始数据提取");
        minor_banner("步骤1.1：提取地层原始数据");
        StratigraphyExtractor stratigraphy(well_data_json);
        FreshFiles fresh;
        fresh.note("stratigraphy_raw.csv");
        stratigraphy.process_step1_extract_with_data(well_data, "stratigraphy_raw.csv");
        if (!fresh.written("stratigraphy_raw.csv")) {
            _log_step("地层原始数据提取", false, "文件未生成");
            throw Failure("原始地层数据文件 stratigraphy_raw.csv 未生成");
        }
        _log_step("地层原始数据提取", true, "文件生成成功");

        minor_banner("步骤1.2：提取其他原始数据");
        std::cout << "\n提取井眼轨迹原始数据...\n";
        core_function::DeviationDataExtractor deviation(well_data_json, "stratigraphy.csv");
        try {
            fresh.note("deviationData_raw.csv");
            deviation.process_step1_extract_with_data(well_data, "deviationData_raw.csv");
            if (!fresh.written("deviationData_raw.csv"))
                _log_warning("井眼轨迹原始数据文件 deviationData_raw.csv 未生成，跳过");
            else
                _log_step("井眼轨迹原始数据提取", true, "文件生成成功");
        } catch (const std::exception& e) {
            _log_step("井眼轨迹原始数据提取", false, platform::message_of(e));
        }

        DrillingFluidExtractor fluid(well_data_json, "stratigraphy.csv");
        core_function::HoleSectionsExtractor holes(well_data_json, "stratigraphy.csv");
        CasingSectionsExtractor casings(well_data_json, "stratigraphy.csv");

        struct Topic {
            std::string raw_name, raw_file, mapped_name, mapped_file;
            std::function<void()> extract;
            std::function<void()> map;
        };
        const Topic fluid_topic{"钻井液原始数据",
                                "drilling_fluid_pressure_raw.csv",
                                "钻井液数据",
                                "drilling_fluid_pressure.csv",
                                [&] { fluid.process_step1_extract("drilling_fluid_pressure_raw.csv"); },
                                [&] {
                                    fluid.process_step2_map("drilling_fluid_pressure_raw.csv",
                                                            "drilling_fluid_pressure.csv");
                                }};
        const Topic deviation_topic{
            "井眼轨迹原始数据", "deviationData_raw.csv", "井眼轨迹数据", "deviationData.csv", nullptr, [&] {
                deviation.process_step2_map("deviationData_raw.csv", "deviationData.csv");
            }};
        const Topic hole_topic{
            "井筒段原始数据",
            "hole_sections_raw.csv",
            "井筒段数据",
            "hole_sections.csv",
            [&] { holes.process_step1_extract("hole_sections_raw.csv"); },
            [&] { holes.process_step2_map("hole_sections_raw.csv", "hole_sections.csv"); }};
        const Topic casing_topic{
            "套管段原始数据",
            "casing_sections_raw.csv",
            "套管段数据",
            "casing_sections.csv",
            [&] { casings.process_step1_extract("casing_sections_raw.csv"); },
            [&] { casings.process_step2_map("casing_sections_raw.csv", "casing_sections.csv"); }};

        // The completion topics run only for a document that has them; without them no table
        // of theirs is left from an earlier run.
        CementExtractor cement(well_data_json, "stratigraphy.csv");
        CompletionExtractor completion(well_data_json, "stratigraphy.csv");
        const Topic cement_topic{"水泥环原始数据",
                                 "cement_raw.csv",
                                 "水泥环数据",
                                 "cement.csv",
                                 [&] { cement.process_step1_extract("cement_raw.csv"); },
                                 [&] { cement.process_step2_map("cement_raw.csv", "cement.csv"); }};
        const Topic completion_topic{
            "完井原始数据",
            "completion_raw.csv",
            "完井数据",
            "completion.csv",
            [&] { completion.process_step1_extract("completion_raw.csv"); },
            [&] { completion.process_step2_map("completion_raw.csv", "completion.csv"); }};
        std::vector<const Topic*> completion_topics;
        for (auto [topic, present] : {std::pair{&cement_topic, has_cement_topic(well_data)},
                                      std::pair{&completion_topic, has_completion_topic(well_data)}}) {
            if (present) {
                completion_topics.push_back(topic);
            } else {
                files::remove(topic->raw_file);
                files::remove(topic->mapped_file);
            }
        }
        std::vector<const Topic*> extracted{&fluid_topic, &hole_topic, &casing_topic};
        extracted.insert(extracted.end(), completion_topics.begin(), completion_topics.end());
        std::vector<const Topic*> mapped{&fluid_topic, &deviation_topic, &hole_topic, &casing_topic};
        mapped.insert(mapped.end(), completion_topics.begin(), completion_topics.end());

        for (const Topic* topic : extracted) {
            std::cout << "\n提取" << topic->raw_name << "...\n";
            try {
                fresh.note(topic->raw_file);
                topic->extract();
                if (!fresh.written(topic->raw_file))
                    _log_warning(topic->raw_name + "文件 " + topic->raw_file + " 未生成，跳过");
                else
                    _log_step(topic->raw_name + "提取", true, "文件生成成功");
            } catch (const std::exception& e) {
                _log_step(topic->raw_name + "提取", false, platform::message_of(e));
            }
        }

        major_banner("【第一阶段完成】所有原始数据已提取");
        major_banner("【第二阶段】数据映射");
        minor_banner("步骤2.1：映射地层数据");
        fresh.note("stratigraphy.csv");
        stratigraphy.process_step2_map("stratigraphy_raw.csv", "stratigraphy.csv");
        if (!fresh.written("stratigraphy.csv")) {
            _log_step("地层数据映射", false, "文件未生成");
            throw Failure("映射后的地层数据文件 stratigraphy.csv 未生成");
        }
        _log_step("地层数据映射", true, "文件生成成功");

        minor_banner("步骤2.2：映射其他数据");
        for (const Topic* topic : mapped) {
            std::cout << "\n映射" << topic->mapped_name << "...\n";
            // An optional table this run cannot write is left out, as in a fresh folder, instead
            // of standing as this run's.
            if (std::find(completion_topics.begin(), completion_topics.end(), topic) !=
                    completion_topics.end() &&
                !fresh.written(topic->raw_file)) {
                files::remove(topic->raw_file);
                files::remove(topic->mapped_file);
            }
            if (!files::exists(topic->raw_file)) {
                _log_warning("原始文件 " + topic->raw_file + " 不存在，跳过" + topic->mapped_name + "映射");
                continue;
            }
            // An earlier run's raw table would map another well's data as this run's.
            if (!fresh.written(topic->raw_file)) {
                _log_step(topic->mapped_name + "映射", false,
                          "原始文件 " + topic->raw_file + " 不是本次运行生成的（提取失败），不使用旧文件");
                continue;
            }
            try {
                fresh.note(topic->mapped_file);
                topic->map();
                if (!fresh.written(topic->mapped_file))
                    _log_warning(topic->mapped_name + "文件 " + topic->mapped_file + " 未生成");
                else
                    _log_step(topic->mapped_name + "映射", true, "文件生成成功");
            } catch (const std::exception& e) {
                _log_step(topic->mapped_name + "映射", false, platform::message_of(e));
            }
        }

        major_banner("【第二阶段完成】所有数据已映射");
        _calculate_and_add_coordinates();
        _save_report();

        major_banner("流水线执行完成！");
        std::cout << "\n生成的文件:\n"
                  << "  - stratigraphy.csv (地层数据)\n"
                  << "  - drilling_fluid_pressure.csv (钻井液数据)\n"
                  << "  - deviationData.csv (井眼轨迹数据)\n"
                  << "  - hole_sections.csv (井筒段数据)\n"
                  << "  - casing_sections.csv (套管段数据)\n";
    } catch (const std::exception& e) {
        std::cout << "\n❌ 流水线执行失败: " << platform::message_of(e) << "\n";
        _log_step("流水线执行", false, platform::message_of(e));
        _save_report();
        platform::write_trace("data_process", e);
        throw platform::ProgramExit{1};
    }
}

void main() {
    WellStructureDataPipeline pipeline(platform::argv::document_path());
    pipeline.run();
}

void main_without_write_back(const std::string& path) {
    WellStructureDataPipeline pipeline(path);
    pipeline.write_back = false;
    pipeline.run();
}

}  // namespace data_process
