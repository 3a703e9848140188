// SPDX-License-Identifier: Apache-2.0
#include "batch/progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace batch {

std::string clock_text(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

Progress::Progress(std::ostream& out, std::size_t total, bool redraw)
    : out_(out), total_(total), redraw_(redraw), started_(std::chrono::steady_clock::now()) {}

std::string Progress::line() const {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::string left = "--";
    if (done_ > 0)
        left = clock_text(elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_));
    return "进度: " + std::to_string(done_) + "/" + std::to_string(total_) + " 口井完成，失败 " +
           std::to_string(failed_) + "，已用 " + clock_text(elapsed) + "，预计剩余 " + left;
}

void Progress::draw() {
    shown_ = line();
    out_ << "\r" << shown_ << "\033[K" << std::flush;
}

void Progress::well_finished(const WellResult& result) {
    ++done_;
    if (result.status != Status::Passed) ++failed_;
    if (redraw_) {
        draw();
        return;
    }
    std::string text = "[" + std::to_string(done_) + "/" + std::to_string(total_) + "] " +
                       status_text(result) + " " + result.folder;
    if (result.status != Status::Passed) text += ": " + stage_text(result);
    out_ << text << " (" << seconds_text(result.seconds) << "秒)" << std::endl;
}

void Progress::tick() {
    if (redraw_ && line() != shown_) draw();
}

void Progress::clear() {
    if (redraw_ && !shown_.empty()) out_ << "\r\033[K" << std::flush;
    shown_.clear();
}

void Progress::message(const std::string& text) {
    clear();
    out_ << text << std::endl;
    if (redraw_) draw();
}

}  // namespace batch
