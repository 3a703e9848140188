#include "core_function/core_function.hpp"
#include "platform/errors.hpp"

namespace core_function {

DeviationDataExtractor::DeviationDataExtractor(std::string json_file_path_, std::string stratigraphy_csv_path_)
    : json_file_path(std::move(json_file_path_)), stratigraphy_csv_path(std::move(stratigraphy_csv_path_)) {}

Json DeviationDataExtractor::extract_deviation_data(const Json&) const { throw platform::Failure("未实现"); }
void DeviationDataExtractor::export_raw_data(const Json&, const std::string&) const {
    throw platform::Failure("未实现");
}
void DeviationDataExtractor::process_step1_extract_with_data(const Json&, const std::string&) const {
    throw platform::Failure("未实现");
}

}  // namespace core_function
