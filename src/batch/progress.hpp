// SPDX-License-Identifier: Apache-2.0
#pragma once
// Progress of a batch on standard error: on a terminal one line redrawn in place, otherwise
// one line per finished well.
#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

#include "batch/summary.hpp"

namespace batch {

class Progress {
 public:
    Progress(std::ostream& out, std::size_t total, bool redraw);
    void well_finished(const WellResult& result);
    // Redraws the line when the shown seconds changed.
    void tick();
    // Erases the line, so that other output starts on a clean one.
    void clear();
    // Prints a line of its own above the progress line.
    void message(const std::string& line);

    std::size_t done() const { return done_; }
    std::size_t failed() const { return failed_; }

 private:
    std::string line() const;
    void draw();

    std::ostream& out_;
    std::size_t total_;
    bool redraw_;
    std::size_t done_ = 0, failed_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::string shown_;
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string clock_text(double seconds);

}  // namespace batch
