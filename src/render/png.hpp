// SPDX-License-Identifier: Apache-2.0
#pragma once
// PNG reading, cropping and writing with a resolution.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace render::png {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;                  // 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA; 8 bits each
    std::vector<std::uint8_t> pixels;  // row-major, channels per pixel
    double dpi_x = 0, dpi_y = 0;       // from pHYs, 0 when absent

    const std::uint8_t* at(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * channels]; }
};

Image read(const std::string& path);  // throws Failure
// The picture shrunk to fit max_width x max_height with its aspect kept (never enlarged), as
// RGB, each shown pixel the mean of the pixels it covers. Read a row at a time, so a picture
// far larger than the result never has to be whole in memory. Throws Failure.
Image read_scaled(const std::string& path, int max_width, int max_height);
// A part of a picture shown at most at its own size: columns [x0, x1) and rows [y0, y1) of its
// pixels (fractions allowed) as width x height RGB pixels, each the mean of the pixels whose
// centres fall in it; white where the region lies outside the picture.
struct Region {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width = 0, height = 0;
};
// Read a row at a time and only down to the region's last row. Gives nothing when `keep_going`,
// asked before each row, says to stop. Throws Failure.
std::optional<Image> read_region(const std::string& path, const Region& region,
                                 const std::function<bool()>& keep_going = nullptr);
// Width and height in pixels, from the header alone. Throws Failure.
std::pair<int, int> read_size(const std::string& path);
// Box [left, right) x [top, bottom) in pixels, clamped by the caller.
Image crop(const Image& image, int left, int top, int right, int bottom);
// Writes atomically (temporary file renamed over the target); pHYs set from dpi; compression is
// the deflate level, 0 to 12.
void write(const std::string& path, const Image& image, double dpi, int compression = 6);
// Encodes to memory (same settings as write).
std::vector<std::uint8_t> encode(const Image& image, double dpi, int compression = 6);

// A picture whose rows are made on demand: rows(first, last, out, out_stride) writes rows
// [first, last), `channels` bytes a pixel, row k at out + (k - first) * out_stride. Encoding
// asks for every row once, from several threads at once, at most band_rows rows a call when
// that is set; what it throws comes out of encode or write.
struct RowSource {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::function<void(int first, int last, std::uint8_t* out, std::size_t out_stride)> rows;
    int band_rows = 0;
    // At most this many threads encode it at once; 0 for every worker thread.
    int workers = 0;
    // For a picture that is thrown away once read: runs of rows that repeat the row above are
    // joined from pieces deflated once, which is much faster and a little larger.
    bool cheap_repeats = false;
    // Optional, for a source that draws in memory of its own: makes rows [first, last) with row k
    // at buffer.data() + (k - first) * line + 1, and may grow the buffer and draw in it first.
    // Used instead of `rows` for each whole strip when set; a wrapper that replaces `rows` must
    // clear it.
    std::function<void(int first, int last, std::vector<std::uint8_t>& buffer, std::size_t line)>
        rows_in_place = nullptr;
    // Optional: how much drawing rows [first, last) takes, against other rows of the picture.
    // Strips far dearer than most are begun first, so that the last one does not start late.
    std::function<double(int first, int last)> cost = nullptr;
};
// The rows of each strip the encoder deflates side by side with others, for a picture of this
// size (the last strip may have fewer).
int strip_rows(int width, int height, int channels);
// The same bytes as encoding the whole picture at once, without holding all of it.
std::vector<std::uint8_t> encode(const RowSource& source, double dpi, int compression = 6);
void write(const std::string& path, const RowSource& source, double dpi, int compression = 6);

}  // namespace render::png
