// SPDX-License-Identifier: Apache-2.0
#include "render/canvas_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/canvas.hpp"
#include "support/test_support.hpp"

namespace canvas = render::canvas;
namespace text = render::canvas::text;
using canvas::Figure;

namespace {

// The tests change the process-wide sans-serif list; each puts it back.
class SansSerifKept : public ::testing::Test {
 protected:
    void SetUp() override { saved_ = canvas::font_family("sans-serif"); }
    void TearDown() override { canvas::set_font_family("sans-serif", saved_); }

 private:
    std::vector<std::string> saved_;
};
class SharedLayouts : public SansSerifKept {};
class FontFamilies : public SansSerifKept {};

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

TEST(TextExtent, FollowsTheAlignmentInDataCoordinates) {
    for (const bool y_down : {false, true}) {
        Figure figure(10, 8);
        figure.set_limits(0, 10, 0, 8, y_down);
        canvas::TextStyle centred;
        centred.size_pt = 12;
        centred.ha = canvas::HAlign::Center;
        centred.va = canvas::VAlign::Center;
        const canvas::ItemId centred_id = figure.text({5, 4}, "井身结构 ABC", centred);
        const canvas::Box box = figure.text_extent(centred_id);
        EXPECT_NEAR((box.x0 + box.x1) / 2, 5, 1e-9) << y_down;
        // Vertically by the ink: the line box of the CJK face reaches far above the glyphs.
        const canvas::Box ink = figure.ink_extent(centred_id);
        EXPECT_NEAR((ink.y0 + ink.y1) / 2, 4, 1e-9) << y_down;
        EXPECT_GT(ink.y0, box.y0);
        EXPECT_LT(ink.y1, box.y1);
        EXPECT_LT(box.x0, box.x1);
        EXPECT_LT(box.y0, box.y1);

        canvas::TextStyle top_left = centred;
        top_left.ha = canvas::HAlign::Left;
        top_left.va = canvas::VAlign::Top;
        const canvas::ItemId top_id = figure.text({5, 4}, "井身结构 ABC", top_left);
        const canvas::Box top = figure.text_extent(top_id);
        const canvas::Box top_ink = figure.ink_extent(top_id);
        EXPECT_NEAR(top.x0, 5, 1e-9);
        // "Top" is the picture's top: the largest y with y up, the smallest with y down.
        EXPECT_NEAR(y_down ? top_ink.y0 : top_ink.y1, 4, 1e-9) << y_down;
        EXPECT_NEAR(top.y1 - top.y0, box.y1 - box.y0, 1e-9);
        // The same ink wherever it is asked for.
        const canvas::Box asked = figure.ink_extent_at({5, 4}, "井身结构 ABC", top_left);
        EXPECT_NEAR(asked.y0, top_ink.y0, 1e-12);
        EXPECT_NEAR(asked.x1, top_ink.x1, 1e-12);
    }
}

TEST(TextExtent, BaselineSitsBetweenTopAndBottom) {
    Figure figure(10, 8);
    figure.set_limits(0, 10, 0, 8);
    canvas::TextStyle style;
    style.size_pt = 12;
    style.va = canvas::VAlign::Baseline;
    const canvas::Box box = figure.text_extent(figure.text({1, 4}, "Ag", style));
    EXPECT_LT(box.y0, 4);
    EXPECT_GT(box.y1, 4);
    EXPECT_GT(box.y1 - 4, 4 - box.y0);  // more ascent than descent
}

TEST(MeasurePoints, ScalesWithTheFontSize) {
    Figure figure(1, 1);
    canvas::TextStyle small;
    small.size_pt = 10;
    canvas::TextStyle large = small;
    large.size_pt = 20;
    const auto [w10, h10] = figure.measure_points("Depth 1800.0m", small);
    const auto [w20, h20] = figure.measure_points("Depth 1800.0m", large);
    EXPECT_GT(w10, 10);
    EXPECT_NEAR(w20 / w10, 2.0, 0.02);
    EXPECT_NEAR(h20 / h10, 2.0, 0.02);
    canvas::TextStyle bold = small;
    bold.bold = true;
    EXPECT_GT(figure.measure_points("Depth 1800.0m", bold).first, w10);
}

TEST_F(FontFamilies, DefaultsAreTheDejaVuFaces) {
    EXPECT_EQ(canvas::font_family("serif"), std::vector<std::string>{"DejaVu Serif"});
    canvas::set_font_family("sans-serif", {"SimHei", "DejaVu Sans"});
    EXPECT_EQ(canvas::font_family("sans-serif"), (std::vector<std::string>{"SimHei", "DejaVu Sans"}));
}

TEST_F(FontFamilies, EveryChineseTextOfThePicturesHasItsGlyphsInTheSimplifiedFace) {
    const char* texts[] = {"地层",
                           "井身结构",
                           "虚拟点",
                           "井筒: ",
                           "套管: ",
                           "造斜点: 1800.0m",
                           "侧钻点: 1800.0m",
                           "第1层套管：Φ339.7mm (13 3/8″) × (0-1500m)",
                           "第1层井筒：Φ444.5mm (17 1/2″) × (0-1505m)",
                           "A",
                           "B",
                           "第四系",
                           "明化镇组",
                           "馆陶组",
                           "东营组",
                           "沙河街组",
                           "奥陶系"};
    canvas::set_font_family("sans-serif", {"SimHei", "Microsoft YaHei", "DejaVu Sans"});
    struct Family {
        const char* name;
        const char* face;
    } families[] = {{"sans-serif", "Noto Sans CJK SC"}, {"SimSun", "Noto Serif CJK SC"}};
    for (const auto& family : families)
        for (const bool bold : {false, true}) {
            canvas::TextStyle style;
            style.family = family.name;
            style.bold = bold;
            for (const char* text : texts) {
                EXPECT_EQ(canvas::unknown_glyphs(text, style), 0) << family.name << ": " << text;
                for (const std::string& face : canvas::faces_used(text, style))
                    EXPECT_EQ(face, family.face) << family.name << ": " << text;
            }
        }
}

TEST_F(FontFamilies, ReplacedFaceNamesResolveToInstalledFonts) {
    canvas::TextStyle style;
    style.family = "Times New Roman";
    EXPECT_EQ(canvas::faces_used("1800.0m", style), std::vector<std::string>{"Liberation Serif"});
    canvas::set_font_family("sans-serif", {"DejaVu Sans"});
    style.family = "sans-serif";
    EXPECT_EQ(canvas::faces_used("Depth", style), std::vector<std::string>{"DejaVu Sans"});
    const auto chinese = canvas::faces_used("地层", style);
    ASSERT_EQ(chinese.size(), 1u);
    EXPECT_EQ(chinese[0], "Noto Sans CJK SC");
}

// Texts that would cost quadratic layout time or overflow the layout's units are cut, and say so.
TEST(CanvasText, TooManyLinesOrCharactersAreCutWithANote) {
    std::string many_lines;
    for (int i = 0; i < 100000; ++i) many_lines += "行\n";
    const std::string long_line(300000, 'W');
    const std::string fine = "第一行\n第二行";
    Figure figure(4, 4);
    figure.set_limits(0, 1, 0, 1);
    canvas::TextStyle style;
    test_support::CaptureStdout capture;
    figure.text({0.5, 0.5}, many_lines, style);
    figure.text({0.5, 0.5}, long_line, style);
    figure.text({0.5, 0.5}, fine, style);
    const std::string printed = capture.text();
    const auto texts = figure.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(std::count(texts[0].content.begin(), texts[0].content.end(), '\n'), 199);
    EXPECT_TRUE(texts[0].content.ends_with("行…"));
    EXPECT_EQ(texts[1].content, std::string(2000, 'W') + "…");
    EXPECT_EQ(texts[2].content, fine);
    EXPECT_NE(
        printed.find(
            "⚠️ 文本过长（100001 行，200000 个字符），只绘制前 200 行、最多 2000 "
            "个字符\n"),
        std::string::npos)
        << printed;
    EXPECT_NE(printed.find("⚠️ 文本过长（1 行，300000 个字符）"), std::string::npos);
    EXPECT_LT(figure.measure_points(long_line, style).first, 1e6) << "measured as drawn";
}

}  // namespace
