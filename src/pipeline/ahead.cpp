// SPDX-License-Identifier: Apache-2.0
#include "pipeline/ahead.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>

#include "batch/batch.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/workers.hpp"
#include "render/canvas.hpp"

namespace pipeline::ahead {

namespace {

// The child running ahead, for the interrupt handler.
volatile sig_atomic_t running_child = 0;

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= std::size_t(written);
    }
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// How the child ended, first byte of its result.
constexpr char kReturned = 'R', kExit = 'X', kError = 'E';

}  // namespace

bool worthwhile() { return platform::drawing_threads() > 1 && !batch::reports_stages(); }

std::optional<Child> Child::start(const std::function<std::string()>& work) {
    int out[2], err[2], result[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]);
        return std::nullopt;
    }
    if (::pipe2(result, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
        return std::nullopt;
    }
    // Room for all a child prints before it is heard, so it need not wait for this process.
    ::fcntl(out[1], F_SETPIPE_SZ, 1 << 20);
    // What is buffered now is this process's to print, once.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {out[0], out[1], err[0], err[1], result[0], result[1]}) ::close(fd);
        return std::nullopt;
    }
    // The two pictures share the cores, half each to the end: measured, half each beats all
    // each, and the child taking every core once this process's picture is drawn gains no time
    // and costs it several megabytes more.
    const unsigned threads = platform::drawing_threads();
    const unsigned mine = std::max(1u, threads / 2), theirs = std::max(1u, threads - threads / 2);
    if (pid == 0) {
        platform::share_worker_threads(theirs);
        // A child whose run has ended goes too, removing its temporary files.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        // The parent's temporary files (the folder's lock) are the parent's to remove.
        platform::files::forget_temporaries();
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        std::string outcome(1, kReturned);
        try {
            outcome += work();
        } catch (const platform::ProgramExit& exit) {
            outcome = kExit + std::to_string(exit.status);
        } catch (const std::exception& error) {
            outcome = kError + std::string(error.what());
        } catch (...) {
            outcome = kError + std::string("未知错误");
        }
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        write_all(result[1], outcome.data(), outcome.size());
        // Nothing of the parent's is torn down here: no destructors, no exit handlers.
        ::_exit(0);
    }
    running_child = pid;
    platform::share_worker_threads(mine);
    ::close(out[1]), ::close(err[1]), ::close(result[1]);
    Child child;
    child.pid_ = pid;
    child.out_ = out[0];
    child.err_ = err[0];
    child.result_ = result[0];
    return child;
}

std::string Child::finish() {
    std::cout.flush();
    std::cerr.flush();
    std::string outcome;
    // Through this process's streams, so that whatever watches them sees the child's lines too.
    struct Stream {
        int* fd;
        std::ostream* to;  // null for the result, kept
    };
    Stream streams[] = {{&out_, &std::cout}, {&err_, &std::cerr}, {&result_, nullptr}};
    char buffer[1 << 16];
    for (;;) {
        pollfd waiting[3];
        Stream* of[3];
        nfds_t count = 0;
        for (Stream& stream : streams)
            if (*stream.fd >= 0) {
                waiting[count] = {*stream.fd, POLLIN, 0};
                of[count++] = &stream;
            }
        if (count == 0) break;
        if (::poll(waiting, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (!(waiting[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(*of[i]->fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                close_fd(*of[i]->fd);
                continue;
            }
            if (of[i]->to) {
                of[i]->to->write(buffer, got);
                of[i]->to->flush();
            } else {
                outcome.append(buffer, std::size_t(got));
            }
        }
    }
    int status = 0;
    reap(status);
    if (WIFSIGNALED(status)) throw platform::ProgramExit{128 + WTERMSIG(status)};
    if (outcome.empty()) throw platform::Failure("后续步骤的子进程异常结束");
    const std::string rest = outcome.substr(1);
    if (outcome[0] == kExit) throw platform::ProgramExit{std::atoi(rest.c_str())};
    if (outcome[0] == kError) throw platform::Failure(rest);
    return rest;
}

void Child::cancel() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    int status = 0;
    reap(status);
}

void Child::reap(int& status) {
    close_fd(out_);
    close_fd(err_);
    close_fd(result_);
    if (pid_ <= 0) return;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    running_child = 0;
    pid_ = -1;
    platform::share_worker_threads(0);
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_), out_(other.out_), err_(other.err_), result_(other.result_) {
    other.pid_ = -1;
    other.out_ = other.err_ = other.result_ = -1;
}

Child::~Child() { cancel(); }

void end_child() noexcept {
    const pid_t pid = running_child;
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string pack(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields) {
        text += std::to_string(field.size());
        text += ':';
        text += field;
    }
    return text;
}

std::vector<std::string> unpack(const std::string& text) {
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t colon = text.find(':', at);
        if (colon == std::string::npos) throw platform::Failure("后续步骤的结果无效");
        const std::size_t size = std::stoul(text.substr(at, colon - at));
        if (colon + 1 + size > text.size()) throw platform::Failure("后续步骤的结果无效");
        fields.push_back(text.substr(colon + 1, size));
        at = colon + 1 + size;
    }
    return fields;
}

FontWarmup::FontWarmup() {
    try {
        thread_ = platform::start_worker([] {
            try {
                render::canvas::warm_fonts();
            } catch (const std::exception&) {
                // The first text then meets the same fault and says so.
            }
        });
    } catch (const std::exception&) {
        // Without a thread the first text loads the fonts, as it always could.
    }
}

void FontWarmup::done() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace pipeline::ahead
