#include "platform/workers.hpp"

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

namespace {
std::atomic<unsigned> shared_threads{0};
}  // namespace

unsigned worker_threads() {
    static const unsigned count = [] {
        if (const char* text = std::getenv("WS_THREADS")) {
            unsigned value = 0;
            const char* end = text + std::strlen(text);
            auto [stop, error] = std::from_chars(text, end, value);
            if (error == std::errc() && stop == end && value > 0) return value;
        }
        return std::max(1u, std::thread::hardware_concurrency());
    }();
    return count;
}

unsigned drawing_threads() {
    // The cores this process may run on, which a container or taskset may narrow.
    static const unsigned runnable = [] {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
            return unsigned(CPU_COUNT(&allowed));
        return worker_threads();
    }();
    const unsigned shared = shared_threads.load();
    return std::max(1u, std::min({shared > 0 ? shared : worker_threads(), runnable, worker_threads()}));
}

void share_worker_threads(unsigned count) { shared_threads.store(count); }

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

}  // namespace platform
