// SPDX-License-Identifier: Apache-2.0
#pragma once
// Internal to the JSON module: the reader's own messages turned into the user's words.
#include <cstddef>
#include <string>

namespace platform::json::detail {

// Length of the UTF-8 sequence starting at `i`, or 0 when it is ill-formed.
std::size_t utf8_length(const std::string& text, std::size_t i);

// The reader's message ("[json.exception.parse_error.101] parse error at line 3, column 5:
// syntax error while parsing object separator - invalid literal; last read: '...'; expected
// ':'") in Chinese. `end` is the offset just past the last byte read.
std::string reader_detail(const std::string& what, const std::string& text, std::size_t end);

}  // namespace platform::json::detail
