#include "platform/workers.hpp"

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

}  // namespace platform
