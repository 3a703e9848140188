// SPDX-License-Identifier: Apache-2.0
#include "platform/numfmt.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/errors.hpp"

namespace platform::numfmt {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool equals_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Decimal magnitude of a syntactically valid unsigned decimal text, used only to tell an
// overflow from an underflow when the conversion reports the value out of range.
long long decimal_magnitude(std::string_view digits) {
    long long integer_digits = 0;
    long long leading_fraction_zeros = 0;
    bool seen_nonzero = false;
    bool in_fraction = false;
    std::size_t i = 0;
    for (; i < digits.size() && digits[i] != 'e' && digits[i] != 'E'; ++i) {
        char c = digits[i];
        if (c == '.') {
            in_fraction = true;
        } else if (!in_fraction) {
            if (c != '0' || seen_nonzero) ++integer_digits;
            if (c != '0') seen_nonzero = true;
        } else if (!seen_nonzero) {
            if (c == '0')
                ++leading_fraction_zeros;
            else
                seen_nonzero = true;
        }
    }
    long long exponent = 0;
    if (i < digits.size()) {
        ++i;
        bool negative = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
        for (; i < digits.size(); ++i) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (digits[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return integer_digits > 0 ? integer_digits + exponent : exponent - leading_fraction_zeros;
}

// Digits (without point) and decimal exponent of the shortest round-trip form.
void shortest_digits(double magnitude, std::string& digits, int& exponent) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::size_t e = text.find('e');
    digits.clear();
    for (char c : text.substr(0, e))
        if (c != '.') digits.push_back(c);
    exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
}

}  // namespace

std::string shortest(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string digits;
    int exponent = 0;
    shortest_digits(std::fabs(value), digits, exponent);
    std::string out = std::signbit(value) ? "-" : "";
    const int count = static_cast<int>(digits.size());
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (count <= exponent + 1) {
            out += digits;
            out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
            out += '.';
            out.append(digits, static_cast<std::size_t>(exponent + 1));
        }
        return out;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
}

std::string fixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (decimals < 0) decimals = 0;
    // Integer part of a double has at most 309 digits. Most calls fit on the stack: the files
    // of a long well make hundreds of thousands of them.
    constexpr int kOnStack = 64;
    if (decimals <= kOnStack) {
        char buffer[kOnStack + 320];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        return std::string(buffer, result.ptr);
    }
    std::vector<char> buffer(static_cast<std::size_t>(decimals) + 320);
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                decimals);
    return std::string(buffer.data(), result.ptr);
}

double round_half_even(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // Beyond these limits every double is already exact, or every double rounds to zero.
    if (decimals > 323) return value;
    if (decimals < -308) return 0.0 * value;
    if (decimals >= 0) {
        std::string text = fixed(value, decimals);
        double out = value;
        std::from_chars(text.data(), text.data() + text.size(), out);
        return out;
    }
    // Negative places: round the exact integer part, the fraction only breaks ties.
    const double whole = std::trunc(value);
    const bool fraction = whole != value;
    std::string digits = fixed(std::fabs(whole), 0);
    const std::size_t drop = static_cast<std::size_t>(-decimals);
    if (digits.size() < drop + 1) digits.insert(0, drop + 1 - digits.size(), '0');
    std::string kept = digits.substr(0, digits.size() - drop);
    const char first_dropped = digits[kept.size()];
    bool rest_nonzero = fraction;
    for (std::size_t i = kept.size() + 1; i < digits.size(); ++i)
        rest_nonzero = rest_nonzero || digits[i] != '0';
    const bool odd = (kept.back() - '0') % 2 == 1;
    if (first_dropped > '5' || (first_dropped == '5' && (rest_nonzero || odd))) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0)
            kept.insert(0, 1, '1');
        else
            ++kept[i - 1];
    }
    std::string text = (std::signbit(value) ? "-" : "") + kept + "e" + std::to_string(drop);
    double out = 0.0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    if (result.ec == std::errc::result_out_of_range)
        throw Failure("舍入后的数值超出实数范围: " + shortest(value));
    return out;
}

