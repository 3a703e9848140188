#include "data_process/data_process.hpp"
#include "platform/errors.hpp"

namespace data_process {

StratigraphyExtractor::StratigraphyExtractor(std::string json_file_path_)
    : json_file_path(std::move(json_file_path_)) {}

Json StratigraphyExtractor::extract_stratigraphy(const Json&) const { throw platform::Failure("未实现"); }
void StratigraphyExtractor::export_raw_data(const Json&, const std::string&) const {
    throw platform::Failure("未实现");
}
void StratigraphyExtractor::map_raw_data(const std::string&, const std::string&, double) const {
    throw platform::Failure("未实现");
}
void StratigraphyExtractor::process_step1_extract_with_data(const Json&, const std::string&) const {
    throw platform::Failure("未实现");
}
void StratigraphyExtractor::process_step2_map(const std::string&, const std::string&) const {
    throw platform::Failure("未实现");
}

}  // namespace data_process
