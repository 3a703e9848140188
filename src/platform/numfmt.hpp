// SPDX-License-Identifier: Apache-2.0
#pragma once
// Number texts: shortest round-trip reals, fixed decimals, rounding to n places.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::numfmt {

// Shortest text that reads back to the same double, always with a point or an exponent:
// 10.0, 0.1, 1e-05, 1e+16, -0.0, nan, inf, -inf (the conventional "repr" form).
std::string shortest(double value);

// Fixed-point text with exactly `decimals` digits after the point, correctly rounded from
// the double's exact value (exact ties to even); keeps a negative zero's sign ("-0.000000")
// and writes not-a-number as "nan".
std::string fixed(double value, int decimals);

// Rounds to `decimals` places on the exact binary value, exact ties to the even digit
// (2.675 -> 2.67, 0.125 -> 0.12). Non-finite values come back unchanged.
double round_half_even(double value, int decimals);

// Plain digits of an integer.
std::string integer(std::int64_t value);

// Parses a decimal real (optional sign, digits, point, exponent; "nan", "inf" accepted) with
// surrounding blanks allowed. Returns false when the text is not entirely a number.
bool parse_real(std::string_view text, double& out);

// True when parse_real accepts the text as a finite or infinite number; the spellings of
// not-a-number do not count.
bool is_number_text(std::string_view text);

// True when the text is a whole number written without point or exponent ("1500", "-3").
bool looks_integer(std::string_view text);

}  // namespace platform::numfmt
