#include "platform/argv.hpp"

#include <utility>

namespace platform::argv {

std::vector<std::string>& list() {
    static std::vector<std::string> args;
    return args;
}

void set(std::vector<std::string> args) { list() = std::move(args); }

std::string document_path() {
    const auto& args = list();
    return args.size() > 1 ? args[1] : std::string("well_data.json");
}

std::string program_command() {
    const auto& args = list();
    return args.empty() || args[0].empty() ? std::string("well_structure") : args[0];
}

}  // namespace platform::argv
