// SPDX-License-Identifier: Apache-2.0
#include "platform/files.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/errors.hpp"

namespace platform::files {

namespace {

namespace fs = std::filesystem;

class Descriptor {
 public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now so that a failing close is seen; returns 0 or an errno value.
    int close() {
        int err = 0;
        if (fd_ >= 0 && ::close(fd_) != 0) err = errno;
        // Cleared even after a failed close: the number may already belong to another file, and
        // the destructor must not close it again.
        fd_ = -1;
        return err;
    }

 private:
    int fd_;
};

std::string read_failure(const std::string& path, int err) {
    return "无法读取文件 " + path + ": " + errno_text(err);
}

struct Stamp {
    mode_t mode;
    struct timespec times[2];  // access, modification
};

mode_t default_mode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// A symbolic link is replaced at its destination, so the link itself survives.
std::string write_destination(const std::string& path) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        fs::path resolved = fs::canonical(path, ec);
        if (!ec) return resolved.string();
    }
    return path;
}

// Holds back the interrupt and termination signals while it lives (or until released).
class SignalsHeld {
 public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        // Signals that arrive meanwhile stay pending until release restores the earlier mask; only
        // the calling thread is affected.
        active_ = pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
    }
    ~SignalsHeld() { release(); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    void release() {
        if (active_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        active_ = false;
    }

 private:
    sigset_t previous_{};
    bool active_ = false;
};

// A Document is written through a symbolic link and keeps its owner where possible; an Output
// replaces the link itself and belongs to the user. Both keep the permission bits of an existing
// regular file unless a Stamp sets them.
enum class Kind { Document, Output };

// Captures data by reference, so the string has to outlive the returned function.
std::function<void(const Put&)> whole(const std::string& data) {
    return [&data](const Put& put) { put(data.data(), data.size()); };
}

bool special(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode); }

// Puts the new file in the old one's place in one step, leaving the old one under the temporary
// name for the caller to remove. Over an existing file ext4 makes a rename write the new file's
// data out first, a fraction of a millisecond each; an exchange does not. False, with nothing
// changed, where the kernel or file system cannot exchange, or where a folder took the name
// meanwhile, which a rename refuses to replace.
bool swap_in(const std::string& temporary, const std::string& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        return false;
    struct stat old;
    if (::lstat(temporary.c_str(), &old) != 0 || !S_ISDIR(old.st_mode)) return true;
    return ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0;
}

void replace_file(const std::string& path, const std::function<void(const Put&)>& produce,
                  const std::optional<Stamp>& stamp, bool sync, Kind kind) {
    auto failure = [&](int err) { return Failure("无法写入文件 " + path + ": " + errno_text(err)); };
    const std::string target = kind == Kind::Document ? write_destination(path) : path;
    struct stat existing;
    const bool exists_now = ::lstat(target.c_str(), &existing) == 0;
    if (exists_now && special(existing.st_mode))
        throw Failure("无法写入文件 " + path + ": 同名的设备、管道或套接字不会被替换");
    const bool keep_existing = exists_now && S_ISREG(existing.st_mode);

    const fs::path target_path(target);
    fs::path folder = target_path.parent_path();
    if (folder.empty()) folder = ".";
    std::string temporary_name = ".";
    temporary_name.append(target_path.filename().string()).append(".XXXXXX");
    const std::string pattern = (folder / temporary_name).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    // Ctrl+C between making the temporary file and registering it would leave it behind.
    SignalsHeld held;
    Descriptor fd(::mkstemp(name.data()));
    if (fd.get() < 0) throw failure(errno);
    const std::string temporary(name.data());
    TemporaryName registered(temporary);
    held.release();
    struct Cleanup {
        const std::string& file;
        bool armed = true;
        ~Cleanup() {
            if (armed) ::unlink(file.c_str());
        }
    } cleanup{temporary};

    mode_t mode = default_mode();
    if (stamp) {
        mode = stamp->mode;
    } else if (keep_existing) {
        mode = existing.st_mode & 07777;
    }
    if (kind == Kind::Document && keep_existing &&
        (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
        // Where the user may not give the file away, the set-id bits and the group's and others'
        // access go, so the copy is never more open than the original was.
        if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0) mode &= 0700;
    }
    if (::fchmod(fd.get(), mode) != 0) throw failure(errno);

    produce([&](const char* cursor, std::size_t left) {
        while (left > 0) {
            ssize_t written = ::write(fd.get(), cursor, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                throw failure(errno);
            }
            cursor += written;
            left -= static_cast<std::size_t>(written);
        }
    });
    if (sync && ::fsync(fd.get()) != 0) throw failure(errno);
    if (stamp && ::futimens(fd.get(), stamp->times) != 0) throw failure(errno);
    if (int err = fd.close(); err != 0) throw failure(err);
    // The old output, now under the temporary name, goes with the cleanup.
    if (kind == Kind::Output && keep_existing && !sync && swap_in(temporary, target)) return;
    if (::rename(temporary.c_str(), target.c_str()) != 0) throw failure(errno);
    cleanup.armed = false;

    if (!sync) return;
    // Makes the rename itself durable; a failure here leaves a complete file, so it is not fatal.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

// Names a signal handler may unlink: fixed storage, published by the state flag.
constexpr int kSlots = 64;
struct Slot {
    // State 1 keeps a handler from unlinking a half-copied path.
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 live
    char path[4096];
};
Slot slots[kSlots];

}  // namespace

bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool is_regular(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::uintmax_t size(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        throw Failure("无法获取文件大小 " + path + ": " + errno_text(errno));
    return static_cast<std::uintmax_t>(info.st_size);
}

std::string read_all(const std::string& path, std::uintmax_t limit) {
    // Non-blocking, so that opening a FIFO never waits for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) throw Failure(read_failure(path, errno));
    struct stat info;
    // Checks the opened descriptor rather than the path, so the tests hold for the very file that
    // is read.
    if (::fstat(fd.get(), &info) != 0) throw Failure(read_failure(path, errno));
    if (S_ISDIR(info.st_mode)) throw Failure(read_failure(path, EISDIR));
    if (!S_ISREG(info.st_mode))
        throw Failure("无法读取文件 " + path + ": 不是普通文件（设备、管道或套接字）");
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        throw Failure("文件 " + path + " 过大: " + std::to_string(info.st_size) + " 字节，上限为 " +
                      std::to_string(limit / (1024 * 1024)) + " MB");
    std::string data;
    data.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        // Repeats the limit for a file that grew after fstat or reports less than it holds. Up to
        // one buffer may be read past the limit before this throws.
        if (data.size() > limit)
            throw Failure("文件 " + path + " 过大: 超过 " + std::to_string(limit / (1024 * 1024)) + " MB");
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Failure(read_failure(path, errno));
        }
        if (got == 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    return data;
}

void copy_keep_mtime(const std::string& from, const std::string& to) {
    std::error_code ec;
    const bool same = fs::equivalent(from, to, ec);
    if (!ec && same) throw Failure("源文件与目标文件是同一个文件: " + from + " 和 " + to);
    struct stat source;
    // Taken before the read, so the copy gets the access time the source had before read_all
    // touched it.
    if (::stat(from.c_str(), &source) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw Failure("源文件不存在: " + from);
        throw Failure(read_failure(from, errno));
    }
    const std::string data = read_all(from);
    Stamp stamp;
    stamp.mode = source.st_mode & 07777;
    stamp.times[0] = source.st_atim;
    stamp.times[1] = source.st_mtim;
    replace_file(to, whole(data), stamp, true, Kind::Output);
}

// A file with further hard links is written in place: a replacement would leave the other
// names with the old content. Written from the start and cut to length afterwards, so the file
// is never empty or shorter than the text on the way; the caller keeps a backup beforehand.
void write_in_place(const std::string& path, const std::string& data, bool sync) {
    auto failure = [&](int err) { return Failure("无法写入文件 " + path + ": " + errno_text(err)); };
    SignalsHeld held;
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) throw failure(errno);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t written = ::pwrite(fd.get(), data.data() + done, data.size() - done, off_t(done));
        if (written < 0) {
            if (errno == EINTR) continue;
            throw failure(errno);
        }
        done += static_cast<std::size_t>(written);
    }
    if (::ftruncate(fd.get(), off_t(data.size())) != 0) throw failure(errno);
    if (sync && ::fsync(fd.get()) != 0) throw failure(errno);
    if (int err = fd.close(); err != 0) throw failure(err);
}

void atomic_write(const std::string& path, const std::string& data, bool sync) {
    const std::string target = write_destination(path);
    struct stat existing;
    if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_nlink > 1) {
        write_in_place(target, data, sync);
        return;
    }
    replace_file(path, whole(data), std::nullopt, sync, Kind::Document);
}

void write_output(const std::string& path, const std::string& data) {
    // Without fsync readers still see either the old or the new file, but a crash soon afterwards
    // may lose the new data.
    replace_file(path, whole(data), std::nullopt, false, Kind::Output);
}

void write_output_streamed(const std::string& path, const std::function<void(const Put&)>& produce) {
    replace_file(path, produce, std::nullopt, false, Kind::Output);
}

bool remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool writable_by_user(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    // For root, access allows writing even to a read-only file, so the mode bits are tested as
    // well.
    return ::access(path.c_str(), W_OK) == 0 && (info.st_mode & 0222) != 0;
}

