// SPDX-License-Identifier: Apache-2.0
// The guards of a single run: the interrupt handler, the output folder, and the locks that keep
// two runs from sharing a folder or a document.
#include "pipeline/run_guards.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "data_process/data_process.hpp"
#include "pipeline/ahead.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace pipeline {

namespace {

namespace files = platform::files;

// Ctrl+C or a termination request ends the run at once: this run's temporary files go, and
// every output is replaced atomically, so none is left half-written.
extern "C" void on_interrupt(int signal) {
    ahead::end_child();
    platform::files::remove_temporaries();
    static const char interrupted[] = "\n用户中断执行\n";
    static const char terminated[] = "\n程序被终止\n";
    const char* message = signal == SIGINT ? interrupted : terminated;
    const std::size_t length = signal == SIGINT ? sizeof interrupted - 1 : sizeof terminated - 1;
    ssize_t written = write(STDOUT_FILENO, message, length);
    (void)written;
    _exit(1);
}

// Every name a run writes in the working folder.
const char* const kWrittenNames[] = {"cement_raw.csv",
                                     "cement.csv",
                                     "completion_raw.csv",
                                     "completion.csv",
                                     "well_info.svg",
                                     "well_info.pdf",
                                     "well_structure_plot.svg",
                                     "well_structure_plot.pdf",
                                     "stratigraphy_raw.csv",
                                     "stratigraphy.csv",
                                     "drilling_fluid_pressure_raw.csv",
                                     "drilling_fluid_pressure.csv",
                                     "deviationData_raw.csv",
                                     "deviationData.csv",
                                     "hole_sections_raw.csv",
                                     "hole_sections.csv",
                                     "casing_sections_raw.csv",
                                     "casing_sections.csv",
                                     "location.csv",
                                     "well_structure_report.md",
                                     "well_info.png",
                                     "well_info_temp.png",
                                     "well_structure_plot.png",
                                     ".well_structure.lock"};

using Lock = platform::files::Lock;
constexpr int kLockWaitSeconds = 5;

// Waits a little for a lock another run holds; `waiting` is printed once when it has to wait.
Lock wait_for_lock(const std::string& lock_file, const std::string& waiting, std::string& error) {
    bool announced = false;
    for (int tenth = 0; tenth <= kLockWaitSeconds * 10; ++tenth) {
        const Lock lock = files::try_lock(lock_file, error);
        if (lock != Lock::busy) return lock;
        if (!announced) {
            std::cout << waiting << std::flush;
            announced = true;
        }
        ::usleep(100000);
    }
    return Lock::busy;
}

const char* const kLockFile = ".well_structure.lock";

}  // namespace

InterruptGuard::InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, &previous_int_);
    sigaction(SIGTERM, &action, &previous_term_);
}
InterruptGuard::~InterruptGuard() {
    sigaction(SIGINT, &previous_int_, nullptr);
    sigaction(SIGTERM, &previous_term_, nullptr);
}

// A document that an output would replace is refused before anything is written: by its own
// name, or through a link to such a name.
bool named_like_an_output(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::canonical(".", ec);
    if (ec) return false;
    std::vector<fs::path> spellings{fs::absolute(path, ec).lexically_normal()};
    if (fs::path target = fs::canonical(path, ec); !ec) spellings.push_back(target);
    for (const fs::path& spelling : spellings) {
        std::error_code parent_ec;
        const fs::path parent = fs::canonical(spelling.parent_path(), parent_ec);
        if (parent_ec || parent != folder) continue;
        for (const char* name : kWrittenNames)
            if (spelling.filename() == name) return true;
    }
    return false;
}

// Two runs in one folder would mix their outputs: the second waits a little for the first to
// end, then gives up.

bool lock_folder() {
    std::string error;
    switch (wait_for_lock(kLockFile, "[等待] 另一个运行正在使用此文件夹，等待其结束...\n", error)) {
        case Lock::held:
            return true;
        case Lock::unusable:
            std::cout << "错误: 无法使用锁文件 " << kLockFile << ": " << error << "\n";
            return false;
        case Lock::busy:
            break;
    }
    std::cout << "错误: 另一个运行仍在使用此文件夹（锁文件 " << kLockFile << "），请在它结束后重试\n";
    return false;
}

// Two runs on one document with different output folders would both back it up and write it
// back: the second backup would hold the first run's rewrite, not the user's original. The
// document and its backup name are locked beside them, by a hidden file each. Where no such file
// can be made (a read-only folder), nothing can be written back there either.
bool lock_document(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path document = fs::canonical(path, ec);
    if (ec) document = fs::absolute(path, ec);
    std::vector<std::string> lock_files;
    for (const fs::path& name : {document, fs::absolute(data_process::backup_path(path), ec)})
        lock_files.push_back((name.parent_path() / ("." + name.filename().string() + ".lock")).string());
    // Always in the same order, so two runs never wait for each other's second lock.
    std::sort(lock_files.begin(), lock_files.end());
    lock_files.erase(std::unique(lock_files.begin(), lock_files.end()), lock_files.end());
    for (const std::string& lock_file : lock_files) {
        std::string error;
        const Lock lock =
            wait_for_lock(lock_file, "[等待] 另一个运行正在使用文档 " + path + "，等待其结束...\n", error);
        if (lock == Lock::busy) {
            std::cout << "错误: 另一个运行仍在使用文档 " << path << "（或其备份），请在它结束后重试\n";
            return false;
        }
    }
    return true;
}

// A relative document path named from the current folder, so it still names the document once
// the run works in another folder. Links are kept: the document is read and written at its target.
std::string from_current_folder(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    if (error) throw platform::Failure("无法取得当前目录: " + platform::files::errno_text(error.value()));
    return (here / path).lexically_normal().string();
}

// Creates the output folder when missing and makes it the working folder, where every stage
// writes its files under their fixed names.
void enter_output_folder(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir))
        throw platform::Failure(
            "无法创建输出目录 '" + dir +
            "': " + (error ? platform::files::errno_text(error.value()) : std::string("不是目录")));
    if (chdir(dir.c_str()) != 0)
        throw platform::Failure("无法进入输出目录 '" + dir + "': " + files::errno_text(errno));
}

}  // namespace pipeline
