// SPDX-License-Identifier: Apache-2.0
#pragma once
// File-system helpers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::files {

bool exists(const std::string& path);  // any kind of entry, like a plain existence test
bool is_regular(const std::string& path);
std::uintmax_t size(const std::string& path);  // bytes; throws Failure
// Reads a whole regular file (a link is followed); throws Failure (with the path) when it cannot
// be read, is not a regular file, or holds more than `limit` bytes. A FIFO or device is never
// opened for reading in a way that could block.
std::string read_all(const std::string& path, std::uintmax_t limit = UINTMAX_MAX);
// Copies contents and modification time; fails (Failure) when source and target are the
// same file.
void copy_keep_mtime(const std::string& from, const std::string& to);  // the target as an output
// Writes a temporary file in the target's folder, flushes it and renames it over the
// target, so the target is either its old content or the new one, never a part.
// sync: also flush the file and its folder to the disk, so that a power loss cannot lose it —
// for the user's document; outputs that every run makes again skip it.
// A link is written at its target, and the target's owner, group and mode are kept where the
// user may set them. A file with more than one hard link is written in place instead, so that
// every name keeps seeing the document.
void atomic_write(const std::string& path, const std::string& data, bool sync = true);
// Writes an output that the run makes again every time: replaced like atomic_write but never
// through a symbolic link (the link itself is replaced by a regular file), never over a
// device, FIFO or socket, and not flushed to the disk.
void write_output(const std::string& path, const std::string& data);
// The same, with the content handed over in pieces as it is made: `produce` calls `put` for each
// piece in order. When it throws, the target is left as it was.
using Put = std::function<void(const char* data, std::size_t size)>;
void write_output_streamed(const std::string& path, const std::function<void(const Put&)>& produce);
bool remove(const std::string& path);
// Whether the user may change the file (a link is followed): the system grants it and the file
// keeps some write permission, so a file marked read-only stays so even for the superuser.
bool writable_by_user(const std::string& path);

// What tells one file from another one written later under the same name.
struct Identity {
    std::uintmax_t device = 0, inode = 0, size = 0;
    std::int64_t change_sec = 0, change_nsec = 0, modify_sec = 0, modify_nsec = 0;
    bool regular = false;
    bool operator==(const Identity&) const = default;
};
// The entry at `path` itself (a link is not followed), or nothing when there is none.
std::optional<Identity> identity(const std::string& path);

// Temporary files of this run, removed by remove_temporaries() when a signal ends the program.
// The registration is released (without removing anything) when the object goes; `remove_at_end`
// also removes the file then.
class TemporaryName {
 public:
    explicit TemporaryName(const std::string& path, bool remove_at_end = false);
    ~TemporaryName();
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

 private:
    int slot_;
    std::string path_;
    bool remove_at_end_;
};
// A lock another process may hold, by a file of its own. try_lock takes it without waiting and
// holds it until the process ends, however it ends; the file goes just before, so a process
// that locked a file no longer there locks again. `error` tells why a file cannot serve.
enum class Lock { held, busy, unusable };
Lock try_lock(const std::string& lock_file, std::string& error);
// A new empty file made from a mkstemps pattern (`suffix_length` characters follow the XXXXXX),
// registered as a temporary file of this run before a signal can come between; removed with the
// object. Throws Failure.
class TemporaryFile {
 public:
    TemporaryFile(std::string pattern, int suffix_length);
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }

 private:
    std::string path_;
    std::optional<TemporaryName> registered_;
};
// Async-signal-safe: unlinks every registered temporary file.
void remove_temporaries() noexcept;
// In a forked child: the registrations it inherited are its parent's to remove.
void forget_temporaries() noexcept;
// Text of a system error for messages.
std::string errno_text(int err);

}  // namespace platform::files
