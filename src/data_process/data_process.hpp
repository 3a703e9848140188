// SPDX-License-Identifier: Apache-2.0
#pragma once
// The data extraction and mapping stage.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core_function/core_function.hpp"
#include "core_function/survey.hpp"
#include "platform/json.hpp"

namespace data_process {

using platform::json::Json;

class StratigraphyExtractor {
 public:
    explicit StratigraphyExtractor(std::string json_file_path);

    Json extract_stratigraphy(const Json& data) const;
    void export_raw_data(const Json& layers, const std::string& output_file = "stratigraphy_raw.csv") const;
    void map_raw_data(const std::string& raw_csv_file = "stratigraphy_raw.csv",
                      const std::string& output_file = "stratigraphy.csv",
                      double total_thickness_cm = 10.0) const;
    void process_step1_extract_with_data(const Json& data,
                                         const std::string& output_file = "stratigraphy_raw.csv") const;
    void process_step2_map(const std::string& raw_csv_file = "stratigraphy_raw.csv",
                           const std::string& output_file = "stratigraphy.csv") const;

    const std::string json_file_path;
};

class DrillingFluidExtractor : public core_function::DepthMappingMixin {
 public:
    explicit DrillingFluidExtractor(std::string json_file_path,
                                    std::string stratigraphy_csv_path = "stratigraphy.csv");

    Json load_json_data() const;
    Json extract_drilling_fluid_data(const Json& data) const;
    void export_raw_data(const Json& drilling_fluid_data,
                         const std::string& output_file = "drilling_fluid_pressure_raw.csv") const;
    void map_raw_data(const std::string& raw_csv_file, const std::string& stratigraphy_csv_path,
                      const std::string& output_file) const;
    void process_step1_extract(const std::string& output_file = "drilling_fluid_pressure_raw.csv") const;
    void process_step2_map(const std::string& raw_csv_file = "drilling_fluid_pressure_raw.csv",
                           const std::string& output_file = "drilling_fluid_pressure.csv") const;

    const std::string json_file_path;
    const std::string stratigraphy_csv_path;
};

class CasingSectionsExtractor : public core_function::SectionsExtractor {
 public:
    explicit CasingSectionsExtractor(std::string json_file_path,
                                     std::string stratigraphy_csv_path = "stratigraphy.csv")
        : SectionsExtractor(core_function::SectionKind::casing(), std::move(json_file_path),
                            std::move(stratigraphy_csv_path)) {}
    Json extract_casing_sections_data(const Json& data) const { return extract_sections_data(data); }
    void process_step1_extract(const std::string& output_file = "casing_sections_raw.csv") const {
        SectionsExtractor::process_step1_extract(output_file);
    }
    void process_step2_map(const std::string& raw_csv_file = "casing_sections_raw.csv",
                           const std::string& output_file = "casing_sections.csv") const {
        SectionsExtractor::process_step2_map(raw_csv_file, output_file);
    }
};

using core_function::has_cement_topic;
using core_function::has_completion_topic;
// The problems of the completion keys, one Chinese message each; empty when they are sound.
std::vector<std::string> cement_problems(const Json& document);
std::vector<std::string> completion_problems(const Json& document);

class CementExtractor : public core_function::DepthMappingMixin {
 public:
    explicit CementExtractor(std::string json_file_path,
                             std::string stratigraphy_csv_path = "stratigraphy.csv");

    Json load_json_data() const;
    // One entry per cemented string, with its casing layer number; throws on bad keys.
    Json extract_cement_data(const Json& data) const;
    void export_raw_data(const Json& cement, const std::string& output_file = "cement_raw.csv") const;
    void map_raw_data(const std::string& raw_csv_file, const std::string& stratigraphy_csv_path,
                      const std::string& output_file) const;
    void process_step1_extract(const std::string& output_file = "cement_raw.csv") const;
    void process_step2_map(const std::string& raw_csv_file = "cement_raw.csv",
                           const std::string& output_file = "cement.csv") const;

    const std::string json_file_path;
    const std::string stratigraphy_csv_path;
};

class CompletionExtractor : public core_function::DepthMappingMixin {
 public:
    explicit CompletionExtractor(std::string json_file_path,
                                 std::string stratigraphy_csv_path = "stratigraphy.csv");

    Json load_json_data() const;
    // Perforations, tubing and packers as rows of one table; throws on bad keys.
    Json extract_completion_data(const Json& data) const;
    void export_raw_data(const Json& completion, const std::string& output_file = "completion_raw.csv") const;
    void map_raw_data(const std::string& raw_csv_file, const std::string& stratigraphy_csv_path,
                      const std::string& output_file) const;
    void process_step1_extract(const std::string& output_file = "completion_raw.csv") const;
    void process_step2_map(const std::string& raw_csv_file = "completion_raw.csv",
                           const std::string& output_file = "completion.csv") const;

