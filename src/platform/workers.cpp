#include "platform/workers.hpp"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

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
