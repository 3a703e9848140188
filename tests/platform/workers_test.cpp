// SPDX-License-Identifier: Apache-2.0
#include "platform/workers.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Runs `check` in a child process, whose scheduling may be changed freely; its exit status.
int in_child(const std::function<int()>& check) {
    const pid_t pid = fork();
    if (pid == 0) _exit(check());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(ShortSlices, KeepTheNiceValueAndThePolicyAndShortenTheSliceWhereTheKernelHasOne) {
    // 0 passed, 1 nice changed, 2 slice not shortened, 3 idle policy lost, 4 cannot set up.
    EXPECT_EQ(in_child([] {
                  errno = 0;
                  if (setpriority(PRIO_PROCESS, 0, 7) != 0) return 4;
                  platform::ask_for_short_slices();
                  errno = 0;
                  if (getpriority(PRIO_PROCESS, 0) != 7 || errno != 0) return 1;
                  // A kernel that reports no slice takes none.
                  const auto slice = platform::time_slice_ns();
                  return !slice || *slice <= platform::short_slice_ns() ? 0 : 2;
              }),
              0);
    EXPECT_EQ(in_child([] {
                  sched_param none{};
                  if (sched_setscheduler(0, SCHED_IDLE, &none) != 0) return 4;
                  platform::ask_for_short_slices();
                  return sched_getscheduler(0) == SCHED_IDLE ? 0 : 3;
              }),
              0);
}

TEST(ForEachIndex, CallsEveryIndexOnceOrThrowsTheFirstFailureAfterEveryThreadStopped) {
    for (const std::size_t count : {0u, 1u, 7u, 1000u})
        for (const unsigned threads : {0u, 1u, 4u, 64u}) {
            std::vector<std::atomic<int>> calls(count);
            // What a thread keeps by its number is never in two threads' hands at once.
            std::vector<std::atomic<int>> in_use(std::max(1u, threads));
            std::atomic<bool> numbered_wrong{false}, shared{false};
            platform::for_each_index(count, threads, [&](std::size_t i, std::size_t thread) {
                ++calls[i];
                if (thread >= in_use.size()) {
                    numbered_wrong = true;
                    return;
                }
                if (in_use[thread]++ != 0) shared = true;
                std::this_thread::yield();
                --in_use[thread];
            });
            EXPECT_FALSE(numbered_wrong);
            EXPECT_FALSE(shared);
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(calls[i].load(), 1)
                    << "index " << i << " of " << count << ", " << threads << " threads";
        }

    // On one thread the indices after the failing one are never begun; on several, none is
    // still running when the failure reaches the caller.
    for (const unsigned threads : {1u, 4u}) {
        std::atomic<int> running{0}, called{0};
        try {
            platform::for_each_index(200, threads, [&](std::size_t i, std::size_t) {
                ++running;
                ++called;
                std::this_thread::yield();
                --running;
                if (i == 3) throw std::runtime_error("index 3");
            });
            ADD_FAILURE() << "the failure was not thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "index 3");
        }
        EXPECT_EQ(running.load(), 0) << threads << " threads";
        if (threads == 1) {
            EXPECT_EQ(called.load(), 4);
        }
    }
}

}  // namespace
