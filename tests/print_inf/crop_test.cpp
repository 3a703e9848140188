// SPDX-License-Identifier: Apache-2.0
// Cropping around the dark pixels of a picture.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/errors.hpp"
#include "render/png.hpp"
#include "print_inf/print_inf.hpp"
#include "support/test_support.hpp"

namespace {

using render::png::Image;
using test_support::CaptureStdout;
using test_support::TempDir;

Image blank(int width, int height, int channels, std::uint8_t value = 255) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign(std::size_t(width) * height * channels, value);
    return image;
}

void paint(Image& image, int x, int y, std::initializer_list<std::uint8_t> pixel) {
    std::size_t at = (std::size_t(y) * image.width + x) * image.channels;
    for (std::uint8_t channel : pixel) image.pixels[at++] = channel;
}

TEST(CropByFrame, KeepsTheDarkBoxWithTheMarginAndSetsTheResolution) {
    TempDir dir;
    Image image = blank(100, 80, 3);
    for (int x = 20; x <= 70; ++x) paint(image, x, 30, {0, 0, 0});
    paint(image, 45, 50, {40, 40, 40});
    render::png::write(dir.file("in.png"), image, 72);

    CaptureStdout capture;
    print_inf::crop_image_by_black_frame(dir.file("in.png"), dir.file("out.png"));
    EXPECT_EQ(capture.text(),
              "\n正在裁剪图片...\n"
              "原始图片尺寸: 100×80 像素\n"
              "检测到黑框位置 - 上:30, 下:50, 左:20, 右:70\n"
              "裁剪区域（含10像素白边） - 上:20, 下:61, 左:10, 右:81\n"
              "裁剪后尺寸: 71×41 像素\n"
              "裁剪完成，已保存到: " +
                  dir.file("out.png") + "\n");

    const Image out = render::png::read(dir.file("out.png"));
    EXPECT_EQ(out.width, 71);
    EXPECT_EQ(out.height, 41);
    EXPECT_NEAR(out.dpi_x, 300.0, 0.01);
    EXPECT_NEAR(out.dpi_y, 300.0, 0.01);
    EXPECT_EQ(out.at(10, 10)[0], 0);
    EXPECT_EQ(out.at(35, 30)[0], 40);
}

TEST(CropByFrame, CropsPicturesTallerThanTheRasterLimit) {
    TempDir dir;
    Image image = blank(40, 40000, 3);
    paint(image, 15, 100, {0, 0, 0});
    paint(image, 25, 39900, {0, 0, 0});
    render::png::write(dir.file("in.png"), image, 300);
    CaptureStdout capture;
    print_inf::crop_image_by_black_frame(dir.file("in.png"), dir.file("out.png"));
    EXPECT_NE(capture.text().find("检测到黑框位置 - 上:100, 下:39900, 左:15, 右:25\n"), std::string::npos);
    const Image out = render::png::read(dir.file("out.png"));
    ASSERT_EQ(out.width, 31);
    ASSERT_EQ(out.height, 39821);
    EXPECT_EQ(out.at(10, 10)[0], 0);
    EXPECT_EQ(out.at(20, 39810)[0], 0);
    EXPECT_EQ(out.at(20, 10)[0], 255);
}

TEST(CropByFrame, BoxIsClampedAtTheImageEdges) {
    TempDir dir;
    Image image = blank(30, 20, 3);
    paint(image, 2, 3, {0, 0, 0});
    paint(image, 27, 18, {0, 0, 0});
    render::png::write(dir.file("in.png"), image, 300);
    CaptureStdout capture;
    print_inf::crop_image_by_black_frame(dir.file("in.png"), dir.file("out.png"), 5);
    EXPECT_NE(capture.text().find("裁剪区域（含5像素白边） - 上:0, 下:20, 左:0, 右:30\n"), std::string::npos);
    const Image out = render::png::read(dir.file("out.png"));
    EXPECT_EQ(out.width, 30);
    EXPECT_EQ(out.height, 20);
}

