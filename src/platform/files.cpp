#include "platform/files.hpp"

#include "platform/errors.hpp"

namespace platform::files {

bool exists(const std::string&) { throw Failure("files::exists: not implemented"); }
bool is_regular(const std::string&) { throw Failure("files::is_regular: not implemented"); }
std::uintmax_t size(const std::string&) { throw Failure("files::size: not implemented"); }
std::string read_all(const std::string&) { throw Failure("files::read_all: not implemented"); }
void copy_keep_mtime(const std::string&, const std::string&) { throw Failure("files::copy_keep_mtime: not implemented"); }
void atomic_write(const std::string&, const std::string&) { throw Failure("files::atomic_write: not implemented"); }
bool remove(const std::string&) { throw Failure("files::remove: not implemented"); }
std::string errno_text(int) { throw Failure("files::errno_text: not implemented"); }

}  // namespace platform::files
