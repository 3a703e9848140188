// SPDX-License-Identifier: Apache-2.0
#include "batch/wells.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace batch {

namespace {

namespace fs = std::filesystem;

// A backup the data stage made of a document is that well again, not one of its own.
bool is_backup(const fs::path& path) {
    const std::string name = path.filename().string();
    const std::string suffix = "_backup.json";
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool is_json_file(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.path().extension() == ".json" && !is_backup(entry.path()) && entry.is_regular_file(error);
}

bool same_place(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// Found documents of one folder, sorted by path so every run of a batch takes the same order.
std::vector<fs::path> folder_documents(const fs::path& folder, bool recursive, const fs::path& output_dir) {
    std::vector<fs::path> found;
    std::error_code error;
    // The batch's own output folder holds the copies of earlier batches' wells.
    if (same_place(folder, output_dir)) return found;
    if (!recursive) {
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (is_json_file(*it)) found.push_back(it->path());
    } else {
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error),
            end;
        for (; !error && it != end; it.increment(error)) {
            std::error_code kind_error;
            if (it->is_directory(kind_error) && same_place(it->path(), output_dir)) {
                it.disable_recursion_pending();
                continue;
            }
            if (is_json_file(*it)) found.push_back(it->path());
        }
    }
    if (error)
        throw platform::Failure("无法读取文件夹 '" + folder.string() +
                                "': " + platform::files::errno_text(error.value()));
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::vector<Well> find_wells(const std::vector<std::string>& paths, bool recursive,
                             const std::string& output_dir) {
    std::vector<Well> wells;
    std::set<std::pair<dev_t, ino_t>> seen;
    auto add = [&](const fs::path& path) {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0 && !seen.insert({info.st_dev, info.st_ino}).second) return;
        std::error_code error;
        fs::path absolute = fs::absolute(path, error);
        Well well;
        well.document = path.string();
        well.source = (error ? path : absolute).lexically_normal().string();
        wells.push_back(std::move(well));
    };
    for (const auto& given : paths) {
        std::error_code error;
        fs::file_status status = fs::status(given, error);
        if (fs::is_directory(status)) {
            for (const auto& document : folder_documents(given, recursive, output_dir)) add(document);
        } else if (fs::is_regular_file(status)) {
            add(given);
        } else if (fs::exists(status)) {
            throw platform::Failure("路径 '" + given + "' 既不是文档也不是文件夹");
        } else {
            throw platform::Failure("路径 '" + given + "' 不存在");
        }
    }
    return wells;
}

void assign_folders(std::vector<Well>& wells) {
    // The summary table lies beside the well folders.
    std::set<std::string> taken{"batch_summary.csv"};
    for (auto& well : wells) {
        const fs::path path(well.document);
        std::string name = path.filename().string();
        std::string stem = path.stem().string();
        if (stem.empty() || stem == "." || stem == "..") stem = name;
        std::string folder = stem;
        for (int n = 2; taken.count(folder); ++n) folder = stem + "-" + std::to_string(n);
        taken.insert(folder);
        well.folder = folder;
        // The copy sits beside the well's console log, never in its place.
        well.copy_name = name == "run.log" ? "well_data.json" : name;
    }
}

}  // namespace batch
