#include "pipeline/init.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <vector>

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

// The document goes to a temporary file first and is then linked under its name, which fails
// when the name is taken: an existing file is never replaced, not even one made meanwhile.
enum class Written { done, name_taken };
Written write_new(const std::string& path, const std::string& text) {
    std::string temporary = path + ".init-XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw platform::Failure("无法在 '" + path + "' 所在目录创建文件: " + files::errno_text(errno));
    temporary = name.data();
    const files::TemporaryName cleanup(temporary, true);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const int error = errno;
            ::close(fd);
            throw platform::Failure("无法写入 '" + path + "': " + files::errno_text(error));
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Made readable as any new file would be, by the user's umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool synced = ::fchmod(fd, 0666 & ~mask) == 0 && ::fsync(fd) == 0;
    const int sync_error = errno;
    ::close(fd);
    if (!synced) throw platform::Failure("无法写入 '" + path + "': " + files::errno_text(sync_error));
    if (::link(temporary.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) return Written::name_taken;
        throw platform::Failure("无法写入 '" + path + "': " + files::errno_text(errno));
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
