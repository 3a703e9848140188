#include <gtest/gtest.h>

#include "core_function/core_function.hpp"

using core_function::ColorUtils;

TEST(CasingColors, TheFirstCasingsTakeTheFixedPaletteInOrder) {
    EXPECT_TRUE(ColorUtils::get_casing_colors(0).empty());
    auto three = ColorUtils::get_casing_colors(3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].text, "#228B22");
    EXPECT_EQ(three[1].text, "#FF8C00");
    EXPECT_EQ(three[2].text, "#8B008B");
    auto twenty = ColorUtils::get_casing_colors(20);
    ASSERT_EQ(twenty.size(), 20u);
    EXPECT_TRUE(twenty[19].is_text);
    EXPECT_EQ(twenty[19].text, "#87CEFA");
}

TEST(CasingColors, MoreThanTwentyCasingsFallBackToSet2InBlocks) {
    auto colors = ColorUtils::get_casing_colors(21);
    ASSERT_EQ(colors.size(), 21u);
    const int expected_index[] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 6, 7, 7};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(colors[i].is_text);
        const auto& want = platform::canvas::kSet2[static_cast<std::size_t>(expected_index[i])];
        EXPECT_DOUBLE_EQ(colors[i].rgba.r, want.r);
        EXPECT_DOUBLE_EQ(colors[i].rgba.g, want.g);
        EXPECT_DOUBLE_EQ(colors[i].rgba.b, want.b);
        EXPECT_DOUBLE_EQ(colors[i].rgba.a, 1.0);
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
        {"#abc", false, 0.7, "#000080"},           // shorthand is not understood
        {"#abc", true, 0.4, "#E0E0E0"},
        {"#228B22FF", false, 0.7, "#176117"},      // only the first six digits count
        {"#12345", false, 1.0, "#123405"},         // blue read from the single fifth digit
        {"#zz8B22", false, 0.7, "#000080"},
        {"#808080", false, 2.0, "#ffffff"},        // factors beyond 1 are clamped
        {"#808080", false, -1.0, "#000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        std::string got = c.lighten ? ColorUtils::lighten_color(std::string(c.color), c.factor)
                                    : ColorUtils::darken_color(std::string(c.color), c.factor);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(CasingColors, QuadruplesGetTheFallBackShades) {
    auto colors = ColorUtils::get_casing_colors(24);
    EXPECT_EQ(ColorUtils::darken_color(colors[0]), "#000080");
    EXPECT_EQ(ColorUtils::lighten_color(colors[0], 0.4), "#E0E0E0");
}
