#include "data_process/data_process.hpp"

namespace data_process {

MarkdownReportGenerator::MarkdownReportGenerator() {}
void MarkdownReportGenerator::add_success(const std::string& message) { success_steps.push_back(message); }
void MarkdownReportGenerator::add_warning(const std::string& message) { warnings.push_back(message); }
void MarkdownReportGenerator::add_error(const std::string& message) { errors.push_back(message); }
void MarkdownReportGenerator::add_coordinate_calculation(const std::string& line) {
    coordinate_calculations.push_back(line);
}
std::string MarkdownReportGenerator::generate_report(const Json*, bool) { return {}; }
void MarkdownReportGenerator::add_header(const std::string&, int) {}
void MarkdownReportGenerator::add_section(const std::string&, const std::string*) {}
void MarkdownReportGenerator::add_subsection(const std::string&, const std::string*) {}
void MarkdownReportGenerator::add_text(const std::string&) {}
void MarkdownReportGenerator::add_list_item(const std::string&, int) {}
void MarkdownReportGenerator::add_table(const std::vector<std::string>&,
                                        const std::vector<std::vector<std::string>>&) {}
void MarkdownReportGenerator::add_separator() {}
void MarkdownReportGenerator::add_coordinate_calculations_section() {}
void MarkdownReportGenerator::add_well_data_summary(const Json&) {}
void MarkdownReportGenerator::add_execution_summary(const std::string&, const std::string&,
                                                    const std::string&) {}
void MarkdownReportGenerator::add_processing_steps() {}
void MarkdownReportGenerator::add_file_list(const std::vector<std::string>&) {}

}  // namespace data_process
