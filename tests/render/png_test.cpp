// SPDX-License-Identifier: Apache-2.0
#include "render/png.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/errors.hpp"
#include "render/encoder_figure.hpp"
#include "support/test_support.hpp"

namespace png = render::png;

namespace {

png::Image pattern_image(int width, int height, int channels) {
    png::Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.resize(std::size_t(width) * height * channels);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = std::uint8_t((i * 7 + i / 13) % 251);  // not periodic with the row length
    return image;
}

// Writes a PNG in a storage format our writer never produces, with libpng directly.
struct Stored {
    int color_type;
    int bit_depth;
    std::vector<std::uint8_t> row;  // one row, packed as stored
    int width;
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;
};

bool write_stored(const std::string& path, const Stored& s) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    bool ok = false;
    if (!setjmp(png_jmpbuf(p))) {
        png_init_io(p, file);
        png_set_IHDR(p, info, s.width, 2, s.bit_depth, s.color_type, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!s.palette.empty()) png_set_PLTE(p, info, s.palette.data(), int(s.palette.size()));
        if (!s.transparency.empty())
            png_set_tRNS(p, info, s.transparency.data(), int(s.transparency.size()), nullptr);
        png_write_info(p, info);
        for (int y = 0; y < 2; ++y) png_write_row(p, s.row.data());
        png_write_end(p, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&p, &info);
    std::fclose(file);
    return ok;
}

}  // namespace

TEST(PngWrite, RoundTripsEveryChannelCountWithTheResolution) {
    test_support::TempDir dir;
    for (int channels = 1; channels <= 4; ++channels) {
        const png::Image image = pattern_image(37, 11, channels);
        const std::string path = dir.file(std::to_string(channels) + "-channels.png");
        png::write(path, image, 300);
        const png::Image back = png::read(path);
        EXPECT_EQ(back.width, 37);
        EXPECT_EQ(back.height, 11);
        EXPECT_EQ(back.channels, channels);
        EXPECT_EQ(back.pixels, image.pixels) << channels;
        EXPECT_NEAR(back.dpi_x, 300, 0.01);
        EXPECT_NEAR(back.dpi_y, 300, 0.01);
    }
}

TEST(PngWrite, StoresThreeHundredDpiAsWholePixelsPerMetre) {
    const std::vector<std::uint8_t> data = png::encode(pattern_image(2, 2, 3), 300);
    const std::string bytes(data.begin(), data.end());
    const std::size_t at = bytes.find("pHYs");
    ASSERT_NE(at, std::string::npos);
    auto u32 = [&](std::size_t i) {
        return std::uint32_t(std::uint8_t(bytes[i])) << 24 | std::uint32_t(std::uint8_t(bytes[i + 1])) << 16 |
               std::uint32_t(std::uint8_t(bytes[i + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[i + 3]));
    };
    EXPECT_EQ(u32(at + 4), 11811u);
    EXPECT_EQ(u32(at + 8), 11811u);
    EXPECT_EQ(bytes[at + 12], 1);  // metre
}

TEST(PngWrite, LargePicturesSurviveAtEveryCompressionLevel) {
    // Large enough to be compressed in several pieces; the halves differ so the joins matter.
    png::Image image = pattern_image(1000, 700, 3);
    for (std::size_t i = image.pixels.size() / 2; i < image.pixels.size(); ++i) image.pixels[i] = 255;
    test_support::TempDir dir;
    for (const int level : {0, 1, 6, 9}) {
        png::write(dir.file("big.png"), image, 300, level);
        const png::Image back = png::read(dir.file("big.png"));
        ASSERT_EQ(back.pixels.size(), image.pixels.size()) << level;
        EXPECT_TRUE(back.pixels == image.pixels) << level;
    }
    const auto fast = png::encode(image, 300, 1).size();
    const auto small = png::encode(image, 300, 9).size();
    EXPECT_LT(small, fast);
}

TEST(PngWrite, RowsMadeOnDemandGiveTheBytesOfTheWholePicture) {
    // Several pieces deflated side by side, and rows asked for in bands of every size.
    const png::Image image = pattern_image(700, 900, 3);
    const std::vector<std::uint8_t> whole = png::encode(image, 300);
    const std::size_t stride = std::size_t(image.width) * 3;
    for (const int band : {0, 1, 7, 64, 5000}) {
        std::vector<std::atomic<int>> asked(std::size_t(image.height));
        std::atomic<bool> too_many{false};
        png::RowSource source{image.width, image.height, 3,
                              [&](int first, int last, std::uint8_t* out, std::size_t out_stride) {
                                  if (band > 0 && last - first > band) too_many = true;
                                  for (int y = first; y < last; ++y) {
                                      ++asked[std::size_t(y)];
                                      std::copy_n(image.at(0, y), stride,
                                                  out + std::size_t(y - first) * out_stride);
                                  }
                              },
                              band};
        EXPECT_TRUE(png::encode(source, 300) == whole) << "bands of " << band;
        EXPECT_FALSE(too_many) << "bands of " << band;
        EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](const std::atomic<int>& n) { return n == 1; }))
            << "bands of " << band;
    }
}

