// SPDX-License-Identifier: Apache-2.0
// PNG reading through libpng, and cropping.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/errors.hpp"
#include "render/png.hpp"
#include "render/png_stream.hpp"

namespace render::png {

using platform::Failure;

namespace {

// libpng reports errors by longjmp. Every call into it runs inside `guarded`, and the callables
// hold no objects with destructors at those calls, so the jump skips nothing that needs
// cleaning up; the structs themselves are owned by the RAII holders below.
template <class F>
bool guarded(png_structp png, F& body) {
    if (setjmp(png_jmpbuf(png))) return false;
    body();
    return true;
}

void on_error(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message;
}
void on_warning(png_structp, png_const_charp) {}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// An open PNG file with libpng's read structures, its signature checked. libpng reports into
// `error`, so the reader stays where it was made.
struct Reader {
    std::unique_ptr<std::FILE, FileCloser> file;
    std::string error = "数据损坏";
    ReadStruct rs;

    void open(const std::string& path) {
        file.reset(std::fopen(path.c_str(), "rb"));
        if (!file) throw Failure("无法打开图片文件 " + path + ": " + std::strerror(errno));
        unsigned char signature[8] = {};
        if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0)
            throw Failure("不是PNG图片: " + path);
        rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
        if (!rs.png) throw Failure("无法读取图片 " + path + ": 内存不足");
        rs.info = png_create_info_struct(rs.png);
        if (!rs.info) throw Failure("无法读取图片 " + path + ": 内存不足");
    }
};

}  // namespace

void check(const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4 ||
        image.pixels.size() != std::size_t(image.width) * image.height * image.channels)
        throw Failure("图片数据无效: " + std::to_string(image.width) + "×" + std::to_string(image.height) +
                      " 像素, " + std::to_string(image.channels) + " 通道");
}

Image read(const std::string& path) {
    Reader reader;
    reader.open(path);
    std::FILE* const file = reader.file.get();
    ReadStruct& rs = reader.rs;
    const std::string& error = reader.error;

    Image image;
    std::vector<png_bytep> rows;
    auto header = [&] {
        png_init_io(rs.png, file);
        png_set_sig_bytes(rs.png, 8);
        png_read_info(rs.png, rs.info);
        png_set_expand(rs.png);  // palette to RGB, low bit depths to 8, tRNS to alpha
        png_set_strip_16(rs.png);
        png_set_interlace_handling(rs.png);
        png_read_update_info(rs.png, rs.info);
        image.width = int(png_get_image_width(rs.png, rs.info));
        image.height = int(png_get_image_height(rs.png, rs.info));
        image.channels = png_get_channels(rs.png, rs.info);
    };
    if (!guarded(rs.png, header)) throw Failure("无法读取图片 " + path + ": " + error);
    if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4)
        throw Failure("无法读取图片 " + path + ": 不支持的格式");

    const std::size_t stride = std::size_t(image.width) * image.channels;
    image.pixels.resize(stride * image.height);
    rows.resize(image.height);
    for (int y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + stride * y;
    png_uint_32 res_x = 0, res_y = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    auto body = [&] {
        png_read_image(rs.png, rows.data());
        png_read_end(rs.png, nullptr);
        png_get_pHYs(rs.png, rs.info, &res_x, &res_y, &unit);
    };
    if (!guarded(rs.png, body)) throw Failure("无法读取图片 " + path + ": " + error);
    if (unit == PNG_RESOLUTION_METER) {
        image.dpi_x = res_x * 0.0254;
        image.dpi_y = res_y * 0.0254;
    }
    return image;
}

