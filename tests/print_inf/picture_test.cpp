// SPDX-License-Identifier: Apache-2.0
// The written well_info.png, read back pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/csv.hpp"
#include "render/png.hpp"
#include "print_inf/print_inf.hpp"
#include "print_inf/sections_fixture.hpp"
#include "support/test_support.hpp"

namespace {

using platform::csv::parse_table;
using platform::csv::Table;
using render::png::Image;
using test_support::CaptureStdout;
using test_support::WorkFolder;

using print_inf_test::sections;

struct Drawn {
    Image image;
    std::string printed;
    bool temp_left;
};

Drawn draw(int casings, int holes) {
    WorkFolder dir;
    CaptureStdout capture;
    print_inf::create_info_image(sections("直径_mm", holes), sections("外径_mm", casings), false);
    Drawn drawn{render::png::read("well_info.png"), capture.text(),
                test_support::file_exists("well_info_temp.png")};
    return drawn;
}

int gray(const Image& image, int x, int y) {
    const std::uint8_t* p = image.at(x, y);
    return image.channels < 3 ? p[0] : (p[0] + p[1] + p[2]) / 3;
}
bool dark(const Image& image, int x, int y) {
    const std::uint8_t* p = image.at(x, y);
    return image.channels < 3 ? p[0] < 50 : p[0] + p[1] + p[2] < 150;
}

struct DarkBox {
    int left = -1, right = -1, top = -1, bottom = -1;
};
DarkBox dark_box(const Image& image) {
    DarkBox box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (!dark(image, x, y)) continue;
            if (box.top < 0) box.top = y;
            box.bottom = y;
            if (box.left < 0 || x < box.left) box.left = x;
            if (x > box.right) box.right = x;
        }
    return box;
}

// Horizontal bands of ink strictly inside the frame, top to bottom.
struct Band {
    int top, bottom;
    bool rule;  // holds a dark run across half the inside
};
std::vector<Band> bands_inside_frame(const Image& image) {
    const DarkBox frame = dark_box(image);
    const int mid = (frame.left + frame.right) / 2;
    int thickness = 0;
    while (dark(image, mid, frame.top + thickness)) ++thickness;
    const int x0 = frame.left + thickness + 2, x1 = frame.right - thickness - 2;
    std::vector<Band> bands;
    bool open = false;
    for (int y = frame.top + thickness + 2; y < frame.bottom - thickness - 2; ++y) {
        bool ink = false;
        int run = 0, longest = 0;
        for (int x = x0; x <= x1; ++x) {
            if (gray(image, x, y) < 230) ink = true;
            run = dark(image, x, y) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (ink && !open) bands.push_back({y, y, false});
        if (ink) {
            bands.back().bottom = y;
            if (longest > (x1 - x0) / 2) bands.back().rule = true;
        }
        open = ink;
    }
    return bands;
}

TEST(InfoPicture, IsCroppedTenPixelsAroundTheFrameAt300Dpi) {
    const Drawn drawn = draw(1, 1);
    EXPECT_NEAR(drawn.image.dpi_x, 300.0, 0.01);
    EXPECT_NEAR(drawn.image.dpi_y, 300.0, 0.01);
    const DarkBox box = dark_box(drawn.image);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, drawn.image.width - 11);
    EXPECT_EQ(box.bottom, drawn.image.height - 11);
    EXPECT_FALSE(drawn.temp_left);
}

TEST(InfoPicture, PrintsEveryStepInOrder) {
    const Drawn drawn = draw(1, 1);
    const std::vector<std::string> starts = {
        "  套管1: 500.5mm -> 19 3/4″\n",
        "  井筒1: 500.5mm -> 19 3/4″\n",
        "黑框坐标 - 左:",
        "临时图片已保存到: well_info_temp.png\n",
        "\n正在裁剪图片...\n原始图片尺寸: ",
        "检测到黑框位置 - 上:",
        "裁剪区域（含10像素白边） - 上:",
        "裁剪后尺寸: " + std::to_string(drawn.image.width) + "×" + std::to_string(drawn.image.height) +
            " 像素\n",
        "裁剪完成，已保存到: well_info.png\n",
        "已删除临时文件: well_info_temp.png\n",
    };
    std::size_t at = 0;
    for (const std::string& start : starts) {
        const std::size_t found = drawn.printed.find(start, at);
        ASSERT_NE(found, std::string::npos) << start << "\nin:\n" << drawn.printed;
        at = found + start.size();
    }
    EXPECT_EQ(at, drawn.printed.size());
}

TEST(InfoPicture, FirstCasingLineIsDrawnInItsColourAndHoleLinesInGray) {
    const Drawn drawn = draw(1, 1);
    const std::vector<Band> bands = bands_inside_frame(drawn.image);
    ASSERT_EQ(bands.size(), 3u);
    auto count = [&](const Band& band, auto&& test) {
        int n = 0;
        for (int y = band.top; y <= band.bottom; ++y)
            for (int x = 0; x < drawn.image.width; ++x)
                if (test(drawn.image.at(x, y))) ++n;
        return n;
    };
    auto green = [](const std::uint8_t* p) {
        return std::abs(p[0] - 0x22) + std::abs(p[1] - 0x8B) + std::abs(p[2] - 0x22) <= 6;
    };
    auto coloured = [](const std::uint8_t* p) {
        return std::abs(p[0] - p[1]) > 8 || std::abs(p[1] - p[2]) > 8;
    };
    EXPECT_GT(count(bands[0], green), 100);
    EXPECT_TRUE(bands[1].rule);
    EXPECT_EQ(count(bands[2], coloured), 0);
}

