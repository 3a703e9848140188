// SPDX-License-Identifier: Apache-2.0
#pragma once
// Tapered casing strings: one string whose `segments` give its outer diameter interval by
// interval, from its top to its shoe.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace core_function::tapered {

struct Segment {
    double top_depth_m = 0;
    double bottom_depth_m = 0;
    double od_mm = 0;
    std::string note;     // `note_in` as written, empty when absent
    std::string od_text;  // `od_mm` as written
};

// The segments of a casing entry, by top depth; none when it has none or they are malformed
// (problems() names what is wrong).
std::vector<Segment> segments(const platform::json::Json& casing);
// The segments of the document's casing string from `top_m` to `bottom_m`, none when no such
// string is tapered.
std::vector<Segment> segments_of_string(const platform::json::Json& document, double top_m, double bottom_m);
// The sizes joined top first, with inch marks as primes: "10 3/4″ × 9 5/8″".
std::string joined_note(const std::vector<Segment>& segments);
// Malformed segments, and segments that leave a gap, overlap, or do not cover their string.
std::vector<std::string> problems(const platform::json::Json& document);

}  // namespace core_function::tapered
