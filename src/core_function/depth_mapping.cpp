#include "core_function/core_function.hpp"
#include "platform/errors.hpp"

namespace core_function {

StratigraphyMapping DepthMappingMixin::load_stratigraphy_mapping(const std::string&) {
    throw platform::Failure("未实现");
}

double DepthMappingMixin::calculate_mapped_depth(double, const StratigraphyMapping&) {
    throw platform::Failure("未实现");
}

}  // namespace core_function