namespace {

// The picture's pixels inside `region` of it, each shown pixel the mean of the pixels whose
// centres fall in it; `choose` picks the region once the picture's size is known.
std::optional<Image> shrink(const std::string& path, const std::function<Region(int, int)>& choose,
                            const std::function<bool()>& keep_going) {
    Reader reader;
    reader.open(path);
    std::FILE* const file = reader.file.get();
    ReadStruct& rs = reader.rs;
    const std::string& error = reader.error;
    int width = 0, height = 0;
    bool interlaced = false;
    auto header = [&] {
        png_init_io(rs.png, file);
        png_set_sig_bytes(rs.png, 8);
        png_read_info(rs.png, rs.info);
        png_set_expand(rs.png);
        png_set_strip_16(rs.png);
        png_set_gray_to_rgb(rs.png);
        png_set_strip_alpha(rs.png);
        interlaced = png_get_interlace_type(rs.png, rs.info) != PNG_INTERLACE_NONE;
        png_read_update_info(rs.png, rs.info);
        width = int(png_get_image_width(rs.png, rs.info));
        height = int(png_get_image_height(rs.png, rs.info));
    };
    if (!guarded(rs.png, header)) throw Failure("无法读取图片 " + path + ": " + error);
    if (width <= 0 || height <= 0 || png_get_channels(rs.png, rs.info) != 3)
        throw Failure("无法读取图片 " + path + ": 不支持的格式");

    const Region region = choose(width, height);
    if (region.width <= 0 || region.height <= 0 || !(region.x1 > region.x0) || !(region.y1 > region.y0))
        throw Failure("无法读取图片 " + path + ": 区域无效");
    Image out;
    out.width = region.width;
    out.height = region.height;
    out.channels = 3;
    out.pixels.assign(std::size_t(out.width) * out.height * 3, 255);
    auto shown = [](int pixel, double from, double to, int count) {
        return int(std::floor((pixel + 0.5 - from) * count / (to - from)));
    };
    // Each source column inside the region adds to one shown column.
    const int first_column = std::clamp(int(std::floor(region.x0)), 0, width);
    const int end_column = std::clamp(int(std::ceil(region.x1)), first_column, width);
    std::vector<int> column_of;
    std::vector<std::uint64_t> count(out.width, 0);
    for (int x = first_column; x < end_column; ++x) {
        int column = shown(x, region.x0, region.x1, out.width);
        if (column < 0 || column >= out.width) column = -1;
        column_of.push_back(column);
        if (column >= 0) ++count[column];
    }
    const int end_row = std::clamp(int(std::ceil(region.y1)), 0, height);
    std::vector<std::uint64_t> sums(std::size_t(out.width) * 3, 0);
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    int rows_summed = 0, shown_row = -1;
    auto emit = [&] {
        if (shown_row < 0 || rows_summed == 0) return;
        std::uint8_t* to = &out.pixels[std::size_t(shown_row) * out.width * 3];
        for (int x = 0; x < out.width; ++x) {
            const std::uint64_t n = count[x] * std::uint64_t(rows_summed);
            if (n == 0) continue;
            for (int c = 0; c < 3; ++c) to[x * 3 + c] = std::uint8_t((sums[x * 3 + c] + n / 2) / n);
        }
        std::fill(sums.begin(), sums.end(), 0);
        rows_summed = 0;
    };
    auto add_row = [&](const std::uint8_t* from, int y) {
        const int target = shown(y, region.y0, region.y1, out.height);
        if (target < 0 || target >= out.height) return;
        if (target != shown_row) {
            emit();
            shown_row = target;
        }
        for (std::size_t i = 0; i < column_of.size(); ++i) {
            if (column_of[i] < 0) continue;
            std::uint64_t* sum = &sums[std::size_t(column_of[i]) * 3];
            const std::uint8_t* pixel = from + (first_column + i) * 3;
            sum[0] += pixel[0];
            sum[1] += pixel[1];
            sum[2] += pixel[2];
        }
        ++rows_summed;
    };
    if (interlaced) {  // rows come in passes: read it whole
        const Image whole = read(path);
        if (whole.channels != 3 || whole.width != width || whole.height != height)
            throw Failure("无法读取图片 " + path + ": 不支持的格式");
        for (int y = 0; y < end_row; ++y) add_row(whole.at(0, y), y);
    } else {
        for (int y = 0; y < end_row; ++y) {
            if (keep_going && !keep_going()) return std::nullopt;
            auto one = [&] { png_read_row(rs.png, row.data(), nullptr); };
            if (!guarded(rs.png, one)) throw Failure("无法读取图片 " + path + ": " + error);
            add_row(row.data(), y);
        }
    }
    emit();
    return out;
}

}  // namespace

Image read_scaled(const std::string& path, int max_width, int max_height) {
    auto fitted = [&](int width, int height) {
        const double scale = std::min({1.0, double(max_width) / width, double(max_height) / height});
        return Region{0,
                      0,
                      double(width),
                      double(height),
                      std::max(1, int(width * scale)),
                      std::max(1, int(height * scale))};
    };
    return *shrink(path, fitted, nullptr);
}

std::optional<Image> read_region(const std::string& path, const Region& region,
                                 const std::function<bool()>& keep_going) {
    return shrink(
        path, [&](int, int) { return region; }, keep_going);
}

std::pair<int, int> read_size(const std::string& path) {
    Reader reader;
    reader.open(path);
    int width = 0, height = 0;
    auto header = [&] {
        png_init_io(reader.rs.png, reader.file.get());
        png_set_sig_bytes(reader.rs.png, 8);
        png_read_info(reader.rs.png, reader.rs.info);
        width = int(png_get_image_width(reader.rs.png, reader.rs.info));
        height = int(png_get_image_height(reader.rs.png, reader.rs.info));
    };
    if (!guarded(reader.rs.png, header)) throw Failure("无法读取图片 " + path + ": " + reader.error);
    return {width, height};
}

Image crop(const Image& image, int left, int top, int right, int bottom) {
    check(image);
    if (left < 0 || top < 0 || right > image.width || bottom > image.height || left >= right || top >= bottom)
        throw Failure("裁剪区域超出图片范围: 左" + std::to_string(left) + " 上" + std::to_string(top) +
                      " 右" + std::to_string(right) + " 下" + std::to_string(bottom));
    Image out;
    out.width = right - left;
    out.height = bottom - top;
    out.channels = image.channels;
    out.dpi_x = image.dpi_x;
    out.dpi_y = image.dpi_y;
    const std::size_t row_bytes = std::size_t(out.width) * out.channels;
    out.pixels.resize(row_bytes * out.height);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.pixels[row_bytes * y], image.at(left, top + y), row_bytes);
    return out;
}

}  // namespace render::png