std::string integer(std::int64_t value) { return std::to_string(value); }

namespace {

enum class RealKind { None, Finite, Infinite, NotANumber };

struct RealText {
    RealKind kind = RealKind::None;
    bool negative = false;
    std::string_view digits;  // unsigned decimal text of a finite value
    std::uint64_t mantissa = 0;
    int significant = 0;  // more than 19: too many digits for the short cut
    long long scale = 0;  // power of ten applied to `mantissa`
};

RealText scan_real(std::string_view text) {
    RealText real;
    std::string_view body = trimmed(text);
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        real.negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (!body.empty() && !is_digit(body.front()) && body.front() != '.') {
        if (equals_lower(body, "nan"))
            real.kind = RealKind::NotANumber;
        else if (equals_lower(body, "inf") || equals_lower(body, "infinity"))
            real.kind = RealKind::Infinite;
        return real;
    }
    // digits [. digits] [e [sign] digits], at least one mantissa digit
    std::size_t i = 0;
    std::size_t mantissa_digits = 0;
    auto take_digit = [&](char c, bool fraction) {
        ++mantissa_digits;
        if (real.significant < 19) {
            if (c != '0' || real.significant > 0) {
                real.mantissa = real.mantissa * 10 + static_cast<std::uint64_t>(c - '0');
                ++real.significant;
            }
            if (fraction) --real.scale;
        } else {
            real.significant = 20;
        }
    };
    while (i < body.size() && is_digit(body[i])) take_digit(body[i++], false);
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) take_digit(body[i++], true);
    }
    if (mantissa_digits == 0) return real;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) exponent_negative = body[i++] == '-';
        std::size_t exponent_digits = 0;
        long long exponent = 0;
        while (i < body.size() && is_digit(body[i])) {
            if (exponent < 100000) exponent = exponent * 10 + (body[i] - '0');
            ++i, ++exponent_digits;
        }
        if (exponent_digits == 0) return real;
        real.scale += exponent_negative ? -exponent : exponent;
    }
    if (i != body.size()) return real;
    real.kind = RealKind::Finite;
    real.digits = body;
    return real;
}

double real_value(const RealText& real) {
    double value = 0.0;
    switch (real.kind) {
        case RealKind::NotANumber:
            value = std::numeric_limits<double>::quiet_NaN();
            break;
        case RealKind::Infinite:
            value = std::numeric_limits<double>::infinity();
            break;
        case RealKind::None:
            break;
        case RealKind::Finite: {
            // Exact short cut: a mantissa up to 2^53 and a power of ten up to 10^22 are both
            // exact doubles, so one multiplication or division rounds correctly.
            static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            if (real.significant <= 19 && real.mantissa <= (std::uint64_t{1} << 53) && real.scale >= -22 &&
                real.scale <= 22) {
                value = static_cast<double>(real.mantissa);
                value = real.scale >= 0 ? value * kPowers[real.scale] : value / kPowers[-real.scale];
            } else {
                const char* end = real.digits.data() + real.digits.size();
                auto result = std::from_chars(real.digits.data(), end, value);
                if (result.ec == std::errc::result_out_of_range)
                    value =
                        decimal_magnitude(real.digits) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
            }
        }
    }
    return real.negative ? -value : value;
}

}  // namespace

bool parse_real(std::string_view text, double& out) {
    const RealText real = scan_real(text);
    if (real.kind == RealKind::None) return false;
    out = real_value(real);
    return true;
}

bool is_number_text(std::string_view text) {
    const RealKind kind = scan_real(text).kind;
    return kind == RealKind::Finite || kind == RealKind::Infinite;
}

bool looks_integer(std::string_view text) {
    std::string_view body = trimmed(text);
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    if (body.empty()) return false;
    for (char c : body)
        if (!is_digit(c)) return false;
    return true;
}

}  // namespace platform::numfmt
