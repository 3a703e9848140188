// SPDX-License-Identifier: Apache-2.0
// Section line texts: inch fractions and numbers as the table typed them.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/errors.hpp"
#include "platform/numfmt.hpp"
#include "print_inf/print_inf.hpp"

namespace print_inf {

using platform::csv::ColumnType;
using platform::csv::Table;

std::string mm_to_inch_fraction(double mm) {
    const double inches = mm / 25.4;
    int best = 0;
    double best_distance = std::fabs(0.0 - inches);
    for (int k = 1; k < 800; ++k) {
        const double distance = std::fabs(k / 8.0 - inches);
        if (distance < best_distance) {  // strict: of two equally near, the smaller stays
            best = k;
            best_distance = distance;
        }
    }
    const int whole = best / 8;
    int numerator = best % 8;
    if (numerator == 0) return whole == 0 ? "" : std::to_string(whole);
    int denominator = 8;
    while (numerator % 2 == 0) {
        numerator /= 2;
        denominator /= 2;
    }
    const std::string fraction = std::to_string(numerator) + "/" + std::to_string(denominator);
    return whole == 0 ? fraction : std::to_string(whole) + " " + fraction;
}

namespace {
// When no column is text and one is real, a row is held as reals throughout.
bool rows_shown_as_reals(const Table& table) {
    bool any_real = false;
    for (std::size_t col = 0; col < table.columns().size(); ++col) {
        if (table.type(col) == ColumnType::Text) return false;
        if (table.type(col) == ColumnType::Real) any_real = true;
    }
    return any_real;
}

std::string integer_digits(const std::string& raw, double value) {
    std::size_t begin = raw.find_first_not_of(" \t");
    std::size_t end = raw.find_last_not_of(" \t");
    if (begin == std::string::npos) return platform::numfmt::shortest(value);
    if (raw[begin] == '+') ++begin;
    std::int64_t parsed = 0;
    const char* first = raw.data() + begin;
    const char* last = raw.data() + end + 1;
    const auto result = std::from_chars(first, last, parsed);
    if (result.ec != std::errc() || result.ptr != last) return std::string(first, last);
    return platform::numfmt::integer(parsed);
}
}  // namespace

Shown shown_value(const Table& table, std::size_t row, std::size_t col) {
    if (table.missing(row, col)) return {"nan", std::numeric_limits<double>::quiet_NaN()};
    const std::optional<double> number = table.number(row, col);
    switch (table.type(col)) {
        case ColumnType::Integer:
            if (rows_shown_as_reals(table)) return {platform::numfmt::shortest(*number), number};
            return {integer_digits(table.raw(row, col), *number), number};
        case ColumnType::Real:
            return {platform::numfmt::shortest(*number), number};
        case ColumnType::Text:
            break;
    }
    return {table.raw(row, col), number};
}

namespace {
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// The note without its leading inch value when that is `inch` ("7\"", "7″", "2 7/8\"").
std::string words_after_inch(const std::string& note, const std::string& inch) {
    const std::string text = trimmed(note);
    if (inch.empty() || text.rfind(inch, 0) != 0) return text;
    const std::string rest = text.substr(inch.size());
    for (const char* mark : {"\"", "″", "in"})
        if (rest.rfind(mark, 0) == 0) return trimmed(rest.substr(std::string(mark).size()));
    // "7" is not the inch value of "7 5/8".
    const std::string after = trimmed(rest);
    if (rest.empty() || (rest[0] == ' ' && !(after[0] >= '0' && after[0] <= '9'))) return after;
    return text;
}
}  // namespace

std::string format_section_text(const Shown& diameter_mm, const Shown& top_depth, const Shown& bottom_depth,
                                const std::string& note) {
    if (!diameter_mm.number) throw platform::Failure("直径不是数字: " + diameter_mm.text);
    const std::string inch = mm_to_inch_fraction(*diameter_mm.number);
    const std::string words = words_after_inch(note, inch);
    return "Φ" + diameter_mm.text + "mm (" + inch + "″" + (words.empty() ? "" : " " + words) + ") × (" +
           top_depth.text + "-" + bottom_depth.text + "m)";
}

}  // namespace print_inf
