// SPDX-License-Identifier: Apache-2.0
#pragma once
// How many threads one run may draw and encode with, and how they are started.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace platform {

// WS_THREADS when it holds a positive whole number (a batch gives each well its share of the
// cores this way), else the number of cores. Work is cut into pieces by this count, so that a
// picture comes out the same however many threads draw it.
unsigned worker_threads();
// The text of a WS_THREADS that is set but no positive whole number (and so is not used).
std::optional<std::string> unusable_thread_setting();
// How many of them this process draws with now: no more than the cores it may run on, and
// fewer while it shares the cores with another process of the same run.
unsigned drawing_threads();
void share_worker_threads(unsigned count);  // 0: all of them again

// Asks the scheduler for short time slices for this process and all it starts (threads, the
// stages run ahead, a batch's wells). The share of the processor stays what it was, and so do
// the policy and nice value: only, when other work keeps the cores busy, a thread that wakes
// waits a fraction of a millisecond for its turn instead of a whole slice of the other work,
// and a run of many short waits (thread starts, joins, the font matcher's threads) keeps close
// to its quiet time. Does nothing where the kernel has no such request or refuses it.
void ask_for_short_slices();
// The slice this thread runs with, where the kernel tells it; and the one asked for.
std::optional<std::uint64_t> time_slice_ns();
std::uint64_t short_slice_ns();

// Starts a helper thread that never takes Ctrl+C or a termination request: those reach the
// main thread, which holds them back while it makes and registers a temporary file, so that
// the handler always finds every temporary file to remove.
std::thread start_worker(std::function<void()> work);

// Calls work(i, thread) for every i in [0, count), on up to `threads` threads of this process's
// share (the caller's among them), each taking the next index as it finishes one; `thread`, from
// 0 to below `threads`, tells which thread calls, for what each keeps between its indices. The
// first failure is thrown once every thread has stopped; the indices not yet begun are then left
// out.
void for_each_index(std::size_t count, unsigned threads,
                    const std::function<void(std::size_t index, std::size_t thread)>& work);

}  // namespace platform
