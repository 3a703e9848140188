#include "platform/png.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/workers.hpp"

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

void add_chunk(std::string& png, const char* type, std::string_view data) {
    const std::size_t start = png.size();
    put_u32(png, std::uint32_t(data.size()));
    png += type;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + start + 4), 4);
    if (!data.empty())  // a null buffer would restart the sum
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    png += data;
    put_u32(png, std::uint32_t(crc));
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

Image read_scaled(const std::string& path, int max_width, int max_height) {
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
    int width = 0, height = 0;
    bool interlaced = false;
    auto header = [&] {
        png_init_io(rs.png, file.get());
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

    const double scale = std::min({1.0, double(max_width) / width, double(max_height) / height});
    Image out;
    out.width = std::max(1, int(width * scale));
    out.height = std::max(1, int(height * scale));
    out.channels = 3;
    out.pixels.resize(std::size_t(out.width) * out.height * 3);
    // Each source column and row adds to one shown column and row.
    std::vector<int> column_of(width);
    std::vector<std::uint64_t> count(out.width, 0);
    for (int x = 0; x < width; ++x) {
        column_of[x] = int(std::int64_t(x) * out.width / width);
        ++count[column_of[x]];
    }
    std::vector<std::uint64_t> sums(std::size_t(out.width) * 3, 0);
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    int rows_summed = 0, shown_row = 0;
    auto emit = [&] {
        std::uint8_t* to = &out.pixels[std::size_t(shown_row) * out.width * 3];
        for (int x = 0; x < out.width; ++x) {
            const std::uint64_t n = count[x] * std::uint64_t(rows_summed);
            for (int c = 0; c < 3; ++c) to[x * 3 + c] = std::uint8_t((sums[x * 3 + c] + n / 2) / n);
        }
        std::fill(sums.begin(), sums.end(), 0);
        rows_summed = 0;
    };
    auto add_row = [&](const std::uint8_t* from, int y) {
        const int target = int(std::int64_t(y) * out.height / height);
        if (target != shown_row) {
            emit();
            shown_row = target;
        }
        for (int x = 0; x < width; ++x) {
            std::uint64_t* sum = &sums[std::size_t(column_of[x]) * 3];
            sum[0] += from[x * 3];
            sum[1] += from[x * 3 + 1];
            sum[2] += from[x * 3 + 2];
        }
        ++rows_summed;
    };
    if (interlaced) {  // rows come in passes: read it whole
        const Image whole = read(path);
        if (whole.channels != 3 || whole.width != width || whole.height != height)
            throw Failure("无法读取图片 " + path + ": 不支持的格式");
        for (int y = 0; y < height; ++y) add_row(whole.at(0, y), y);
    } else {
        for (int y = 0; y < height; ++y) {
            auto one = [&] { png_read_row(rs.png, row.data(), nullptr); };
            if (!guarded(rs.png, one)) throw Failure("无法读取图片 " + path + ": " + error);
            add_row(row.data(), y);
        }
    }
    emit();
    return out;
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

namespace {

// Filter "up" in place over `count` rows of `line` bytes (a type byte, then the pixels), bottom
// row first so each row still sees the one above unfiltered. `above` is the unfiltered row
// before the first one, or null at the top of the picture (rows there stay as they are).
void filter_up(std::uint8_t* rows, std::size_t count, std::size_t line, const std::uint8_t* above) {
    const std::size_t stride = line - 1;
    for (std::size_t k = count; k-- > 0;) {
        std::uint8_t* row = rows + k * line;
        row[0] = 2;
        const std::uint8_t* prev = k > 0 ? row - line + 1 : above;
        if (prev == nullptr) continue;
        std::uint8_t* pixels = row + 1;
        for (std::size_t i = 0; i < stride; ++i) pixels[i] = std::uint8_t(pixels[i] - prev[i]);
    }
}

std::size_t strip_count(std::size_t rows, std::size_t stride) {
    return std::clamp<std::size_t>(rows * stride / (512 * 1024), 1, std::min<std::size_t>(rows, 16));
}

std::string encode_stream(const RowSource& source, double dpi, int compression) {
    if (source.width <= 0 || source.height <= 0 || source.channels < 1 || source.channels > 4 || !source.rows)
        throw Failure("图片数据无效: " + std::to_string(source.width) + "×" + std::to_string(source.height) +
                      " 像素, " + std::to_string(source.channels) + " 通道");
    const int level = std::clamp(compression, 0, 9);
    const std::size_t stride = std::size_t(source.width) * source.channels;
    const std::size_t line = stride + 1;
    const std::size_t rows = std::size_t(source.height);

    // Strips of rows deflated side by side; each strip is primed with the window of the one
    // before, and all but the last end on a byte boundary, so they join into one stream.
    // The strip count depends on the picture only, so every machine writes the same bytes.
    const std::size_t strips = strip_count(rows, stride);
    // Rows asked for at a time: a few megabytes, so a strip never has to be whole in memory.
    const std::size_t piece_rows = source.band_rows > 0
                                       ? std::size_t(source.band_rows)
                                       : std::clamp<std::size_t>((std::size_t(2) << 20) / line, 1, 4096);
    std::vector<std::string> packed(strips);
    std::vector<uLong> adlers(strips);
    std::vector<int> status(strips, Z_OK);
    std::vector<std::exception_ptr> errors(strips);
    auto first_row = [&](std::size_t strip) { return rows * strip / strips; };
    // The rows before a strip that prime it: the dictionary, and the one above it for the filter.
    auto primer = [&](std::size_t strip) -> std::pair<std::size_t, std::size_t> {
        const std::size_t y0 = first_row(strip);
        if (strip == 0) return {y0, y0};
        const std::size_t back = std::min<std::size_t>(y0, 32768 / line + 1);
        return {y0 - back - (y0 - back > 0 ? 1 : 0), y0};
    };

    // Every row is made once, in pieces of whole strips; the pieces that also prime the next
    // strip are kept until both strips have used them. A worker left without a strip makes the
    // pieces of other strips ahead of their deflating, so a strip slow to draw does not hold
    // up the picture.
    struct Piece {
        std::size_t first = 0, last = 0;
        std::atomic<int> state{0};  // 0 to make, 1 being made, 2 made
        std::atomic<int> users{1};
        bool shared = false;
        std::unique_ptr<std::uint8_t[]> rows;  // unfiltered, a type byte before each row
        std::exception_ptr error;
    };
    std::vector<std::size_t> strip_pieces(strips + 1, 0);
    for (std::size_t strip = 0; strip < strips; ++strip) {
        const std::size_t height = first_row(strip + 1) - first_row(strip);
        strip_pieces[strip + 1] = strip_pieces[strip] + (height + piece_rows - 1) / piece_rows;
    }
    std::vector<Piece> pieces(strip_pieces[strips]);
    for (std::size_t strip = 0; strip < strips; ++strip) {
        const std::size_t y0 = first_row(strip), height = first_row(strip + 1) - y0;
        const std::size_t count = strip_pieces[strip + 1] - strip_pieces[strip];
        for (std::size_t k = 0; k < count; ++k) {
            Piece& piece = pieces[strip_pieces[strip] + k];
            piece.first = y0 + height * k / count;
            piece.last = y0 + height * (k + 1) / count;
        }
    }
    for (std::size_t strip = 1; strip < strips; ++strip) {
        const auto [from, to] = primer(strip);
        for (Piece& piece : pieces)
            if (piece.first < to && piece.last > from) {
                piece.shared = true;
                ++piece.users;
            }
    }
    std::mutex made_lock;
    std::condition_variable made;
    auto make = [&](Piece& piece) {
        try {
            piece.rows = std::make_unique_for_overwrite<std::uint8_t[]>((piece.last - piece.first) * line);
            source.rows(int(piece.first), int(piece.last), piece.rows.get() + 1, line);
        } catch (...) {
            piece.error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> hold(made_lock);
            piece.state = 2;
        }
        made.notify_all();
    };
    // The piece's rows, made here unless another worker has taken it.
    auto get = [&](Piece& piece) -> std::uint8_t* {
        if (int to_make = 0; piece.state.compare_exchange_strong(to_make, 1)) {
            make(piece);
        } else {
            std::unique_lock<std::mutex> wait(made_lock);
            made.wait(wait, [&] { return piece.state.load() == 2; });
        }
        if (piece.error) std::rethrow_exception(piece.error);
        return piece.rows.get();
    };
    auto release = [&](Piece& piece) {
        if (--piece.users == 0) piece.rows.reset();
    };

    auto deflate_strip = [&](std::size_t strip) {
        const std::size_t y1 = first_row(strip + 1);
        z_stream z{};
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            status[strip] = Z_MEM_ERROR;
            return;
        }
        struct End {
            z_stream* z;
            ~End() { deflateEnd(z); }
        } end{&z};

        std::vector<std::uint8_t> above;  // the unfiltered row before the next piece
        if (strip > 0) {
            // The tail of the previous strip, filtered the same way, as the dictionary.
            const auto [from, to] = primer(strip);
            std::vector<std::uint8_t> tail((to - from) * line);
            for (std::size_t k = strip_pieces[strip - 1]; k < strip_pieces[strip]; ++k) {
                Piece& piece = pieces[k];
                if (!(piece.first < to && piece.last > from)) continue;
                const std::uint8_t* data = get(piece);
                const std::size_t a = std::max(piece.first, from), b = std::min(piece.last, to);
                std::memcpy(tail.data() + (a - from) * line, data + (a - piece.first) * line, (b - a) * line);
                release(piece);
            }
            above.assign(tail.end() - std::ptrdiff_t(stride), tail.end());
            filter_up(tail.data(), to - from, line, nullptr);
            const std::size_t use = std::min<std::size_t>(tail.size(), 32768);
            deflateSetDictionary(&z, tail.data() + tail.size() - use, uInt(use));
        }

        std::vector<std::uint8_t> copy;  // of a piece the next strip still needs
        std::vector<std::uint8_t> next_above(stride);
        uLong adler = adler32(0, nullptr, 0);
        std::string& out = packed[strip];
        constexpr std::size_t kStep = 256 * 1024;
        for (std::size_t k = strip_pieces[strip]; k < strip_pieces[strip + 1]; ++k) {
            Piece& piece = pieces[k];
            const std::size_t size = (piece.last - piece.first) * line;
            std::uint8_t* data = get(piece);
            if (piece.shared) {
                copy.assign(data, data + size);
                release(piece);
                data = copy.data();
            }
            std::memcpy(next_above.data(), data + size - stride, stride);
            filter_up(data, piece.last - piece.first, line, above.empty() ? nullptr : above.data());
            above.swap(next_above);
            next_above.resize(stride);
            adler = adler32(adler, data, uInt(size));

            const int flush = piece.last < y1 ? Z_NO_FLUSH : strip + 1 == strips ? Z_FINISH : Z_SYNC_FLUSH;
            z.next_in = data;
            z.avail_in = uInt(size);
            int result = Z_OK;
            do {
                const std::size_t used = out.size();
                out.resize(used + kStep);
                z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
                z.avail_out = uInt(kStep);
                result = deflate(&z, flush);
                out.resize(out.size() - z.avail_out);
            } while (result == Z_OK && (z.avail_in > 0 || z.avail_out == 0 || flush == Z_FINISH));
            if (!piece.shared) release(piece);
            const bool done =
                flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK || result == Z_BUF_ERROR;
            if (!done || z.avail_in > 0) {
                status[strip] = result == Z_OK ? Z_DATA_ERROR : result;
                return;
            }
        }
        adlers[strip] = adler;
    };
    auto work = [&](std::size_t strip) {
        try {
            deflate_strip(strip);
        } catch (const std::bad_alloc&) {
            status[strip] = Z_MEM_ERROR;
        } catch (...) {
            errors[strip] = std::current_exception();
        }
    };
    // The last piece still to make of the strip with the most of them left, which is likely to
    // finish last.
    auto help = [&] {
        for (;;) {
            std::size_t best = pieces.size(), most = 0;
            for (std::size_t strip = 0; strip < strips; ++strip) {
                std::size_t left = 0, last = 0;
                for (std::size_t k = strip_pieces[strip]; k < strip_pieces[strip + 1]; ++k)
                    if (pieces[k].state.load() == 0) {
                        ++left;
                        last = k;
                    }
                if (left > most) {
                    most = left;
                    best = last;
                }
            }
            if (best == pieces.size()) return;
            if (int to_make = 0; pieces[best].state.compare_exchange_strong(to_make, 1)) make(pieces[best]);
        }
    };
    const std::size_t workers = std::min<std::size_t>(strips, platform::worker_threads());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t strip; (strip = next++) < strips;) work(strip);
        help();
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
    for (const auto& error : errors)
        if (error) std::rethrow_exception(error);
    for (int s : status)
        if (s != Z_OK) throw Failure("无法编码PNG图片: 压缩失败 (" + std::to_string(s) + ")");

    std::string stream;
    stream += char(0x78);
    stream += char(0x01);  // deflate, 32K window; the header check bits make 0x7801 a multiple of 31
    uLong adler = adler32(0, nullptr, 0);
    for (std::size_t strip = 0; strip < strips; ++strip) {
        stream += packed[strip];
        std::string().swap(packed[strip]);
        adler =
            adler32_combine(adler, adlers[strip], z_off_t((first_row(strip + 1) - first_row(strip)) * line));
    }
    put_u32(stream, std::uint32_t(adler));

    static constexpr std::uint8_t kColorTypes[] = {0, 4, 2, 6};  // gray, gray+alpha, RGB, RGBA
    std::string png = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1A), '\n'};
    std::string header;
    put_u32(header, std::uint32_t(source.width));
    put_u32(header, std::uint32_t(source.height));
    header += {char(8), char(kColorTypes[source.channels - 1]), char(0), char(0), char(0)};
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
    png.reserve(png.size() + stream.size() + (stream.size() / kChunk + 2) * 12 + 12);
    for (std::size_t at = 0; at < stream.size(); at += kChunk)
        add_chunk(png, "IDAT", std::string_view(stream).substr(at, kChunk));
    add_chunk(png, "IEND", {});
    return png;
}

