#pragma once
// Watching what a run prints: the lines that begin with a mark of failure or warning.
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace platform::console {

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
};

}  // namespace platform::console
