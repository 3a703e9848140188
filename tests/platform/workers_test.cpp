// SPDX-License-Identifier: Apache-2.0
#include "platform/workers.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>

namespace {

struct SchedAttr {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime, sched_deadline, sched_period;
    std::uint32_t sched_util_min, sched_util_max;
};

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
                  SchedAttr attr{};
                  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return 0;
                  // A kernel that reports no slice takes none.
                  return attr.sched_runtime == 0 || attr.sched_runtime <= 300'000 ? 0 : 2;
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