TEST(CropByFrame, WithoutDarkPixelsTheImageIsSavedUnchanged) {
    TempDir dir;
    Image image = blank(12, 9, 3, 200);
    paint(image, 4, 4, {50, 50, 50});  // mean 50 is not dark
    render::png::write(dir.file("in.png"), image, 300);
    CaptureStdout capture;
    print_inf::crop_image_by_black_frame(dir.file("in.png"), dir.file("out.png"));
    EXPECT_EQ(capture.text(),
              "\n正在裁剪图片...\n原始图片尺寸: 12×9 像素\n警告: 未检测到黑色边框，保存原图\n");
    const Image out = render::png::read(dir.file("out.png"));
    EXPECT_EQ(out.pixels, image.pixels);
}

TEST(CropByFrame, DarknessIsTheMeanOfTheColourChannelsOrTheOneGrayChannel) {
    struct Case {
        const char* what;
        int channels;
        std::initializer_list<std::uint8_t> pixel;
        bool dark;
    };
    const Case cases[] = {
        {"mean just below 50", 3, {49, 50, 50}, true},
        {"one black channel is not enough", 3, {0, 100, 100}, false},
        {"alpha is ignored", 4, {0, 0, 0, 0}, true},
        {"gray below 50", 1, {49}, true},
        {"gray at 50", 1, {50}, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Image image = blank(40, 40, c.channels);
        paint(image, 20, 20, c.pixel);
        render::png::write(dir.file("in.png"), image, 300);
        CaptureStdout capture;
        print_inf::crop_image_by_black_frame(dir.file("in.png"), dir.file("out.png"));
        const Image out = render::png::read(dir.file("out.png"));
        EXPECT_EQ(out.width, c.dark ? 21 : 40) << c.what;
    }
}

// A picture framed by a line 8 pixels wide at rows 40..47 and 352..359, columns 30..37 and 262..269.
Image framed(bool dark_outside) {
    Image image = blank(300, 400, 3);
    for (int y = 40; y < 360; ++y)
        for (int x = 30; x < 270; ++x)
            if (y < 48 || y >= 352 || x < 38 || x >= 262) paint(image, x, y, {10, 10, 10});
    paint(image, 150, 200, {0, 0, 139});
    if (dark_outside) paint(image, 290, 200, {0, 0, 0});
    return image;
}

TEST(SaveAndCrop, TheFramesPlaceSparesTheSecondDrawingAndNeverChangesTheCrop) {
    struct Case {
        const char* name;
        bool dark_outside;
        std::optional<render::canvas::Box> outline;
        bool drawn_once;
    };
    const Case cases[] = {
        {"no outline", false, std::nullopt, false},
        {"the frame's outline", false, render::canvas::Box{30, 40, 270, 360}, true},
        {"an outline off the frame", false, render::canvas::Box{30, 70, 270, 390}, false},
        {"dark beside the frame", true, render::canvas::Box{30, 40, 270, 360}, false},
    };
    std::string expected_bytes[2], expected_text[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Image image = framed(c.dark_outside);
        std::atomic<long> drawn{0};
        const std::size_t stride = std::size_t(image.width) * 3;
        const render::png::RowSource picture{
            image.width, image.height, 3,
            [&](int first, int last, std::uint8_t* out, std::size_t out_stride) {
                drawn += last - first;
                for (int y = first; y < last; ++y)
                    std::copy_n(image.at(0, y), stride, out + std::size_t(y - first) * out_stride);
            },
            64};
        CaptureStdout capture;
        const render::canvas::PixelBox kept =
            print_inf::save_and_crop(picture, dir.file("t.png"), 1, dir.file("out.png"), c.outline);
        std::string text = capture.text();
        for (std::size_t at; (at = text.find(dir.file(""))) != std::string::npos;)
            text.erase(at, dir.file("").size());
        EXPECT_EQ(kept.left, 20);
        EXPECT_EQ(kept.top, 30);
        EXPECT_EQ(kept.right, c.dark_outside ? 300 : 280);
        EXPECT_EQ(kept.bottom, 370);
        if (c.drawn_once)
            EXPECT_LT(drawn, image.height + 40);
        else
            EXPECT_GE(drawn, image.height + (kept.bottom - kept.top));
        std::string& bytes = expected_bytes[c.dark_outside];
        std::string& said = expected_text[c.dark_outside];
        const std::string written = test_support::read_file(dir.file("out.png"));
        if (bytes.empty()) {
            bytes = written;
            said = text;
        }
        EXPECT_EQ(written, bytes);
        EXPECT_EQ(text, said);
        EXPECT_EQ(text.rfind("临时图片已保存到: t.png\n\n正在裁剪图片...\n", 0), 0u);
        EXPECT_TRUE(test_support::file_exists(dir.file("t.png")));
    }
}

// Far more rows than wait between the two encoders at a time, the temporary picture stored
// unpacked: the drawing waits for the cropped picture's encoder, and still draws every row once.
TEST(SaveAndCrop, APictureTallerThanTheRowsHeldBetweenTheEncodersIsDrawnOnce) {
    constexpr int kWidth = 400, kHeight = 50000;
    auto pixel = [](int x, int y) -> std::uint8_t {
        const bool frame = x >= 30 && x < 370 && y >= 40 && y < kHeight - 40 &&
                           (y < 48 || y >= kHeight - 48 || x < 38 || x >= 362);
        if (frame) return 10;
        // Noise, never dark.
        return std::uint8_t(128 + ((std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u) >> 13 & 127));
    };
    Image image = blank(kWidth, kHeight, 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t value = pixel(x, y);
            paint(image, x, y, {value, value, value});
        }
    std::atomic<long> drawn{0};
    const std::size_t stride = std::size_t(kWidth) * 3;
    const render::png::RowSource picture{
        kWidth, kHeight, 3,
        [&](int first, int last, std::uint8_t* out, std::size_t out_stride) {
            drawn += last - first;
            for (int y = first; y < last; ++y)
                std::copy_n(image.at(0, y), stride, out + std::size_t(y - first) * out_stride);
        },
        64};
    TempDir dir;
    CaptureStdout capture;
    const render::canvas::PixelBox once =
        print_inf::save_and_crop(picture, dir.file("t.png"), 0, dir.file("once.png"),
                                 render::canvas::Box{30, 40, 370, kHeight - 40});
    EXPECT_LT(drawn, kHeight + 40);
    const render::canvas::PixelBox twice =
        print_inf::save_and_crop(picture, dir.file("t.png"), 1, dir.file("twice.png"));
    EXPECT_EQ(once.top, twice.top);
    EXPECT_EQ(once.bottom, twice.bottom);
    EXPECT_EQ(once.left, 20);
    EXPECT_EQ(once.right, 380);
    EXPECT_EQ(test_support::read_file(dir.file("once.png")), test_support::read_file(dir.file("twice.png")));
    const Image out = render::png::read(dir.file("once.png"));
    ASSERT_EQ(out.height, kHeight - 60);
    for (const int y : {0, 10, 5000, kHeight - 61})
        for (const int x : {0, 10, 150, 359})
            EXPECT_EQ(out.at(x, y)[2], pixel(x + 20, y + 30)) << x << "," << y;
}

TEST(CropByFrame, MissingInputIsAFailure) {
    TempDir dir;
    CaptureStdout capture;
    EXPECT_THROW(print_inf::crop_image_by_black_frame(dir.file("none.png"), dir.file("out.png")),
                 platform::Failure);
    capture.text();
    EXPECT_FALSE(test_support::file_exists(dir.file("out.png")));
}

}  // namespace
