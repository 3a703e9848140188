// SPDX-License-Identifier: Apache-2.0
#include "platform/resources.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef WS_SOURCE_RESOURCE_DIR
#define WS_SOURCE_RESOURCE_DIR "resources"
#endif

namespace platform::resources {

namespace fs = std::filesystem;

namespace {

fs::path absolute_normal(const fs::path& file) {
    std::error_code ignored;
    const fs::path result = fs::absolute(file, ignored);
    return (result.empty() ? file : result).lexically_normal();
}

fs::path installed_dir() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) return {};
    return executable.parent_path() / ".." / "share" / "well-structure";
}

}  // namespace

std::string path(const std::string& name) {
    // fontconfig looks a relative name up in its own folder, so every answer is absolute.
    if (const char* override_dir = std::getenv("WS_RESOURCE_DIR"); override_dir && *override_dir)
        return absolute_normal(fs::path(override_dir) / name).string();
    const fs::path installed = installed_dir();
    std::error_code ignored;
    if (!installed.empty() && fs::exists(installed / name, ignored))
        return absolute_normal(installed / name).string();
    return absolute_normal(fs::path(WS_SOURCE_RESOURCE_DIR) / name).string();
}

void anchor_setting() {
    const char* setting = std::getenv("WS_RESOURCE_DIR");
    if (!setting || !*setting || fs::path(setting).is_absolute()) return;
    ::setenv("WS_RESOURCE_DIR", absolute_normal(setting).c_str(), 1);
}

}  // namespace platform::resources
