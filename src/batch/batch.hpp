// SPDX-License-Identifier: Apache-2.0
#pragma once
// Batch mode: many documents, each run as a whole pipeline in a child process of its own.
#include <string>

#include "platform/options.hpp"

namespace batch {

// Runs every document that `options.positional` names (documents, or folders of *.json) and
// prints the summary; gives the program's exit status. `command` starts the program.
int run(const platform::options::Options& options, const std::string& command);

// Called by the driver when a stage starts. In a well's child process it tells the batch which
// stage is running, so a failure, a crash or a timeout names its stage; elsewhere it does nothing.
void report_stage(const std::string& step);
// Whether this process is a well's child of a batch, telling it its stages.
bool reports_stages();

}  // namespace batch
