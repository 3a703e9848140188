// SPDX-License-Identifier: Apache-2.0
#include "platform/workers.hpp"

#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {
std::atomic<unsigned> share{0};

// WS_THREADS as a positive whole number; nothing when it is unset or holds anything else.
std::optional<unsigned> thread_setting() {
    const char* text = std::getenv("WS_THREADS");
    if (!text) return std::nullopt;
    unsigned value = 0;
    const char* end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, value);
    if (error == std::errc() && stop == end && value > 0) return value;
    return std::nullopt;
}
}  // namespace

unsigned worker_threads() {
    static const unsigned count = [] {
        return thread_setting().value_or(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return count;
}

std::optional<std::string> unusable_thread_setting() {
    const char* text = std::getenv("WS_THREADS");
    if (!text || thread_setting()) return std::nullopt;
    return std::string(text);
}

unsigned drawing_threads() {
    // The cores this process may run on, which a container or taskset may narrow.
    static const unsigned runnable = [] {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
            return unsigned(CPU_COUNT(&allowed));
        return worker_threads();
    }();
    const unsigned shared = share.load();
    return std::max(1u, std::min({shared > 0 ? shared : worker_threads(), runnable, worker_threads()}));
}

void share_worker_threads(unsigned count) { share.store(count); }

namespace {
// The kernel's struct sched_attr, whose header clashes with the C library's.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime, sched_deadline, sched_period;
    std::uint32_t sched_util_min, sched_util_max;
};

// A third of a millisecond: short against the few milliseconds a busy core gives each task,
// long against a switch between tasks.
constexpr std::uint64_t kShortSliceNs = 300'000;
}  // namespace

std::optional<std::uint64_t> time_slice_ns() {
    SchedAttr attr{};
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.sched_runtime == 0)
        return std::nullopt;
    return attr.sched_runtime;
}

std::uint64_t short_slice_ns() { return kShortSliceNs; }

void ask_for_short_slices() {
    SchedAttr attr{};
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return;
    // Only the ordinary policies take a slice; a shorter one already set stays.
    if (attr.sched_policy != SCHED_OTHER && attr.sched_policy != SCHED_BATCH) return;
    if (attr.sched_runtime != 0 && attr.sched_runtime <= kShortSliceNs) return;
    attr.size = sizeof attr;
    attr.sched_runtime = kShortSliceNs;
    attr.sched_flags = 0;
    ::syscall(SYS_sched_setattr, 0, &attr, 0);
}

std::thread start_worker(std::function<void()> work) {
    sigset_t held, previous;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    // The new thread inherits the mask it is started with.
    const bool blocked = pthread_sigmask(SIG_BLOCK, &held, &previous) == 0;
    std::thread thread(std::move(work));
    if (blocked) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

void for_each_index(std::size_t count, unsigned threads,
                    const std::function<void(std::size_t index, std::size_t thread)>& work) {
    const std::size_t used = std::min<std::size_t>({count, std::max(1u, threads), drawing_threads()});
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex error_lock;
    std::exception_ptr error;
    auto take = [&](std::size_t thread) {
        for (std::size_t i; !failed && (i = next++) < count;) {
            try {
                work(i, thread);
            } catch (...) {
                std::lock_guard<std::mutex> hold(error_lock);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(used > 0 ? used - 1 : 0);
    try {
        for (std::size_t t = 1; t < used; ++t) helpers.push_back(start_worker([&take, t] { take(t); }));
    } catch (const std::system_error&) {
        // No thread to be had: those started and this one do the work.
    }
    take(0);
    for (std::thread& helper : helpers) helper.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace platform
