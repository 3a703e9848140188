// SPDX-License-Identifier: Apache-2.0
#include "platform/argv.hpp"

#include <iostream>
#include <utility>

#include "platform/errors.hpp"
#include "platform/files.hpp"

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

namespace {
std::string& run_document_path() {
    static std::string path = "well_data.json";
    return path;
}
}  // namespace

void set_run_document(std::string path) { run_document_path() = std::move(path); }
const std::string& run_document() { return run_document_path(); }

std::string program_command() {
    const auto& args = list();
    return args.empty() || args[0].empty() ? std::string("well_structure") : args[0];
}

void require_document(const std::string& path) {
    if (files::exists(path)) return;
    const std::string command = program_command();
    std::cout << "错误: 输入文件 '" << path << "' 不存在\n"
              << "用法: " << command << " <well_data.json>\n"
              << "示例: " << command << " well_data.json\n";
    throw ProgramExit{1};
}

}  // namespace platform::argv
