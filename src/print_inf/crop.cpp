// Cropping the saved picture around its black frame.
#include <algorithm>
#include <iostream>

#include "platform/errors.hpp"
#include "platform/png.hpp"
#include "print_inf/print_inf.hpp"

namespace print_inf {

namespace png = platform::png;

namespace {
constexpr int kDarkThreshold = 50;
constexpr double kOutputDpi = 300.0;

bool is_dark(const std::uint8_t* pixel, int channels) {
    if (channels < 3) return pixel[0] < kDarkThreshold;
    // mean(r, g, b) < 50, kept in integers
    return int(pixel[0]) + int(pixel[1]) + int(pixel[2]) < 3 * kDarkThreshold;
}
}  // namespace

void crop_image_by_black_frame(const std::string& input_file, const std::string& output_file, int margin) {
    std::cout << "\n正在裁剪图片...\n";
    const png::Image image = png::read(input_file);
    std::cout << "原始图片尺寸: " << image.width << "×" << image.height << " 像素\n";

    int top = -1, bottom = -1, left = image.width, right = -1;
    for (int y = 0; y < image.height; ++y) {
        int row_left = -1, row_right = -1;
        for (int x = 0; x < image.width; ++x) {
            if (!is_dark(image.at(x, y), image.channels)) continue;
            if (row_left < 0) row_left = x;
            row_right = x;
        }
        if (row_left < 0) continue;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, row_left);
        right = std::max(right, row_right);
    }
    if (top < 0) {
        std::cout << "警告: 未检测到黑色边框，保存原图\n";
        png::write(output_file, image, kOutputDpi);
        return;
    }
    std::cout << "检测到黑框位置 - 上:" << top << ", 下:" << bottom << ", 左:" << left << ", 右:" << right
              << "\n";

    const int upper_edge = std::max(0, top - margin);
    const int lower_edge = std::min(image.height, bottom + margin + 1);
    const int left_edge = std::max(0, left - margin);
    const int right_edge = std::min(image.width, right + margin + 1);
    std::cout << "裁剪区域（含" << margin << "像素白边） - 上:" << upper_edge << ", 下:" << lower_edge
              << ", 左:" << left_edge << ", 右:" << right_edge << "\n";
    if (upper_edge >= lower_edge || left_edge >= right_edge)
        throw platform::Failure("裁剪区域为空，无法裁剪图片: " + input_file);

    const png::Image cropped = png::crop(image, left_edge, upper_edge, right_edge, lower_edge);
    std::cout << "裁剪后尺寸: " << cropped.width << "×" << cropped.height << " 像素\n";
    png::write(output_file, cropped, kOutputDpi);
    std::cout << "裁剪完成，已保存到: " << output_file << "\n";
}

}  // namespace print_inf
