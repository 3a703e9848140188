#include "platform/png.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace platform::png {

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

void check(const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4 ||
        image.pixels.size() != std::size_t(image.width) * image.height * image.channels)
        throw Failure("图片数据无效: " + std::to_string(image.width) + "×" + std::to_string(image.height) +
                      " 像素, " + std::to_string(image.channels) + " 通道");
}

void put_u32(std::string& out, std::uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

void add_chunk(std::vector<std::uint8_t>& png, const char* type, std::string_view data) {
    std::string head;
    put_u32(head, std::uint32_t(data.size()));
    head += type;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data() + 4), 4);
    if (!data.empty())  // a null buffer would restart the sum
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    png.insert(png.end(), head.begin(), head.end());
    png.insert(png.end(), data.begin(), data.end());
    std::string tail;
    put_u32(tail, std::uint32_t(crc));
    png.insert(png.end(), tail.begin(), tail.end());
}

}  // namespace

Image read(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw Failure("无法打开图片文件 " + path + ": " + std::strerror(errno));
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw Failure("不是PNG图片: " + path);

    std::string error = "数据损坏";
    ReadStruct rs;
    rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (!rs.png) throw Failure("无法读取图片 " + path + ": 内存不足");
    rs.info = png_create_info_struct(rs.png);
    if (!rs.info) throw Failure("无法读取图片 " + path + ": 内存不足");

    Image image;
    std::vector<png_bytep> rows;
    auto header = [&] {
        png_init_io(rs.png, file.get());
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

std::vector<std::uint8_t> encode(const Image& image, double dpi, int compression) {
    check(image);
    const int level = std::clamp(compression, 0, 9);
    const std::size_t stride = std::size_t(image.width) * image.channels;
    const std::size_t rows = std::size_t(image.height);

    // Strips of rows deflated side by side; each strip is primed with the window of the one
    // before, and all but the last end on a byte boundary, so they join into one stream.
    // The strip count depends on the picture only, so every machine writes the same bytes.
    const std::size_t strips =
        std::clamp<std::size_t>(rows * stride / (512 * 1024), 1, std::min<std::size_t>(rows, 16));
    std::vector<std::string> packed(strips);
    std::vector<uLong> adlers(strips);
    std::vector<std::size_t> lengths(strips);
    std::vector<int> status(strips, Z_OK);
    auto first_row = [&](std::size_t strip) { return rows * strip / strips; };
    auto filtered_row = [&](std::size_t y, std::uint8_t* out) {
        // Filter "up": rows equal to the one above become zeros.
        const std::uint8_t* row = image.pixels.data() + stride * y;
        out[0] = 2;
        if (y == 0) {
            std::memcpy(out + 1, row, stride);
        } else {
            const std::uint8_t* above = row - stride;
            for (std::size_t i = 0; i < stride; ++i) out[1 + i] = std::uint8_t(row[i] - above[i]);
        }
    };
    auto deflate_strip = [&](std::size_t strip) {
        const std::size_t y0 = first_row(strip), y1 = first_row(strip + 1);
        const std::size_t size = (y1 - y0) * (stride + 1);
        const auto raw = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        for (std::size_t y = y0; y < y1; ++y) filtered_row(y, raw.get() + (y - y0) * (stride + 1));
        lengths[strip] = size;
        adlers[strip] = adler32(adler32(0, nullptr, 0), raw.get(), uInt(size));
        z_stream z{};
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            status[strip] = Z_MEM_ERROR;
            return;
        }
        if (strip > 0) {
            // The tail of the previous strip, filtered the same way, as the dictionary.
            const std::size_t back = std::min<std::size_t>(y0, 32768 / (stride + 1) + 1);
            std::vector<std::uint8_t> tail(back * (stride + 1));
            for (std::size_t k = 0; k < back; ++k)
                filtered_row(y0 - back + k, tail.data() + k * (stride + 1));
            const std::size_t use = std::min<std::size_t>(tail.size(), 32768);
            deflateSetDictionary(&z, tail.data() + tail.size() - use, uInt(use));
        }
        const int flush = strip + 1 == strips ? Z_FINISH : Z_SYNC_FLUSH;
        z.next_in = raw.get();
        z.avail_in = uInt(size);
        std::string& out = packed[strip];
        constexpr std::size_t kStep = 256 * 1024;
        int result = Z_OK;
        do {
            const std::size_t used = out.size();
            out.resize(used + kStep);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z.avail_out = uInt(kStep);
            result = deflate(&z, flush);
            out.resize(out.size() - z.avail_out);
        } while (result == Z_OK && (z.avail_in > 0 || z.avail_out == 0 || flush == Z_FINISH));
        const bool done =
            flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK || result == Z_BUF_ERROR;
        if (!done || z.avail_in > 0) status[strip] = result == Z_OK ? Z_DATA_ERROR : result;
        deflateEnd(&z);
    };
    auto work = [&](std::size_t strip) {
        try {
            deflate_strip(strip);
        } catch (const std::bad_alloc&) {
            status[strip] = Z_MEM_ERROR;
        }
    };
    const std::size_t workers =
        std::min<std::size_t>(strips, std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t strip; (strip = next++) < strips;) work(strip);
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
    for (int s : status)
        if (s != Z_OK) throw Failure("无法编码PNG图片: 压缩失败 (" + std::to_string(s) + ")");

    std::string stream;
    stream += char(0x78);
    stream += char(0x01);  // deflate, 32K window; the header check bits make 0x7801 a multiple of 31
    uLong adler = adler32(0, nullptr, 0);
    for (std::size_t strip = 0; strip < strips; ++strip) {
        stream += packed[strip];
        adler = adler32_combine(adler, adlers[strip], z_off_t(lengths[strip]));
    }
    put_u32(stream, std::uint32_t(adler));

    static constexpr std::uint8_t kColorTypes[] = {0, 4, 2, 6};  // gray, gray+alpha, RGB, RGBA
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::string header;
    put_u32(header, std::uint32_t(image.width));
    put_u32(header, std::uint32_t(image.height));
    header += {char(8), char(kColorTypes[image.channels - 1]), char(0), char(0), char(0)};
    add_chunk(png, "IHDR", header);
    if (dpi > 0 && std::isfinite(dpi)) {
        const auto ppm = std::uint32_t(std::lround(dpi / 0.0254));
        std::string phys;
        put_u32(phys, ppm);
        put_u32(phys, ppm);
        phys += char(1);  // unit: metre
        add_chunk(png, "pHYs", phys);
    }
    constexpr std::size_t kChunk = 1 << 20;
    for (std::size_t at = 0; at < stream.size(); at += kChunk)
        add_chunk(png, "IDAT", std::string_view(stream).substr(at, kChunk));
    add_chunk(png, "IEND", {});
    return png;
}

void write(const std::string& path, const Image& image, double dpi, int compression) {
    const std::vector<std::uint8_t> data = encode(image, dpi, compression);
    files::atomic_write(path, std::string(data.begin(), data.end()));
}

}  // namespace platform::png
