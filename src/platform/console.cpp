#include "platform/console.hpp"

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

}  // namespace platform::console
