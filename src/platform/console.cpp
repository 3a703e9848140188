// SPDX-License-Identifier: Apache-2.0
#include "platform/console.hpp"

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <utility>

namespace platform::console {

namespace {
bool everything_shown = false;
}

struct LineFilter::Buffer : std::streambuf {
    Buffer(std::streambuf* target, std::vector<std::string> marks)
        : target(target), marks(std::move(marks)) {}

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        line.push_back(traits_type::to_char_type(c));
        if (line.back() == '\n') pass_line();
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i) overflow(traits_type::to_int_type(text[i]));
        return count;
    }

    // A flush forwards only whole lines: a line's fate is known at its end.
    int sync() override { return target->pubsync(); }

    void pass_line() {
        bool keep = everything_shown;
        for (const std::string& mark : marks) keep = keep || line.rfind(mark, 0) == 0;
        if (keep) target->sputn(line.data(), static_cast<std::streamsize>(line.size()));
        line.clear();
    }

    std::streambuf* target;
    std::vector<std::string> marks;
    std::string line;
};

LineFilter::LineFilter(std::vector<std::string> marks)
    : buffer_(std::make_unique<Buffer>(std::cout.rdbuf(), std::move(marks))) {
    everything_shown = false;
    std::cout.flush();
    std::cout.rdbuf(buffer_.get());
}

LineFilter::~LineFilter() {
    std::cout.flush();
    if (!buffer_->line.empty()) buffer_->pass_line();
    std::cout.rdbuf(buffer_->target);
    std::cout.flush();
}

void show_everything() { everything_shown = true; }

MarkedLines::MarkedLines(std::ostream& stream, std::vector<std::string> marks, bool forward)
    : stream_(stream), previous_(stream.rdbuf()), marks_(std::move(marks)), forward_(forward) {
    stream_.flush();
    stream_.rdbuf(this);
}

MarkedLines::~MarkedLines() {
    if (!line_.empty()) line_ended();
    stream_.rdbuf(previous_);
}

const std::vector<std::string>& MarkedLines::lines() { return kept_; }

void MarkedLines::line_ended() {
    const std::size_t start = line_.find_first_not_of(" \t");
    if (start != std::string::npos) {
        std::string text = line_.substr(start);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const bool marked = std::any_of(marks_.begin(), marks_.end(),
                                        [&](const std::string& mark) { return text.rfind(mark, 0) == 0; });
        if (marked && seen_.insert(text).second) kept_.push_back(std::move(text));
    }
    line_.clear();
}

int MarkedLines::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (forward_ && previous_->sputc(ch) == traits_type::eof()) return traits_type::eof();
    if (ch == '\n')
        line_ended();
    else
        line_ += ch;
    return c;
}

std::streamsize MarkedLines::xsputn(const char* text, std::streamsize count) {
    if (forward_) {
        const std::streamsize written = previous_->sputn(text, count);
        if (written != count) return written;
    }
    for (std::streamsize i = 0; i < count; ++i) {
        if (text[i] == '\n')
            line_ended();
        else
            line_ += text[i];
    }
    return count;
}

int MarkedLines::sync() { return forward_ ? previous_->pubsync() : 0; }

}  // namespace platform::console
