// SPDX-License-Identifier: Apache-2.0
#pragma once
// Helpers shared by the tests: temporary folders, files, running the program.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "platform/errors.hpp"

namespace test_support {

// The message of the platform::Failure that `action` throws; a test failure when it throws none.
template <class F>
std::string failure_text(F&& action) {
    try {
        action();
    } catch (const platform::Failure& e) {
        return e.what();
    }
    ADD_FAILURE() << "no Failure thrown";
    return "";
}

// The lines of a printed text, split at "\n".
std::vector<std::string> lines_of(const std::string& text);

// Whether `piece` occurs in `text`.
bool contains(const std::string& text, const std::string& piece);
// Asserts that the pieces appear in `text` in this order; use it under ASSERT_NO_FATAL_FAILURE
// where the test cannot go on without them.
void expect_in_order(const std::string& text, const std::vector<std::string>& pieces);

// The folder for temporary files: TMPDIR, else /tmp.
std::string temp_folder();

// A fresh folder under the temporary folder, removed with the object.
class TempDir {
   public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

   private:
    std::string path_;
};

// Makes `dir` the working directory for the object's lifetime.
class ChangeDir {
   public:
    explicit ChangeDir(const std::string& dir);
    ~ChangeDir();

   private:
    std::string previous_;
};

// A fresh folder that is the working directory for the object's lifetime, as the stages work in
// theirs.
class WorkFolder : public TempDir {
    ChangeDir cd_{path()};
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Lines of a CSV file without BOM, split at CR LF.
std::vector<std::string> csv_lines(const std::string& path);

// Runs a command with /bin/sh in `dir`; returns exit status (or 128 + signal) and output
// (stdout and stderr together).
struct RunResult {
    int status = -1;
    std::string output;
};
RunResult run_command(const std::string& command, const std::string& dir);

// The command line that runs the built program on `args` without a display, so the picture
// window never blocks; `prefix` stands before the program (an environment setting, a time limit).
std::string program_command(const std::string& args, const std::string& prefix = "");
RunResult run_program(const std::string& dir, const std::string& args, const std::string& prefix = "");
RunResult run_program(const TempDir& dir, const std::string& args, const std::string& prefix = "");

// Captures what the calling code prints to stdout between construction and text().
class CaptureStdout {
   public:
    CaptureStdout();
    ~CaptureStdout();
    std::string text();  // stops capturing and gives the printed text

   private:
    int saved_fd_ = -1;
    std::string path_;
    bool done_ = false;
    std::string text_;
};

// What a piece of code printed, and the message of the error that escaped it.
struct Outcome {
    std::string printed;
    std::string failure;  // what() of the escaping error, empty when none
};
template <class F>
Outcome run_capturing(F&& action) {
    CaptureStdout out;
    Outcome outcome;
    try {
        action();
    } catch (const std::exception& e) {
        outcome.failure = e.what();
    }
    outcome.printed = out.text();
    return outcome;
}

// Path of the built program and of the source tree.
std::string executable();
std::string source_dir();
std::string example(const std::string& name);  // path of examples/<name>

}  // namespace test_support
