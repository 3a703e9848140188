#pragma once
// A quiet console: standard output keeps only the lines that begin with chosen marks.
#include <memory>
#include <string>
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

}  // namespace platform::console
