// SPDX-License-Identifier: Apache-2.0
#include "batch/well_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/errors.hpp"
#include "platform/files.hpp"

extern char** environ;

namespace batch {

namespace {

namespace fs = std::filesystem;

// Descriptors handed to the child are moved above the ones it gets (0 to 3), so that no
// dup2 in the child overwrites another of them.
int above_standard(int fd) {
    if (fd < 0 || fd > kStageDescriptor) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kStageDescriptor + 1);
    ::close(fd);
    return moved;
}

class Fd {
 public:
    explicit Fd(int fd = -1) : fd_(above_standard(fd)) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

 private:
    int fd_;
};

[[noreturn]] void start_failure(const std::string& what, int err) {
    const std::string message = what + ": " + platform::files::errno_text(err);
    if (err == EMFILE || err == ENFILE || err == EAGAIN || err == ENOMEM) throw ShortOfResources(message);
    throw platform::Failure(message);
}

void write_text(int fd, const char* text) {
    ssize_t written = ::write(fd, text, std::strlen(text));
    (void)written;
}

}  // namespace

WellProcess::WellProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, const std::string& folder,
                         const sigset_t& signal_mask) {
    const std::string log_path = (fs::path(folder) / "run.log").string();
    // A link in the log's place is replaced, never written through.
    struct stat info;
    if (::lstat(log_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ::unlink(log_path.c_str());
    Fd log(::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (log.get() < 0) start_failure("无法创建 " + log_path, errno);
    Fd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) start_failure("无法打开 /dev/null", errno);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) start_failure("无法创建管道", errno);
    Fd stage_read(ends[0]), stage_write(ends[1]);

    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> settings = environment;
    settings.push_back(std::string(kStageVariable) + "=" + std::to_string(kStageDescriptor));
    auto replaced = [&](const char* entry) {
        for (const auto& setting : settings)
            if (std::strncmp(entry, setting.c_str(), setting.find('=') + 1) == 0) return true;
        return false;
    };
    std::vector<char*> envp;
    for (char** entry = environ; entry && *entry; ++entry)
        if (!replaced(*entry)) envp.push_back(*entry);
    for (const auto& setting : settings) envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();

    started_ = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0) start_failure("无法创建子进程", errno);
    if (pid == 0) {
        ::setpgid(0, 0);
        // The well ends with the batch, even when the batch itself is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        if (::dup2(input.get(), 0) < 0 || ::dup2(log.get(), 1) < 0 || ::dup2(log.get(), 2) < 0 ||
            ::dup2(stage_write.get(), kStageDescriptor) < 0)
            ::_exit(127);
        if (::chdir(folder.c_str()) != 0) {
            write_text(2, "无法进入井的输出目录\n");
            ::_exit(127);
        }
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &signal_mask, nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        write_text(2, "无法启动程序: ");
        write_text(2, program.c_str());
        write_text(2, "\n");
        ::_exit(127);
    }
    // Both sides set the group, so it exists before the parent may signal it.
    ::setpgid(pid, pid);
    pid_ = pid;
    stage_write.reset();
    stage_fd_ = stage_read.release();
    ::fcntl(stage_fd_, F_SETFL, ::fcntl(stage_fd_, F_GETFL) | O_NONBLOCK);
}

WellProcess::~WellProcess() {
    if (!reaped_ && pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (stage_fd_ >= 0) ::close(stage_fd_);
}

void WellProcess::read_stages() {
    if (stage_fd_ < 0) return;
    char buffer[512];
    for (;;) {
        ssize_t got = ::read(stage_fd_, buffer, sizeof buffer);
        if (got > 0) {
            stage_bytes_.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    // The last whole line names the stage running now.
    std::size_t start = 0, end;
    while ((end = stage_bytes_.find('\n', start)) != std::string::npos) {
        stage_ = stage_bytes_.substr(start, end - start);
        start = end + 1;
    }
    stage_bytes_.erase(0, start);
}

bool WellProcess::finished() {
    if (reaped_) return true;
    read_stages();
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == EINTR) return false;
    } else if (info.si_pid == 0) {
        return false;
    }
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ended_ = std::chrono::steady_clock::now();
    wait_status_ = status;
    reaped_ = true;
    read_stages();
    ::close(stage_fd_);
    stage_fd_ = -1;
    return true;
}

void WellProcess::signal_group(int signal) const {
    if (!reaped_ && pid_ > 0) ::kill(-pid_, signal);
}

double WellProcess::seconds() const {
    auto end = reaped_ ? ended_ : std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - started_).count();
}

void remove_leftover_temporaries(const std::string& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The locks of a killed run: its folder's, and its document's (".name.json.lock").
        const std::string lock_tail = ".json.lock";
        if (name == ".well_structure.lock" ||
            (name.size() > lock_tail.size() + 1 && name[0] == '.' &&
             name.compare(name.size() - lock_tail.size(), lock_tail.size(), lock_tail) == 0)) {
            std::error_code kind_error;
            if (it->is_regular_file(kind_error) && !it->is_symlink(kind_error)) ::unlink(it->path().c_str());
            continue;
        }
        // "." + a name + "." + six characters from mkstemp.
        if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') continue;
        bool random_tail = true;
        for (std::size_t i = name.size() - 6; i < name.size(); ++i)
            random_tail = random_tail && std::isalnum(static_cast<unsigned char>(name[i]));
        std::error_code kind_error;
        if (random_tail && it->is_regular_file(kind_error) && !it->is_symlink(kind_error))
            ::unlink(it->path().c_str());
    }
}

}  // namespace batch
