#include "platform/json.hpp"

namespace platform::json {

Json parse(const std::string&) { throw Failure("json::parse: not implemented"); }
Json load(const std::string&) { throw Failure("json::load: not implemented"); }
std::string dump(const Json&) { throw Failure("json::dump: not implemented"); }
std::string text_form(const Json&) { throw Failure("json::text_form: not implemented"); }
bool truthy(const Json&) { throw Failure("json::truthy: not implemented"); }
const Json* find(const Json&, const std::string&) { throw Failure("json::find: not implemented"); }
std::string kind_name(const Json&) { throw Failure("json::kind_name: not implemented"); }

}  // namespace platform::json
