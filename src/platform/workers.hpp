#pragma once
// How many threads one run may draw and encode with.

namespace platform {

// WS_THREADS when it holds a positive whole number (a batch sets it for its wells, which already
// run side by side), else the number of cores.
unsigned worker_threads();

}  // namespace platform
