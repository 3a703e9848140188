// SPDX-License-Identifier: Apache-2.0
#pragma once
// The pipeline driver: one well's four stages in order, with their file checks, times and summary.
#include <string>

#include "platform/options.hpp"

namespace pipeline {

// --check: the document's problems, one line each, and nothing written. 0 when there is none.
int check_only(const std::string& path);

// One well through the four stages in the output folder the options name; the exit status.
int run_single(const platform::options::Options& given, const std::string& command);

}  // namespace pipeline