RowSource rows_of(const Image& image) {
    check(image);
    const std::size_t stride = std::size_t(image.width) * image.channels;
    return {image.width, image.height, image.channels,
            [&image, stride](int first, int last, std::uint8_t* out, std::size_t out_stride) {
                for (int y = first; y < last; ++y)
                    std::memcpy(out + std::size_t(y - first) * out_stride,
                                image.pixels.data() + std::size_t(y) * stride, stride);
            }};
}

}  // namespace

int strip_rows(int width, int height, int channels) {
    if (width <= 0 || height <= 0 || channels <= 0) return 1;
    const std::size_t rows = std::size_t(height);
    return int(rows / strip_count(rows, std::size_t(width) * channels));
}

std::vector<std::uint8_t> encode(const RowSource& source, double dpi, int compression) {
    const std::string data = encode_stream(source, dpi, compression);
    return {data.begin(), data.end()};
}

std::vector<std::uint8_t> encode(const Image& image, double dpi, int compression) {
    return encode(rows_of(image), dpi, compression);
}

void write(const std::string& path, const RowSource& source, double dpi, int compression) {
    files::write_output(path, encode_stream(source, dpi, compression));
}

void write(const std::string& path, const Image& image, double dpi, int compression) {
    write(path, rows_of(image), dpi, compression);
}

}  // namespace platform::png
