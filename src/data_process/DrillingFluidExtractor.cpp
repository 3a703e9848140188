#include "data_process/data_process.hpp"
#include "platform/errors.hpp"

namespace data_process {

DrillingFluidExtractor::DrillingFluidExtractor(std::string json_file_path_, std::string stratigraphy_csv_path_)
    : json_file_path(std::move(json_file_path_)), stratigraphy_csv_path(std::move(stratigraphy_csv_path_)) {}

Json DrillingFluidExtractor::load_json_data() const { throw platform::Failure("未实现"); }
Json DrillingFluidExtractor::extract_drilling_fluid_data(const Json&) const { throw platform::Failure("未实现"); }
void DrillingFluidExtractor::export_raw_data(const Json&, const std::string&) const {
    throw platform::Failure("未实现");
}
void DrillingFluidExtractor::map_raw_data(const std::string&, const std::string&, const std::string&) const {
    throw platform::Failure("未实现");
}
void DrillingFluidExtractor::process_step1_extract(const std::string&) const { throw platform::Failure("未实现"); }
void DrillingFluidExtractor::process_step2_map(const std::string&, const std::string&) const {
    throw platform::Failure("未实现");
}

}  // namespace data_process
