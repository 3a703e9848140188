#include "render/canvas_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace canvas = render::canvas;
namespace text = render::canvas::text;

namespace {

class SharedLayouts : public ::testing::Test {
 protected:
    void SetUp() override { saved_ = canvas::font_family("sans-serif"); }
    void TearDown() override { canvas::set_font_family("sans-serif", saved_); }

 private:
    std::vector<std::string> saved_;
};

// A text laid out again is the same layout; any part of the font makes another.
TEST_F(SharedLayouts, AreTheSameOnlyForTheSameContentAndFont) {
    canvas::TextStyle style;
    style.size_pt = 10;
    const auto first = text::layout("井深 1500m", style);
    EXPECT_EQ(text::layout("井深 1500m", style).get(), first.get());
    const double width = text::metrics(first.get()).width;

    canvas::TextStyle bigger = style;
    bigger.size_pt = 20;
    canvas::TextStyle bold = style;
    bold.bold = true;
    canvas::TextStyle serif = style;
    serif.family = "serif";
    for (const auto& other : {bigger, bold, serif}) {
        const auto laid_out = text::layout("井深 1500m", other);
        EXPECT_NE(laid_out.get(), first.get());
        EXPECT_NE(text::metrics(laid_out.get()).width, width);
    }
    EXPECT_NE(text::layout("井深 1501m", style).get(), first.get());
    EXPECT_EQ(text::metrics(text::layout("井深 1500m", style).get()).width, width);
}

TEST_F(SharedLayouts, FollowAChangedFaceList) {
    canvas::TextStyle style;
    canvas::set_font_family("sans-serif", {"DejaVu Sans"});
    EXPECT_EQ(canvas::faces_used("Depth", style), std::vector<std::string>{"DejaVu Sans"});
    canvas::set_font_family("sans-serif", {"Liberation Serif"});
    EXPECT_EQ(canvas::faces_used("Depth", style), std::vector<std::string>{"Liberation Serif"});
}

}  // namespace
