// SPDX-License-Identifier: Apache-2.0
#pragma once
// The process-wide argument list (element 0 the program name), which the driver replaces
// while a stage runs and from which every stage entry reads the document path.
#include <string>
#include <vector>

namespace platform::argv {

std::vector<std::string>& list();
void set(std::vector<std::string> args);
// Element 1 when the list has more than one element, else "well_data.json".
std::string document_path();
// The document this run was given, set once by the driver: a stage whose argument list holds
// no path (the section picture) reads it here. "well_data.json" until set.
void set_run_document(std::string path);
const std::string& run_document();
// The command that starts the program, for usage lines.
std::string program_command();
// When no file exists at `path`: prints the error, usage and example lines and throws
// platform::ProgramExit{1}.
void require_document(const std::string& path);

}  // namespace platform::argv
