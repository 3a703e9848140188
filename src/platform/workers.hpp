#pragma once
// How many threads one run may draw and encode with.

namespace platform {

// WS_THREADS when it holds a positive whole number (a batch gives each well its share of the
// cores this way), else the number of cores.
unsigned worker_threads();

}  // namespace platform