TEST(PngWrite, RepeatedRowsJoinedFromReadyPiecesDecodeToTheSamePicture) {
    // Runs of repeated rows of every length around the sixteen that count as a run, at a strip's
    // start and end and at the picture's end, in strips side by side.
    for (const int channels : {1, 3}) {
        png::Image image = pattern_image(1001, 3000, channels);
        const std::size_t stride = std::size_t(image.width) * channels;
        int y = 1;
        for (int run = 1; y < image.height; run = run % 40 + 1) {
            for (int k = 0; k < run && y < image.height; ++k, ++y)
                std::copy_n(image.pixels.data() + std::size_t(y - 1) * stride, stride,
                            image.pixels.data() + std::size_t(y) * stride);
            y += run % 3;  // then a row or two of their own
        }
        for (int y2 = image.height - 70; y2 < image.height; ++y2)  // the picture ends in a run
            std::copy_n(image.pixels.data() + std::size_t(y2 - 1) * stride, stride,
                        image.pixels.data() + std::size_t(y2) * stride);
        png::RowSource source = png::RowSource{
            image.width, image.height, channels,
            [&](int first, int last, std::uint8_t* out, std::size_t out_stride) {
                for (int r = first; r < last; ++r)
                    std::copy_n(image.at(0, r), stride, out + std::size_t(r - first) * out_stride);
            }};
        ASSERT_LT(png::strip_rows(image.width, image.height, channels), image.height);
        source.cheap_repeats = true;
        test_support::TempDir dir;
        png::write(dir.file("p.png"), source, 300);
        const png::Image back = png::read(dir.file("p.png"));
        EXPECT_EQ(back.width, image.width);
        EXPECT_EQ(back.height, image.height);
        EXPECT_TRUE(back.pixels == image.pixels) << channels << " channels";
    }
}

TEST(PngWrite, WhatTheRowsThrowComesOut) {
    png::RowSource source{10, 4000, 1, [](int, int last, std::uint8_t*, std::size_t) {
                              if (last > 2000) throw platform::Failure("drawing failed");
                          }};
    test_support::TempDir dir;
    EXPECT_THROW(png::write(dir.file("p.png"), source, 300), platform::Failure);
    EXPECT_FALSE(test_support::file_exists(dir.file("p.png")));
}

TEST(PngRead, ReadsPicturesTallerThanTheRasterLimit) {
    const png::Image image = pattern_image(3, 40000, 3);
    test_support::TempDir dir;
    png::write(dir.file("tall.png"), image, 300);
    const png::Image back = png::read(dir.file("tall.png"));
    EXPECT_EQ(back.height, 40000);
    EXPECT_TRUE(back.pixels == image.pixels);
}

TEST(PngWrite, ReplacesAnExistingFileAndFailsWithoutLeavingOne) {
    test_support::TempDir dir;
    const std::string path = dir.file("p.png");
    test_support::write_file(path, "old content");
    png::write(path, pattern_image(3, 3, 1), 96);
    EXPECT_EQ(png::read(path).width, 3);
    EXPECT_THROW(png::write(dir.file("no/such/dir.png"), pattern_image(3, 3, 1), 96), platform::Failure);
    png::Image broken = pattern_image(3, 3, 3);
    broken.pixels.pop_back();
    EXPECT_THROW(png::write(path, broken, 96), platform::Failure);
    EXPECT_EQ(png::read(path).width, 3);  // the old picture is untouched
}