    const std::string json_file_path;
    const std::string stratigraphy_csv_path;
};

class MarkdownReportGenerator {
 public:
    MarkdownReportGenerator();

    void add_success(const std::string& message);
    void add_warning(const std::string& message);
    void add_error(const std::string& message);
    void add_coordinate_calculation(const std::string& line);
    // The whole report text; `data` may be null (absent). Throws Failure on values of the
    // wrong kind.
    std::string generate_report(const Json* data, bool detailed = true);

    // Building blocks.
    void add_header(const std::string& title, int level = 1);
    void add_section(const std::string& title, const std::string* content = nullptr);
    void add_subsection(const std::string& title, const std::string* content = nullptr);
    void add_text(const std::string& text);
    void add_list_item(const std::string& item, int level = 0);
    void add_table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);
    void add_separator();
    void add_coordinate_calculations_section();
    void add_well_data_summary(const Json& data);
    void add_completion_summary(const Json& data);
    void add_execution_summary(const std::string& well_name, const std::string& total_depth,
                               const std::string& well_type);
    void add_processing_steps();
    void add_file_list(const std::vector<std::string>& files);

    std::vector<std::string> report_content;
    std::string start_time;  // "YYYY-MM-DD HH:MM:SS", taken at construction
    std::vector<std::string> success_steps;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    std::vector<std::string> coordinate_calculations;
};

class WellStructureDataPipeline {
 public:
    explicit WellStructureDataPipeline(std::string well_data_json = "well_data.json");

    // Completes the stage, or throws platform::ProgramExit{1} after a fatal failure.
    void run();

    void _load_well_data();
    void _normalize_straight_well_data();
    void _save_normalized_data();
    void _check_report_requirement();
    // Stops the stage on a survey that cannot be used; fills a kickoff the survey implies.
    void _take_survey();
    void _log_step(const std::string& step, bool success, const std::string& message);
    void _log_warning(const std::string& message);
    void _calculate_and_add_coordinates();
    void _save_report();

    std::string well_data_json;
    MarkdownReportGenerator report_generator;
    // Null until loaded; an empty object when loading failed. Shared with the stage's readers of
    // the unchanged file, so a large document is held once.
    std::shared_ptr<Json> well_data_storage = std::make_shared<Json>();
    Json& well_data = *well_data_storage;
    bool should_generate_report = false;
    bool detailed_report = false;
    bool load_failed = false;  // the document could not be read as a JSON object
    // Off for --check: the stage's verdict without writing the document or its backup.
    bool write_back = true;
    // The written form of the document before normalising; nothing is written back when the
    // normalised form is the same.
    std::optional<std::string> loaded_form;
};

// Where a straight well's document is backed up before it is written back: every ".json" of
// the path becomes "_backup.json".
std::string backup_path(const std::string& document);

// Stage entry: document path from the process-wide argument list.
void main();
// The stage on `path` without writing the document back: --check runs it in a scratch folder.
void main_without_write_back(const std::string& path);

// One finding of the document check, naming the keys and their values. A refusal is a value the
// well cannot be drawn with (a number of the wrong kind, a negative depth, a layer whose top lies
// below its bottom); a warning a pair of values that contradict each other (a casing shoe below
// its hole, a density window upside down, strata with gaps, ...).
struct Finding {
    bool refused;
    std::string text;
};

// What each check of the table found, in the table's order: one list, so that a check is one
// entry and can raise either kind.
class Problems {
 public:
    void refuse(std::string text) { findings.push_back({true, std::move(text)}); }
    void warn(std::string text) { findings.push_back({false, std::move(text)}); }
    void push_back(std::string text) { warn(std::move(text)); }
    std::vector<Finding> findings;
};

// The document check. The data stage runs it at its start: it warns with the warnings and
// refuses the document on any refusal; --check gives the data stage's verdict.
std::vector<Finding> examine_document(const Json& document);
// The texts of every finding, refusals and warnings, in order; empty when there is none.
std::vector<std::string> check_document(const Json& document);
// Refuses (Failure naming the list) a document with a list longer than any well needs.
constexpr std::size_t kMostListEntries = 10000;
void check_document_size(const Json& document);

// The survey of this run's document (platform::argv::run_document() locates a survey file),
// its tapered strings and its datum: one line for each problem.
void drilled_well_checks(const Json& document, std::vector<std::string>& problems);
// The true vertical depth at `total_depth_m` of a surveyed well; `total_depth_m` otherwise.
std::optional<double> vertical_total_depth(const Json& document, std::optional<double> total_depth_m);
// The survey's errors (it cannot be read or used) and warnings; both empty without a survey.
core_function::survey::Findings survey_findings(const Json& document);

}  // namespace data_process
