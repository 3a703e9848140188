// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core_function/core_function.hpp"

using core_function::ColorUtils;

namespace {

// The colour as "#RRGGBB", whichever form it has.
std::string hex(const core_function::PaletteColor& color) {
    if (color.is_text) return color.text;
    char out[8];
    auto channel = [](double v) { return static_cast<int>(std::lround(v * 255)); };
    std::snprintf(out, sizeof out, "#%02X%02X%02X", channel(color.rgba.r), channel(color.rgba.g),
                  channel(color.rgba.b));
    return out;
}

// The ColorBrewer Set2 palette in its published order.
const char* const kSet2[8] = {"#66C2A5", "#FC8D62", "#8DA0CB", "#E78AC3",
                              "#A6D854", "#FFD92F", "#E5C494", "#B3B3B3"};

TEST(CasingColors, UpToTwentyCasingsTakeTheFixedPaletteInOrder) {
    const char* const palette[20] = {"#228B22", "#FF8C00", "#8B008B", "#20B2AA", "#FF1493",
                                     "#32CD32", "#FF4500", "#9370DB", "#00CED1", "#FF6347",
                                     "#40E0D0", "#DA70D6", "#00FA9A", "#FF69B4", "#98FB98",
                                     "#F0E68C", "#DDA0DD", "#90EE90", "#FFA07A", "#87CEFA"};
    EXPECT_TRUE(ColorUtils::get_casing_colors(0).empty());
    for (int count : {1, 3, 7, 20}) {
        SCOPED_TRACE(count);
        const auto colors = ColorUtils::get_casing_colors(count);
        ASSERT_EQ(colors.size(), static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < colors.size(); ++i) {
            EXPECT_TRUE(colors[i].is_text) << i;
            EXPECT_EQ(colors[i].text, palette[i]) << i;
        }
    }
}

TEST(CasingColors, MoreThanTwentyCasingsFallBackToSet2InBlocks) {
    struct Case {
        int count;
        std::vector<int> set2_index;
    };
    const Case cases[] = {
        {21, {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 6, 7, 7}},
        {24, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7}},
    };
    for (const auto& c : cases) {
        const auto colors = ColorUtils::get_casing_colors(c.count);
        ASSERT_EQ(colors.size(), c.set2_index.size());
        for (std::size_t i = 0; i < colors.size(); ++i) {
            SCOPED_TRACE(std::to_string(c.count) + " casings, casing " + std::to_string(i));
            EXPECT_FALSE(colors[i].is_text);
            EXPECT_EQ(hex(colors[i]), kSet2[c.set2_index[i]]);
            EXPECT_DOUBLE_EQ(colors[i].rgba.a, 1.0);
        }
    }
}

TEST(CasingColors, ShadesFollowTheChannelRules) {
    struct Case {
        const char* color;
        bool lighten;
        double factor;
        const char* expected;
    } cases[] = {
        {"#228B22", false, 0.7, "#176117"},
        {"ffffff", false, 0.7, "#b2b2b2"},
        {"#228B22", true, 0.4, "#a6d0a6"},
        {"#000000", true, 0.4, "#999999"},
        {"#FFFFFF", true, 0.4, "#ffffff"},
        {"#abc", false, 0.7, "#000080"},  // shorthand is not understood
        {"#abc", true, 0.4, "#E0E0E0"},
        {"#228B22FF", false, 0.7, "#176117"},  // only the first six digits count
        {"#12345", false, 1.0, "#123405"},     // blue read from the single fifth digit
        {"#zz8B22", false, 0.7, "#000080"},
        {"#808080", false, 2.0, "#ffffff"},  // factors beyond 1 are clamped
        {"#808080", false, -1.0, "#000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        std::string got = c.lighten ? ColorUtils::lighten_color(std::string(c.color), c.factor)
                                    : ColorUtils::darken_color(std::string(c.color), c.factor);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(CasingColors, PastTwentyStringsTheShadesFollowEachStringsOwnColour) {
    auto colors = ColorUtils::get_casing_colors(24);
    // Set2's first colour, #66C2A5, darkened and lightened as a colour text would be.
    EXPECT_EQ(ColorUtils::darken_color(colors[0]), "#478773");
    EXPECT_EQ(ColorUtils::lighten_color(colors[0], 0.4), "#c1e6db");
    EXPECT_NE(ColorUtils::darken_color(colors[0]), ColorUtils::darken_color(colors[23]));
}

}  // namespace