TEST(PngRead, ExpandsStoredFormatsToEightBitChannels) {
    struct Case {
        const char* name;
        Stored stored;
        int channels;
        std::vector<std::uint8_t> first_pixels;  // the first two pixels after reading
    } cases[] = {
        {"palette",
         {PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, 2, {{0, 0, 0}, {10, 20, 30}}, {}},
         3,
         {10, 20, 30, 0, 0, 0}},
        {"palette with transparency",
         {PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, 2, {{0, 0, 0}, {10, 20, 30}}, {255, 128}},
         4,
         {10, 20, 30, 128, 0, 0, 0, 255}},
        {"one-bit gray", {PNG_COLOR_TYPE_GRAY, 1, {0x80}, 2, {}, {}}, 1, {255, 0}},
        {"sixteen-bit RGB",
         {PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0, 0, 0xFF, 0xFF}, 1, {}, {}},
         3,
         {0x12, 0, 0xFF}},
        {"sixteen-bit gray with alpha",
         {PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0xAB, 0, 0x40, 0}, 1, {}, {}},
         2,
         {0xAB, 0x40}},
    };
    test_support::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("stored.png");
        ASSERT_TRUE(write_stored(path, c.stored)) << c.name;
        const png::Image image = png::read(path);
        EXPECT_EQ(image.channels, c.channels) << c.name;
        EXPECT_EQ(image.width, c.stored.width) << c.name;
        EXPECT_EQ(image.height, 2) << c.name;
        const std::vector<std::uint8_t> head(image.pixels.begin(),
                                             image.pixels.begin() + c.first_pixels.size());
        EXPECT_EQ(head, c.first_pixels) << c.name;
        EXPECT_EQ(image.dpi_x, 0) << c.name;  // no pHYs
    }
}

TEST(PngRead, FailsOnMissingForeignAndTruncatedFiles) {
    test_support::TempDir dir;
    EXPECT_THROW(png::read(dir.file("missing.png")), platform::Failure);
    test_support::write_file(dir.file("text.png"), "this is not a picture");
    EXPECT_THROW(png::read(dir.file("text.png")), platform::Failure);
    const auto data = png::encode(pattern_image(50, 50, 3), 300);
    test_support::write_file(dir.file("cut.png"), std::string(data.begin(), data.begin() + data.size() / 2));
    EXPECT_THROW(png::read(dir.file("cut.png")), platform::Failure);
}

TEST(PngCrop, CopiesTheBoxAndKeepsTheResolution) {
    png::Image image = pattern_image(10, 8, 3);
    image.dpi_x = image.dpi_y = 300;
    const png::Image part = png::crop(image, 2, 3, 7, 8);
    EXPECT_EQ(part.width, 5);
    EXPECT_EQ(part.height, 5);
    EXPECT_EQ(part.dpi_x, 300);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(part.at(x, y)[k], image.at(x + 2, y + 3)[k]);
}

TEST(PngCrop, RejectsBoxesOutsideThePicture) {
    const png::Image image = pattern_image(10, 8, 1);
    for (const auto& box :
         std::vector<std::array<int, 4>>{{-1, 0, 5, 5}, {0, 0, 11, 5}, {0, 0, 5, 9}, {5, 0, 5, 5}})
        EXPECT_THROW(png::crop(image, box[0], box[1], box[2], box[3]), platform::Failure);
}

TEST(PngReadScaled, EachShownPixelIsTheMeanOfThePixelsItCovers) {
    test_support::TempDir dir;
    // 6 x 4 RGB: the left half 0 and 60 in alternate rows, the right half 200.
    png::Image image;
    image.width = 6;
    image.height = 4;
    image.channels = 3;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c) image.pixels.push_back(x >= 3 ? 200 : y % 2 ? 60 : 0);
    png::write(dir.file("p.png"), image, 300);

    const png::Image shrunk = png::read_scaled(dir.file("p.png"), 2, 100);
    ASSERT_EQ(shrunk.width, 2);
    ASSERT_EQ(shrunk.height, 1);  // the aspect is kept
    ASSERT_EQ(shrunk.channels, 3);
    EXPECT_EQ((std::vector<std::uint8_t>{30, 30, 30, 200, 200, 200}), shrunk.pixels);

    const png::Image kept = png::read_scaled(dir.file("p.png"), 1000, 1000);  // never enlarged
    EXPECT_EQ(kept.width, 6);
    EXPECT_EQ(kept.height, 4);
    EXPECT_EQ(kept.pixels, image.pixels);
}