TEST(InfoPicture, EveryHoleLineHasItsRule) {
    const std::vector<Band> bands = bands_inside_frame(draw(2, 3).image);
    std::string pattern;
    for (const Band& band : bands) pattern += band.rule ? 'R' : 't';
    EXPECT_EQ(pattern, "tRttRtRt");
}

TEST(InfoPicture, WithoutSectionsTheEmptyFrameSpansTheArea) {
    const Drawn drawn = draw(0, 0);
    EXPECT_NE(drawn.printed.find("黑框坐标 - 左:0.9700, 右:0.0300, 下:0.9700, 上:0.0300\n"),
              std::string::npos);
    // 0.94 of the 7.75 x 6.16 in area at 300 dpi, plus the margins
    EXPECT_NEAR(drawn.image.width, 0.94 * 7.75 * 300 + 20, 12);
    EXPECT_NEAR(drawn.image.height, 0.94 * 6.16 * 300 + 20, 12);
    EXPECT_TRUE(bands_inside_frame(drawn.image).empty());
}

TEST(InfoPicture, OneSectionAndThirtyLayersAreDrawnToo) {
    for (auto [casings, holes] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{30, 30}}) {
        const Drawn drawn = draw(casings, holes);
        EXPECT_GT(drawn.image.width, 100) << casings << " casings, " << holes << " holes";
        EXPECT_FALSE(drawn.temp_left);
    }
}

// The longest run of dark pixels along one row or column of the picture.
int longest_dark_run(const Image& image, int fixed, bool along_row) {
    int run = 0, longest = 0;
    const int length = along_row ? image.width : image.height;
    for (int i = 0; i < length; ++i) {
        run = (along_row ? dark(image, i, fixed) : dark(image, fixed, i)) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST(InfoPicture, ATallSectionListGetsATallerFigureThatKeepsEveryLineAndTheWholeFrame) {
    // 22 casings and 22 holes stand far taller than the usual drawing area.
    const Drawn drawn = draw(22, 22);
    const std::vector<Band> bands = bands_inside_frame(drawn.image);
    std::string pattern, expected;
    for (const Band& band : bands) pattern += band.rule ? 'R' : 't';
    for (int layer = 0; layer < 22; ++layer) expected += "tRt";
    EXPECT_EQ(pattern, expected) << "44 lines, each hole line under its rule";

    // Four edges: the frame's outermost rows and columns are dark nearly all along.
    const DarkBox frame = dark_box(drawn.image);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    EXPECT_GT(longest_dark_run(drawn.image, frame.top + 1, true), width * 9 / 10) << "top edge";
    EXPECT_GT(longest_dark_run(drawn.image, frame.bottom - 1, true), width * 9 / 10) << "bottom edge";
    EXPECT_GT(longest_dark_run(drawn.image, frame.left + 1, false), height * 9 / 10) << "left edge";
    EXPECT_GT(longest_dark_run(drawn.image, frame.right - 1, false), height * 9 / 10) << "right edge";
    EXPECT_EQ(frame.top, 10);
    EXPECT_EQ(frame.bottom, drawn.image.height - 11);
}

TEST(InfoPicture, ALineReachingPastTheLastOneStillGetsTheWholeFrame) {
    // The cement top of the 21st casing runs over forty lines, far below the last hole line.
    std::string top;
    for (int i = 0; i < 40; ++i) top += (i ? "\n" : "") + std::to_string(i);
    const Table cement = parse_table("套管层,顶部深度_m\r\n21,\"" + top + "\"\r\n");
    WorkFolder dir;
    CaptureStdout capture;
    print_inf::create_info_image(sections("直径_mm", 22), sections("外径_mm", 22), false, "well_info.png",
                                 &cement);
    const Image image = render::png::read("well_info.png");
    const DarkBox frame = dark_box(image);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    EXPECT_GT(longest_dark_run(image, frame.top + 1, true), width * 9 / 10) << "top edge";
    EXPECT_GT(longest_dark_run(image, frame.bottom - 1, true), width * 9 / 10) << "bottom edge";
    EXPECT_GT(longest_dark_run(image, frame.left + 1, false), height * 9 / 10) << "left edge";
    EXPECT_GT(longest_dark_run(image, frame.right - 1, false), height * 9 / 10) << "right edge";
}

TEST(InfoPicture, ASectionListTallerThanTheRasterLimitIsDrawnWhole) {
    // 120 layers stand about 34000 pixels tall, past the 32767 a Cairo surface takes.
    const Drawn drawn = draw(120, 120);
    EXPECT_GT(drawn.image.height, 32767);
    EXPECT_FALSE(drawn.temp_left);
    const DarkBox box = dark_box(drawn.image);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.bottom, drawn.image.height - 11);
    EXPECT_NE(drawn.printed.find("裁剪后尺寸: " + std::to_string(drawn.image.width) + "×" +
                                 std::to_string(drawn.image.height) + " 像素\n"),
              std::string::npos);
}

}  // namespace
