#pragma once
// File-system helpers.
#include <cstdint>
#include <string>

namespace platform::files {

bool exists(const std::string& path);  // any kind of entry, like a plain existence test
bool is_regular(const std::string& path);
std::uintmax_t size(const std::string& path);  // bytes; throws Failure
// Reads a whole file; throws Failure (with the path) when it cannot be read.
std::string read_all(const std::string& path);
// Copies contents and modification time; fails (Failure) when source and target are the
// same file.
void copy_keep_mtime(const std::string& from, const std::string& to);
// Writes a temporary file in the target's folder, flushes it and renames it over the
// target, so the target is either its old content or the new one, never a part.
// sync: also flush the file and its folder to the disk, so that a power loss cannot lose it —
// for the user's document; outputs that every run makes again skip it.
void atomic_write(const std::string& path, const std::string& data, bool sync = true);
bool remove(const std::string& path);
// Text of a system error for messages.
std::string errno_text(int err);

}  // namespace platform::files
