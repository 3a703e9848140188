// SPDX-License-Identifier: Apache-2.0
#include "pipeline/init.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "data_process/starting_document.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"

namespace pipeline {

namespace {

namespace files = platform::files;

void refuse_existing(const std::string& path) {
    std::cout << "错误: 文件 '" << path << "' 已存在，未覆盖；请换一个文件名，或先移走它\n";
}

// Created only if the name is free (O_EXCL refuses any existing entry, a dangling link too), so
// an existing file is never replaced, not even one made meanwhile. One that cannot be written
// whole is removed again.
enum class Written { done, name_taken };
Written write_new(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return Written::name_taken;
        throw platform::Failure("无法创建 '" + path + "': " + files::errno_text(errno));
    }
    std::size_t done = 0;
    int error = 0;
    while (done < text.size() && error == 0) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote > 0)
            done += static_cast<std::size_t>(wrote);
        else if (wrote == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(path.c_str());
        throw platform::Failure("无法写入 '" + path + "': " + files::errno_text(error));
    }
    return Written::done;
}

}  // namespace

int init_document(const std::string& path) {
    if (files::identity(path)) {
        refuse_existing(path);
        return 1;
    }
    try {
        const platform::json::Json schema = platform::json::parse(data_process::document_schema_text());
        const std::string text = platform::json::dump(data_process::starting_document(schema)) + "\n";
        if (write_new(path, text) == Written::name_taken) {
            refuse_existing(path);
            return 1;
        }
    } catch (const std::exception& error) {
        std::cout << "错误: " << error.what() << "\n";
        return 1;
    }
    std::cout
        << "✓ 已写出初始文档: " << path << "\n"
        << "请填写其中的各个字段 (说明见 document.md 和 well_data.schema.json)，然后运行: well_structure "
        << path << "\n";
    return 0;
}

}  // namespace pipeline
