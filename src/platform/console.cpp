#include "platform/console.hpp"

#include <algorithm>
#include <utility>

namespace platform::console {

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
        if (marked && std::find(kept_.begin(), kept_.end(), text) == kept_.end())
            kept_.push_back(std::move(text));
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
