// SPDX-License-Identifier: Apache-2.0
#pragma once
// The guards of a single run: the interrupt handler, the output folder, and the locks that keep
// two runs from sharing a folder or a document.
#include <signal.h>

#include <string>

namespace pipeline {

// While it lives, Ctrl+C or a termination request ends the run at once: this run's temporary
// files go, and every output is replaced atomically, so none is left half-written.
class InterruptGuard {
 public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
    struct sigaction previous_int_ {};
    struct sigaction previous_term_ {};
};

// Whether the document has the name of an output of this folder, itself or through a link.
bool named_like_an_output(const std::string& path);
// The working folder, for this run alone; false, with its line printed, when another holds it.
bool lock_folder();
// The document and its backup name, for this run alone; false, with its line printed, otherwise.
bool lock_document(const std::string& path);
// A relative document path named from the current folder.
std::string from_current_folder(const std::string& path);
// Creates the output folder when missing and makes it the working folder.
void enter_output_folder(const std::string& dir);

}  // namespace pipeline