TEST(PngReadScaled, GivesRgbForEveryStoredFormatAndFailsOnBrokenFiles) {
    test_support::TempDir dir;
    png::Image gray = pattern_image(9, 7, 2);
    png::write(dir.file("gray.png"), gray, 300);
    const png::Image shown = png::read_scaled(dir.file("gray.png"), 9, 7);
    ASSERT_EQ(shown.channels, 3);
    EXPECT_EQ(shown.at(4, 3)[0], gray.at(4, 3)[0]);
    EXPECT_EQ(shown.at(4, 3)[2], gray.at(4, 3)[0]);

    EXPECT_THROW(png::read_scaled(dir.file("missing.png"), 10, 10), platform::Failure);
    const auto data = png::encode(pattern_image(50, 50, 3), 300);
    test_support::write_file(dir.file("cut.png"), std::string(data.begin(), data.begin() + data.size() / 2));
    EXPECT_THROW(png::read_scaled(dir.file("cut.png"), 10, 10), platform::Failure);
}

TEST(PngReadRegion, GivesAPartAtItsOwnPixelsOrShrunkAndStopsWhenAsked) {
    test_support::TempDir dir;
    const png::Image image = pattern_image(40, 30, 3);
    png::write(dir.file("p.png"), image, 300);
    EXPECT_EQ(png::read_size(dir.file("p.png")), (std::pair<int, int>{40, 30}));

    // At its own pixels a part is the crop.
    const std::optional<png::Image> part = png::read_region(dir.file("p.png"), {10, 5, 30, 25, 20, 20});
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->pixels, png::crop(image, 10, 5, 30, 25).pixels);

    // At half size each shown pixel is the mean of the four it covers.
    const std::optional<png::Image> half = png::read_region(dir.file("p.png"), {10, 4, 20, 10, 5, 3});
    ASSERT_TRUE(half.has_value());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sum = image.at(10 + 2 * x, 4 + 2 * y)[c] + image.at(11 + 2 * x, 4 + 2 * y)[c] +
                                image.at(10 + 2 * x, 5 + 2 * y)[c] + image.at(11 + 2 * x, 5 + 2 * y)[c];
                EXPECT_EQ(half->at(x, y)[c], (sum + 2) / 4) << x << "," << y;
            }

    // Past the picture's edge it is white.
    const std::optional<png::Image> edge = png::read_region(dir.file("p.png"), {35, 25, 45, 35, 10, 10});
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(edge->at(2, 2)[0], image.at(37, 27)[0]);
    EXPECT_EQ(edge->at(7, 7)[0], 255);

    // A request that is no longer wanted stops, reading no further rows.
    int rows_asked = 0;
    EXPECT_FALSE(png::read_region(dir.file("p.png"), {0, 0, 40, 30, 20, 15}, [&] {
                     return ++rows_asked < 4;
                 }).has_value());
    EXPECT_EQ(rows_asked, 4);
}

TEST(PngWrite, KeepsThePixelsOfTheEarlierEncoderInNoMoreBytes) {
    // The fixture is the figure as the earlier encoder wrote it: the strips it joins now must
    // decode to the same pixels, in a file no larger.
    const std::string fixture = test_support::source_dir() + "/tests/render/data/encoder_figure.png";
    test_support::TempDir dir;
    encoder_figure::draw().save_png(dir.file("now.png"));
    const png::Image before = png::read(fixture), now = png::read(dir.file("now.png"));
    ASSERT_EQ(now.width, before.width);
    ASSERT_EQ(now.height, before.height);
    EXPECT_LT(png::strip_rows(now.width, now.height, 3), now.height) << "one strip only";
    EXPECT_TRUE(now.pixels == before.pixels);
    EXPECT_EQ(now.dpi_x, before.dpi_x);
    EXPECT_LE(std::filesystem::file_size(dir.file("now.png")), std::filesystem::file_size(fixture));
}
