// SPDX-License-Identifier: Apache-2.0
#include "platform/workers.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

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

}  // namespace
