#include "data_process/data_process.hpp"
#include "platform/argv.hpp"

namespace data_process {

WellStructureDataPipeline::WellStructureDataPipeline(std::string path) : well_data_json(std::move(path)) {}
void WellStructureDataPipeline::run() {}
void WellStructureDataPipeline::_load_well_data() {}
void WellStructureDataPipeline::_normalize_straight_well_data() {}
void WellStructureDataPipeline::_save_normalized_data() {}
void WellStructureDataPipeline::_check_report_requirement() {}
void WellStructureDataPipeline::_log_step(const std::string&, bool, const std::string&) {}
void WellStructureDataPipeline::_log_warning(const std::string&) {}
void WellStructureDataPipeline::_calculate_and_add_coordinates() {}
void WellStructureDataPipeline::_save_report() {}

void main() {
    WellStructureDataPipeline pipeline(platform::argv::document_path());
    pipeline.run();
}

}  // namespace data_process
