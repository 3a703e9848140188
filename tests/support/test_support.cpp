// SPDX-License-Identifier: Apache-2.0
#include "support/test_support.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test_support {

namespace {

// No test depends on the access setting of the shell that runs it; a test that wants one
// sets it for its own run.
const bool kAccessSettingCleared = [] { return unsetenv("DETAIL_ACCESS_KEY") == 0; }();

}  // namespace

bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

void expect_in_order(const std::string& text, const std::vector<std::string>& pieces) {
    std::size_t at = 0;
    for (const auto& piece : pieces) {
        std::size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << piece << "\n--- output ---\n" << text;
        at = found + piece.size();
    }
}

std::string temp_folder() {
    const char* from_environment = std::getenv("TMPDIR");
    return from_environment && *from_environment ? from_environment : "/tmp";
}

TempDir::TempDir() {
    std::string templ = temp_folder() + "/wstest-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed in " + temp_folder());
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ChangeDir::ChangeDir(const std::string& dir) : previous_(fs::current_path().string()) {
    fs::current_path(dir);
}
ChangeDir::~ChangeDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool file_exists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> csv_lines(const std::string& path) {
    std::string text = read_file(path);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

RunResult run_command(const std::string& command, const std::string& dir) {
    std::string full = "cd '" + dir + "' && " + command + " 2>&1";
    RunResult result;
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
    int status = pclose(pipe);
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    return result;
}

std::string program_command(const std::string& args, const std::string& prefix) {
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u DETAIL_ACCESS_KEY " + prefix + " '" + executable() + "' " +
           args;
}

RunResult run_program(const std::string& dir, const std::string& args, const std::string& prefix) {
    return run_command(program_command(args, prefix), dir);
}

RunResult run_program(const TempDir& dir, const std::string& args, const std::string& prefix) {
    return run_program(dir.path(), args, prefix);
}

CaptureStdout::CaptureStdout() {
    std::fflush(stdout);
    std::cout.flush();
    std::string templ = temp_folder() + "/wscapture-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed in " + temp_folder());
    path_ = buf.data();
    saved_fd_ = dup(1);
    dup2(fd, 1);
    close(fd);
}

std::string CaptureStdout::text() {
    if (!done_) {
        std::fflush(stdout);
        std::cout.flush();
        dup2(saved_fd_, 1);
        close(saved_fd_);
        done_ = true;
        text_ = read_file(path_);
        std::remove(path_.c_str());
    }
    return text_;
}

CaptureStdout::~CaptureStdout() { text(); }

std::string executable() { return WS_EXECUTABLE; }
std::string source_dir() { return WS_SOURCE_DIR; }
std::string example(const std::string& name) { return source_dir() + "/examples/" + name; }

}  // namespace test_support
