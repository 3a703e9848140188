#pragma once
// PNG reading, cropping and writing with a resolution.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::png {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;  // 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA; 8 bits each
    std::vector<std::uint8_t> pixels;  // row-major, channels per pixel
    double dpi_x = 0, dpi_y = 0;        // from pHYs, 0 when absent

    const std::uint8_t* at(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * channels]; }
};

Image read(const std::string& path);  // throws Failure
// Box [left, right) x [top, bottom) in pixels, clamped by the caller.
Image crop(const Image& image, int left, int top, int right, int bottom);
// Writes atomically (temporary file renamed over the target); pHYs set from dpi.
void write(const std::string& path, const Image& image, double dpi, int compression = 6);
// Encodes to memory (same settings as write).
std::vector<std::uint8_t> encode(const Image& image, double dpi, int compression = 6);

}  // namespace platform::png
