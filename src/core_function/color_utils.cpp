// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core_function/core_function.hpp"
#include "render/canvas.hpp"

namespace core_function {

namespace {

const std::array<const char*, 20> kCasingPalette = {
    "#228B22", "#FF8C00", "#8B008B", "#20B2AA", "#FF1493", "#32CD32", "#FF4500",
    "#9370DB", "#00CED1", "#FF6347", "#40E0D0", "#DA70D6", "#00FA9A", "#FF69B4",
    "#98FB98", "#F0E68C", "#DDA0DD", "#90EE90", "#FFA07A", "#87CEFA"};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A channel written as one or two hexadecimal digits; nothing when it is not hexadecimal.
std::optional<int> parse_channel(const std::string& digits) {
    if (digits.empty()) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + d;
    }
    return value;
}

int clamp_channel(double value) {
    // Truncation toward zero first, then the clamp; done in doubles, so that no value is too
    // large to convert.
    const double v = std::trunc(value);
    if (!(v > 0)) return 0;
    if (v > 255) return 255;
    return static_cast<int>(v);
}

template <class Blend>
std::string shade(const std::string& color, Blend blend, const char* fallback) {
    std::string digits = color;
    if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
    if (digits.size() < 5) return fallback;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        std::string pair = digits.substr(static_cast<std::size_t>(i) * 2, 2);
        auto value = parse_channel(pair);
        if (!value) return fallback;
        double shaded = blend(static_cast<double>(*value));
        if (!std::isfinite(shaded)) return fallback;
        channels[i] = clamp_channel(shaded);
    }
    char out[8];
    std::snprintf(out, sizeof out, "#%02x%02x%02x", channels[0], channels[1], channels[2]);
    return out;
}

}  // namespace

render::canvas::Color PaletteColor::resolved() const {
    return is_text ? render::canvas::parse_color(text) : rgba;
}

std::vector<PaletteColor> ColorUtils::get_casing_colors(int num_casings) {
    std::vector<PaletteColor> colors;
    if (num_casings <= 0) return colors;
    colors.reserve(static_cast<std::size_t>(num_casings));
    if (num_casings <= static_cast<int>(kCasingPalette.size())) {
        for (int i = 0; i < num_casings; ++i) colors.push_back({true, kCasingPalette[i], {}});
        return colors;
    }
    for (int i = 0; i < num_casings; ++i) {
        long index = (8L * i) / num_casings;
        PaletteColor c;
        c.is_text = false;
        c.rgba = render::canvas::kSet2[static_cast<std::size_t>(index)];
        c.rgba.a = 1.0;
        colors.push_back(c);
    }
    return colors;
}

std::string ColorUtils::darken_color(const std::string& color, double factor) {
    return shade(color, [factor](double c) { return c * factor; }, "#000080");
}

namespace {
// A quadruple of the palette past twenty strings as its colour text, so that its shades follow
// it as those of the fixed palette do.
std::string as_text(const PaletteColor& color) {
    if (color.is_text) return color.text;
    char out[8];
    auto channel = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    std::snprintf(out, sizeof out, "#%02X%02X%02X", channel(color.rgba.r), channel(color.rgba.g),
                  channel(color.rgba.b));
    return out;
}
}  // namespace

std::string ColorUtils::darken_color(const PaletteColor& color, double factor) {
    return darken_color(as_text(color), factor);
}

std::string ColorUtils::lighten_color(const std::string& color, double factor) {
    return shade(color, [factor](double c) { return c * factor + 255 * (1 - factor); }, "#E0E0E0");
}

std::string ColorUtils::lighten_color(const PaletteColor& color, double factor) {
    return lighten_color(as_text(color), factor);
}

}  // namespace core_function
