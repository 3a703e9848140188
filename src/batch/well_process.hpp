// SPDX-License-Identifier: Apache-2.0
#pragma once
// One well's run: a child process in a process group of its own.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/errors.hpp"

namespace batch {

// A well that could not start for want of file descriptors or processes: fewer wells at once
// would let it start.
class ShortOfResources : public platform::Failure {
 public:
    using Failure::Failure;
};

class WellProcess {
 public:
    // Starts `program` with `args` (args[0] is the name it sees) in `folder`: standard input
    // from /dev/null, standard output and error into folder/run.log. Throws platform::Failure
    // when it cannot be started, ShortOfResources when the system lacks descriptors or processes.
    // `environment` ("NAME=value") adds to or replaces the batch's own; `signal_mask` is the mask the child
    // runs with.
    WellProcess(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& environment, const std::string& folder,
                const sigset_t& signal_mask);
    // A process still running is killed with its group and reaped: no well outlives the batch.
    ~WellProcess();
    WellProcess(const WellProcess&) = delete;
    WellProcess& operator=(const WellProcess&) = delete;

    // Does not block: true once the process has ended and is reaped. What is left of its
    // group is killed before the reaping, while the group's id cannot yet be reused.
    bool finished();
    // Sends `signal` to the whole group.
    void signal_group(int signal) const;

    // After finished(): the wait status, and the stage that was running (empty if none started).
    int wait_status() const { return wait_status_; }
    const std::string& stage() const { return stage_; }
    double seconds() const;

 private:
    void read_stages();

    pid_t pid_ = -1;
    int stage_fd_ = -1;  // read end of the stage channel
    std::string stage_bytes_;
    std::string stage_;
    bool reaped_ = false;
    int wait_status_ = 0;
    std::chrono::steady_clock::time_point started_, ended_;
};

// The number of the descriptor on which a well's child reports its stages, and the
// environment variable that tells the child so.
inline constexpr int kStageDescriptor = 3;
inline constexpr const char* kStageVariable = "WS_BATCH_STAGE_FD";

// Removes the temporaries a killed run of the atomic writer can leave (".{name}.XXXXXX").
void remove_leftover_temporaries(const std::string& folder);

}  // namespace batch
