// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console: a quiet one keeps only the lines that begin with chosen marks; a watch notes the
// marked lines a run printed.
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform::console {

// While it lives, std::cout shows only the whole lines that begin with one of `marks`, until
// show_everything(). What is written straight to the file descriptor passes untouched.
class LineFilter {
 public:
    explicit LineFilter(std::vector<std::string> marks);
    ~LineFilter();
    LineFilter(const LineFilter&) = delete;
    LineFilter& operator=(const LineFilter&) = delete;

 private:
    struct Buffer;
    std::unique_ptr<Buffer> buffer_;
};

// From here on every line passes, as for a run's summary; without a filter it does nothing.
void show_everything();

// While alive, every line written to `stream` is also looked at; those that begin (after
// blanks) with one of `marks` are kept, without the leading blanks. With `forward` false the
// text goes nowhere else. The stream gets its own buffer back at the end.
class MarkedLines : private std::streambuf {
 public:
    MarkedLines(std::ostream& stream, std::vector<std::string> marks, bool forward = true);
    ~MarkedLines() override;
    MarkedLines(const MarkedLines&) = delete;
    MarkedLines& operator=(const MarkedLines&) = delete;

    // The kept lines so far, in order, each once.
    const std::vector<std::string>& lines();

 private:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;
    void line_ended();

    std::ostream& stream_;
    std::streambuf* previous_;
    std::vector<std::string> marks_;
    bool forward_;
    std::string line_;
    std::vector<std::string> kept_;
    std::unordered_set<std::string> seen_;
};

}  // namespace platform::console
