// SPDX-License-Identifier: Apache-2.0
#pragma once
// --init: a starting document for a new well.
#include <string>

namespace pipeline {

// Writes the starting document at `path`; an existing file, of any kind, is left alone and
// refused. The exit status.
int init_document(const std::string& path);

}  // namespace pipeline