std::optional<Identity> identity(const std::string& path) {
    struct stat info;
    // Describes a link itself, not its target. The inode and change time reveal a file replaced or
    // altered under the same name.
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    Identity id;
    id.device = static_cast<std::uintmax_t>(info.st_dev);
    id.inode = static_cast<std::uintmax_t>(info.st_ino);
    id.size = static_cast<std::uintmax_t>(info.st_size);
    id.change_sec = info.st_ctim.tv_sec;
    id.change_nsec = info.st_ctim.tv_nsec;
    id.modify_sec = info.st_mtim.tv_sec;
    id.modify_nsec = info.st_mtim.tv_nsec;
    id.regular = S_ISREG(info.st_mode);
    return id;
}

TemporaryName::TemporaryName(const std::string& path, bool remove_at_end)
    : slot_(-1), path_(path), remove_at_end_(remove_at_end) {
    // Without a slot, because the path is too long or all are taken, the object still works, but
    // remove_temporaries does not know its name.
    if (path.size() >= sizeof slots[0].path) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        // Claims the slot in one step, so two threads cannot fill the same one; state 2 is stored
        // only once the path is complete.
        if (slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(2);
            slot_ = i;
            return;
        }
    }
}

TemporaryName::~TemporaryName() {
    // Removed before it is let go: a signal in between finds it still registered.
    if (remove_at_end_) ::unlink(path_.c_str());
    if (slot_ >= 0) slots[slot_].state.store(0);
}

TemporaryFile::TemporaryFile(std::string pattern, int suffix_length) {
    const std::string asked = pattern;  // mkstemps may leave the pattern changed when it fails
    int fd = -1, error = 0;
    {
        const SignalsHeld held;
        fd = ::mkstemps(pattern.data(), suffix_length);
        error = errno;
        if (fd >= 0) registered_.emplace(pattern, true);
    }
    if (fd < 0) throw Failure("无法创建临时文件 " + asked + ": " + errno_text(error));
    ::close(fd);
    path_ = std::move(pattern);
}

// Uses just an atomic load and unlink, both of which are permitted inside a signal handler.
void remove_temporaries() noexcept {
    for (Slot& slot : slots)
        if (slot.state.load() == 2) ::unlink(slot.path);
}

void forget_temporaries() noexcept {
    for (Slot& slot : slots) slot.state.store(0);
}

namespace {

// The lock files this process holds, removed when it ends.
std::vector<std::unique_ptr<TemporaryName>>& held_locks() {
    static std::vector<std::unique_ptr<TemporaryName>> locks;
    return locks;
}

}  // namespace

Lock try_lock(const std::string& lock_file, std::string& error) {
    // Ctrl+C between making the file and registering it would leave it behind.
    const SignalsHeld held_signals;
    for (;;) {
        const int fd =
            ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        struct stat held;
        if (fd < 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            error = fd < 0 ? errno_text(errno) : std::string("不是普通文件");
            if (fd >= 0) ::close(fd);
            return Lock::unusable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return Lock::busy;
        }
        struct stat named;
        if (::stat(lock_file.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            // The descriptor stays open for the life of the process: it holds the lock.
            held_locks().push_back(std::make_unique<TemporaryName>(lock_file, true));
            return Lock::held;
        }
        ::close(fd);
    }
}

std::string errno_text(int err) {
    // The system's own texts are English: the user reads the reason in Chinese.
    static const std::pair<int, const char*> texts[] = {
        {ENOENT, "没有这个文件或文件夹"},
        {EACCES, "没有访问权限"},
        {EPERM, "不允许的操作"},
        {EISDIR, "这是一个文件夹"},
        {ENOTDIR, "路径中有一项不是文件夹"},
        {EROFS, "文件系统只读"},
        {ENOSPC, "磁盘空间不足"},
        {EDQUOT, "超出磁盘配额"},
        {EEXIST, "文件已存在"},
        {EMFILE, "打开的文件过多"},
        {ENFILE, "打开的文件过多"},
        {ELOOP, "符号链接层数过多"},
        {ENAMETOOLONG, "文件名过长"},
        {EBUSY, "设备或资源忙"},
        {EIO, "读写错误"},
        {ENOMEM, "内存不足"},
        {EXDEV, "不能跨文件系统移动"},
        {EINVAL, "参数无效"},
        {ETXTBSY, "文件正在被执行"},
        {EAGAIN, "资源暂时不可用"},
        {EFBIG, "文件过大"},
        {ENOTEMPTY, "文件夹不为空"},
        {ENXIO, "没有这个设备"},
        {ENODEV, "没有这个设备"},
    };
    for (const auto& [code, text] : texts)
        if (code == err) return text;
    return "系统错误（错误码 " + std::to_string(err) + "）";
}

}  // namespace platform::files
