// SPDX-License-Identifier: Apache-2.0
#pragma once
// Where the program's run-time resources (the font aliases) are found.
//
// WS_RESOURCE_DIR, when set and not empty, names the folder. Otherwise an installed program takes
// ../share/well-structure/ beside its own executable, and a build that was never installed the
// resources/ folder of its source tree.
#include <string>

namespace platform::resources {

// Absolute path of the resource file `name`, whether or not it exists there.
std::string path(const std::string& name);

// Makes a relative WS_RESOURCE_DIR absolute from the current folder. Called when the program
// starts, before a run moves into its output folder or a batch starts its wells in theirs.
void anchor_setting();

}  // namespace platform::resources
