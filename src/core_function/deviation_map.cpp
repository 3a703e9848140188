#include "core_function/core_function.hpp"
#include "platform/errors.hpp"

namespace core_function {

void DeviationDataExtractor::process_step2_map(const std::string&, const std::string&) const {
    throw platform::Failure("未实现");
}
void DeviationDataExtractor::map_raw_data(const std::string&, const std::string&, const std::string&) const {
    throw platform::Failure("未实现");
}

}  // namespace core_function
