#include "render/png.hpp"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "platform/workers.hpp"

namespace render::png {

using platform::Failure;
namespace files = platform::files;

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
    std::uint32_t crc = libdeflate_crc32(0, png.data() + start + 4, 4);
    if (!data.empty())
        crc = libdeflate_crc32(crc, data.data(), data.size());  // a null buffer restarts the sum
    png += data;
    put_u32(png, std::uint32_t(crc));
}

}  // namespace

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

namespace {

// Rows of a strip: a few megabytes, so that the strips of a large picture go through the
// workers in bounded memory; set by the picture's size alone, so every machine writes the
// same bytes.
std::size_t rows_per_strip(std::size_t rows, std::size_t stride) {
    return std::clamp<std::size_t>((std::size_t(2) << 20) / (stride + 1), 16, std::max<std::size_t>(rows, 1));
}

// Where the blocks of a finished deflate stream lie: the first bit of the last block and the
// bit after its end. Walks the block headers and codes only; it makes no output.
class BlockWalker {
 public:
    BlockWalker(const std::uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}

    // False when the stream is not whole.
    bool walk(std::size_t& last_block, std::size_t& end) {
        for (;;) {
            const std::size_t start = at_;
            const unsigned final_block = take(1), type = take(2);
            if (type == 0) {
                at_ = (at_ + 7) & ~std::size_t(7);
                const unsigned length = take(16), complement = take(16);
                if ((length ^ 0xFFFFu) != complement) return false;
                at_ += std::size_t(length) * 8;
            } else if (type == 1) {
                if (!fixed_ready_) {
                    std::uint8_t lengths[288 + 32];
                    std::fill(lengths, lengths + 144, 8);
                    std::fill(lengths + 144, lengths + 256, 9);
                    std::fill(lengths + 256, lengths + 280, 7);
                    std::fill(lengths + 280, lengths + 288, 8);
                    std::fill(lengths + 288, lengths + 320, 5);
                    fixed_litlen_.build(lengths, 288);
                    fixed_dist_.build(lengths + 288, 32);
                    fixed_ready_ = true;
                }
                if (!codes(fixed_litlen_, fixed_dist_)) return false;
            } else if (type == 2) {
                if (!dynamic()) return false;
            } else {
                return false;
            }
            if (at_ > bits_) return false;
            if (final_block) {
                last_block = start;
                end = at_;
                return true;
            }
        }
    }

 private:
    // A canonical Huffman code read through one table of its longest code's width.
    struct Code {
        std::vector<std::uint32_t> table;  // symbol << 4 | length, indexed by the next bits
        unsigned width = 0;
        bool build(const std::uint8_t* lengths, unsigned count) {
            unsigned counts[16] = {}, next[16] = {};
            width = 0;
            for (unsigned i = 0; i < count; ++i) {
                ++counts[lengths[i]];
                width = std::max<unsigned>(width, lengths[i]);
            }
            counts[0] = 0;
            if (width == 0) width = 1;
            table.assign(std::size_t(1) << width, 0);
            for (unsigned bits = 1, code = 0; bits <= 15; ++bits) {
                code = (code + counts[bits - 1]) << 1;
                next[bits] = code;
            }
            for (unsigned symbol = 0; symbol < count; ++symbol) {
                const unsigned length = lengths[symbol];
                if (length == 0) continue;
                const unsigned code = next[length]++;
                if (code >= (1u << length)) return false;
                unsigned reversed = 0;
                for (unsigned b = 0; b < length; ++b) reversed |= ((code >> b) & 1u) << (length - 1 - b);
                for (std::size_t i = reversed; i < table.size(); i += std::size_t(1) << length)
                    table[i] = symbol << 4 | length;
            }
            return true;
        }
    };

    std::uint64_t peek() const {
        const std::size_t byte = at_ >> 3;
        std::uint64_t word = 0;
        const std::size_t size = bits_ / 8;
        if (byte + 8 <= size) {
            std::memcpy(&word, data_ + byte, 8);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        } else {
            for (std::size_t i = 0; byte + i < size && i < 8; ++i)
                word |= std::uint64_t(data_[byte + i]) << (8 * i);
        }
        return word >> (at_ & 7);
    }
    unsigned take(unsigned count) {
        const unsigned value = unsigned(peek() & ((std::uint64_t(1) << count) - 1));
        at_ += count;
        return value;
    }
    int decode(const Code& code) {
        const std::uint32_t entry = code.table[peek() & ((std::uint64_t(1) << code.width) - 1)];
        if (entry == 0) return -1;
        at_ += entry & 15;
        return int(entry >> 4);
    }

    bool dynamic() {
        static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
        const unsigned litlen_count = take(5) + 257, dist_count = take(5) + 1, length_codes = take(4) + 4;
        std::uint8_t code_lengths[19] = {};
        for (unsigned i = 0; i < length_codes; ++i) code_lengths[kOrder[i]] = std::uint8_t(take(3));
        Code lengths_code;
        if (!lengths_code.build(code_lengths, 19)) return false;
        std::uint8_t lengths[288 + 32] = {};
        for (unsigned i = 0; i < litlen_count + dist_count;) {
            const int symbol = decode(lengths_code);
            if (symbol < 0 || at_ > bits_) return false;
            unsigned repeat = 1, value = unsigned(symbol);
            if (symbol == 16) {
                if (i == 0) return false;
                value = lengths[i - 1];
                repeat = 3 + take(2);
            } else if (symbol == 17) {
                value = 0;
                repeat = 3 + take(3);
            } else if (symbol == 18) {
                value = 0;
                repeat = 11 + take(7);
            }
            if (i + repeat > litlen_count + dist_count) return false;
            std::fill(lengths + i, lengths + i + repeat, std::uint8_t(value));
            i += repeat;
        }
        if (!litlen_.build(lengths, litlen_count) || !dist_.build(lengths + litlen_count, dist_count))
            return false;
        return codes(litlen_, dist_);
    }

    bool codes(const Code& litlen, const Code& dist) {
        for (;;) {
            const int symbol = decode(litlen);
            if (symbol < 0 || at_ > bits_) return false;
            if (symbol < 256) continue;
            if (symbol == 256) return true;
            const int length_code = symbol - 257;
            if (length_code > 28) return false;
            if (length_code >= 8 && length_code < 28) at_ += unsigned(length_code - 4) / 4;
            const int distance_code = decode(dist);
            if (distance_code < 0 || distance_code > 29) return false;
            if (distance_code >= 4) at_ += unsigned(distance_code) / 2 - 1;
        }
    }

    const std::uint8_t* data_;
    std::size_t bits_;
    std::size_t at_ = 0;
    Code litlen_, dist_, fixed_litlen_, fixed_dist_;
    bool fixed_ready_ = false;
};

// Filter "up" in place over the rows of a strip, bottom up so that each row still sees the one
// above unfiltered; the strip's first row stays unfiltered, as it must be without the one above.
void filter_up(std::uint8_t* rows, std::size_t count, std::size_t line) {
    for (std::size_t k = count; k-- > 1;) {
        std::uint8_t* row = rows + k * line;
        const std::uint8_t* above = row - line;
        row[0] = 2;
        for (std::size_t i = 1; i < line; ++i) row[i] = std::uint8_t(row[i] - above[i]);
    }
    rows[0] = 0;
}

// adler32 of two pieces joined, from the sums of each (the length of the second given).
std::uint32_t adler32_join(std::uint32_t first, std::uint32_t second, std::size_t second_length) {
    constexpr std::uint64_t kBase = 65521;
    const std::uint64_t rem = second_length % kBase;
    const std::uint64_t a1 = first & 0xFFFF, b1 = first >> 16, a2 = second & 0xFFFF, b2 = second >> 16;
    const std::uint64_t a = (a1 + a2 + kBase - 1) % kBase;
    const std::uint64_t b = (b1 + b2 + rem * a1 % kBase + kBase - rem + kBase) % kBase;
    return std::uint32_t(b << 16 | a);
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

using Sink = std::function<void(std::string_view)>;

// The IDAT chunks of a zlib stream handed over in order, cut every kChunk bytes of the stream.
class IdatChunks {
 public:
    explicit IdatChunks(const Sink& sink) : sink_(sink) { pending_.reserve(kChunk); }
    void add(std::string_view data) {
        while (!data.empty()) {
            const std::size_t take = std::min(kChunk - pending_.size(), data.size());
            pending_.append(data.substr(0, take));
            data.remove_prefix(take);
            if (pending_.size() == kChunk) emit();
        }
    }
    void finish() {
        if (!pending_.empty()) emit();
    }

 private:
    static constexpr std::size_t kChunk = 1 << 20;
    void emit() {
        chunk_.clear();
        add_chunk(chunk_, "IDAT", pending_);
        sink_(chunk_);
        pending_.clear();
    }
    const Sink& sink_;
    std::string pending_, chunk_;
};

// Hands the PNG to `sink` in order as its strips are deflated, so that the compressed picture
// is never held whole.
// `in_memory`: the rows are copied from a whole picture, so drawing them costs nothing and
// holds nothing more.
void encode_stream(const RowSource& source, double dpi, int compression, const Sink& sink,
                   bool in_memory = false) {
    if (source.width <= 0 || source.height <= 0 || source.channels < 1 || source.channels > 4 || !source.rows)
        throw Failure("图片数据无效: " + std::to_string(source.width) + "×" + std::to_string(source.height) +
                      " 像素, " + std::to_string(source.channels) + " 通道");
    const int level = std::clamp(compression, 0, 12);
    const std::size_t stride = std::size_t(source.width) * source.channels;
    const std::size_t line = stride + 1;
    const std::size_t rows = std::size_t(source.height);

    static constexpr std::uint8_t kColorTypes[] = {0, 4, 2, 6};  // gray, gray+alpha, RGB, RGBA
    std::string head = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1A), '\n'};
    std::string header;
    put_u32(header, std::uint32_t(source.width));
    put_u32(header, std::uint32_t(source.height));
    header += {char(8), char(kColorTypes[source.channels - 1]), char(0), char(0), char(0)};
    add_chunk(head, "IHDR", header);
    if (dpi > 0 && std::isfinite(dpi)) {
        const auto ppm = std::uint32_t(std::lround(dpi / 0.0254));
        std::string phys;
        put_u32(phys, ppm);
        put_u32(phys, ppm);
        phys += char(1);  // unit: metre
        add_chunk(head, "pHYs", phys);
    }
    sink(head);
    IdatChunks idat(sink);
    // deflate, 32K window; the header check bits make 0x7801 a multiple of 31
    idat.add(std::string_view("\x78\x01", 2));

    // Strips of rows deflated side by side, each a stream of its own with its first row
    // unfiltered; all but the last have their final block marked as not final and end on a
    // byte boundary, so that they join into one stream.
    const std::size_t strip_height = rows_per_strip(rows, stride);
    const std::size_t strips = (rows + strip_height - 1) / strip_height;
    const std::size_t band = source.band_rows > 0 ? std::size_t(source.band_rows) : strip_height;
    std::vector<std::string> packed(strips);
    std::vector<char> ready(strips, 0);
    std::vector<std::uint32_t> adlers(strips);
    std::atomic<bool> failed{false};
    std::mutex order_lock;
    std::size_t next_out = 0;
    std::uint32_t adler = 1;
    // The rows [first, last) of a strip.
    auto strip_span = [&](std::size_t strip) {
        const std::size_t first = strip * strip_height;
        return std::pair{first, std::min(rows, first + strip_height)};
    };

    // Rows [y0, y1) of a strip whose buffer starts at row s0.
    auto fill = [&](std::size_t s0, std::size_t y0, std::size_t y1, std::uint8_t* data) {
        for (std::size_t y = y0; y < y1;) {
            const std::size_t until = std::min(y1, y + band);
            source.rows(int(y), int(until), data + (y - s0) * line + 1, line);
            y = until;
        }
    };
    // Deflates bytes as a piece of the stream, appended to `result`: unless it is the stream's
    // last, its final block is marked as not final and it ends on a byte boundary, so that the
    // next piece joins it.
    auto deflate_piece = [](libdeflate_compressor* compressor, const std::uint8_t* data, std::size_t size,
                            bool last, std::vector<std::uint8_t>& out, std::string& result) {
        // Drawn pictures shrink to a few percent: a quarter is room enough but for noise.
        out.resize(size / 4 + 64);
        std::size_t written = libdeflate_deflate_compress(compressor, data, size, out.data(), out.size());
        if (written == 0) {
            out.resize(libdeflate_deflate_compress_bound(compressor, size) + 8);
            written = libdeflate_deflate_compress(compressor, data, size, out.data(), out.size());
        }
        if (written == 0) throw Failure("无法编码PNG图片: 压缩失败");
        if (last) {
            result.append(reinterpret_cast<const char*>(out.data()), written);
            return;
        }
        std::size_t last_block = 0, end = 0;
        if (!BlockWalker(out.data(), written).walk(last_block, end) || end > written * 8)
            throw Failure("无法编码PNG图片: 压缩数据无效");
        out[last_block / 8] &= std::uint8_t(~(1u << (last_block % 8)));
        // Then an empty stored block: three zero bits, zeros to the byte, 0000 FFFF.
        const std::size_t bytes = (end + 3 + 7) / 8;
        out.resize(std::max(out.size(), bytes));
        if (end % 8) out[end / 8] &= std::uint8_t((1u << (end % 8)) - 1);
        std::fill(out.begin() + std::ptrdiff_t((end + 7) / 8), out.begin() + std::ptrdiff_t(bytes), 0);
        result.append(reinterpret_cast<const char*>(out.data()), bytes);
        result.append("\x00\x00\xFF\xFF", 4);
    };

    // For a picture no one keeps: rows the same as the row above filter to zeros, which deflate
    // slowly for what they give; runs of them are joined from pieces deflated once.
    constexpr std::size_t kRepeatRun = 16,
                          kRepeatPieces = 7;  // runs of 16 rows or more; pieces of 1 to 64 rows
    std::once_flag repeats_made;
    std::array<std::string, kRepeatPieces> repeat_pieces;  // repeat_pieces[k]: 2^k repeated rows
    auto make_repeat_pieces = [&](libdeflate_compressor* compressor, std::vector<std::uint8_t>& out) {
        std::vector<std::uint8_t> repeated(line << (kRepeatPieces - 1), 0);
        for (std::size_t r = 0; r < repeated.size(); r += line) repeated[r] = 2;
        for (std::size_t k = 0; k < kRepeatPieces; ++k)
            deflate_piece(compressor, repeated.data(), line << k, false, out, repeat_pieces[k]);
    };
    auto is_repeat = [line](const std::uint8_t* row) {
        if (row[0] != 2) return false;
        for (std::size_t i = 1; i < line; ++i)
            if (row[i] != 0) return false;
        return true;
    };

    auto pack = [&](std::size_t strip, libdeflate_compressor* compressor, std::uint8_t* data,
                    std::vector<std::uint8_t>& out) {
        const auto [y0, y1] = strip_span(strip);
        const std::size_t size = (y1 - y0) * line;
        filter_up(data, y1 - y0, line);
        adlers[strip] = std::uint32_t(libdeflate_adler32(1, data, size));
        const bool last = strip + 1 == strips;
        std::string& result = packed[strip];
        result.clear();
        if (!source.cheap_repeats) {
            deflate_piece(compressor, data, size, last, out, result);
        } else {
            std::call_once(repeats_made, make_repeat_pieces, compressor, std::ref(out));
            const std::size_t count = y1 - y0;
            std::size_t pending = 0;  // first row not yet deflated
            for (std::size_t r = 1; r < count;) {
                if (!is_repeat(data + r * line)) {
                    ++r;
                    continue;
                }
                std::size_t run_end = r + 1;
                while (run_end < count && is_repeat(data + run_end * line)) ++run_end;
                // The stream's last rows stay with a deflated piece, which carries its end.
                if (last && run_end == count) --run_end;
                if (run_end - r >= kRepeatRun) {
                    if (r > pending)
                        deflate_piece(compressor, data + pending * line, (r - pending) * line, false, out,
                                      result);
                    for (std::size_t left = run_end - r; left > 0;) {
                        const std::size_t k =
                            std::min<std::size_t>(kRepeatPieces - 1, std::bit_width(left) - 1);
                        result += repeat_pieces[k];
                        left -= std::size_t(1) << k;
                    }
                    pending = run_end;
                }
                r = run_end + 1;
            }
            if (pending < count)
                deflate_piece(compressor, data + pending * line, (count - pending) * line, last, out, result);
        }
        // The strips that are next in order go out at once.
        std::lock_guard<std::mutex> hold(order_lock);
        ready[strip] = 1;
        for (; next_out < strips && ready[next_out]; ++next_out) {
            idat.add(packed[next_out]);
            std::string().swap(packed[next_out]);
            const auto [s0, s1] = strip_span(next_out);
            adler = adler32_join(adler, adlers[next_out], (s1 - s0) * line);
        }
    };
    // The first failure is kept; every worker then stops.
    std::mutex error_lock;
    std::exception_ptr error;
    auto record = [&](std::exception_ptr caught) {
        std::lock_guard<std::mutex> hold(error_lock);
        if (!error) error = caught;
        failed = true;
    };
    const auto out_of_memory = [] { return std::make_exception_ptr(Failure("无法编码PNG图片: 内存不足")); };
    auto attempt = [&](const auto& work) {
        try {
            work();
        } catch (const std::bad_alloc&) {
            record(out_of_memory());
        } catch (...) {
            record(std::current_exception());
        }
    };

    const std::size_t allowed = source.workers > 0 ? std::size_t(source.workers) : platform::worker_threads();
    // A picture of fewer strips than threads is drawn in pieces side by side, each strip deflated
    // by whoever draws its last piece; its strips are then all in memory at once, so only a
    // small picture is.
    constexpr std::size_t kPiecewiseBytes = std::size_t(64) << 20;
    const bool piecewise = !in_memory && strips < allowed && rows * line <= kPiecewiseBytes;
    struct Piece {
        std::size_t strip, y0, y1;
    };
    std::vector<Piece> pieces;
    // Not cleared first: every byte is drawn over.
    std::vector<std::unique_ptr<std::uint8_t[]>> strip_data;
    std::vector<std::atomic<std::size_t>> pieces_left(piecewise ? strips : 0);
    if (piecewise) {
        const std::size_t per_strip = (allowed + strips - 1) / strips;
        // Each piece is drawn with some rows more around it: pieces much thinner gain nothing.
        const std::size_t piece_rows =
            std::min(band, std::max<std::size_t>(48, (strip_height + per_strip - 1) / per_strip));
        strip_data.resize(strips);
        for (std::size_t strip = 0; strip < strips; ++strip) {
            const auto [y0, y1] = strip_span(strip);
            strip_data[strip].reset(new std::uint8_t[(y1 - y0) * line]);
            std::size_t count = 0;
            for (std::size_t y = y0; y < y1; y += piece_rows, ++count)
                pieces.push_back({strip, y, std::min(y1, y + piece_rows)});
            pieces_left[strip] = count;
        }
    }
    // A worker holds its strip (drawn at four bytes a pixel when it is drawn in place, with some
    // rows more), a quarter of it for the deflated form and its compressor: a large picture is
    // encoded by no more workers than fit in kWorkerMemory, shared out among the encoders that
    // run at once by their threads.
    constexpr std::size_t kWorkerMemory = std::size_t(44) << 20;
    const std::size_t strip_bytes = strip_height * line;
    const std::size_t held =
        source.rows_in_place ? (strip_height + 32) * std::size_t(source.width) * 4 : strip_bytes;
    const std::size_t per_worker = held + strip_bytes / 4 + (std::size_t(1) << 19);
    const std::size_t by_memory =
        in_memory ? strips
                  : std::max<std::size_t>(
                        1, kWorkerMemory / per_worker * allowed / std::max(1u, platform::worker_threads()));
    const std::size_t workers =
        piecewise ? std::min(pieces.size(), allowed) : std::min({strips, allowed, by_memory});
    // The workers allocate from heaps of their own: what the caller freed before goes back to
    // the system instead of lying idle beside the strips of a large picture.
    if (workers > 1 && !piecewise) platform::release_free_memory();
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
        std::vector<std::uint8_t> data, out;
        if (!compressor) {
            record(out_of_memory());
            return;
        }
        if (piecewise) {
            for (std::size_t i; !failed && (i = next++) < pieces.size();)
                attempt([&] {
                    const Piece& piece = pieces[i];
                    std::unique_ptr<std::uint8_t[]>& rows_of_strip = strip_data[piece.strip];
                    fill(strip_span(piece.strip).first, piece.y0, piece.y1, rows_of_strip.get());
                    if (--pieces_left[piece.strip] == 0) {
                        pack(piece.strip, compressor.get(), rows_of_strip.get(), out);
                        rows_of_strip.reset();
                    }
                });
            return;
        }
        for (std::size_t strip; !failed && (strip = next++) < strips;)
            attempt([&] {
                const auto [y0, y1] = strip_span(strip);
                const std::size_t size = (y1 - y0) * line;
                if (source.rows_in_place) {
                    source.rows_in_place(int(y0), int(y1), data, line);
                    if (data.size() < size) throw Failure("无法编码PNG图片: 图片数据不完整");
                } else {
                    data.resize(size);
                    fill(y0, y0, y1, data.data());
                }
                pack(strip, compressor.get(), data.data(), out);
            });
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) threads.push_back(platform::start_worker(worker));
    worker();
    for (auto& t : threads) t.join();
    if (error) std::rethrow_exception(error);

    std::string tail;
    put_u32(tail, adler);
    idat.add(tail);
    idat.finish();
    std::string end;
    add_chunk(end, "IEND", {});
    sink(end);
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
    return int(rows_per_strip(std::size_t(height), std::size_t(width) * channels));
}

namespace {

std::vector<std::uint8_t> encode_to_memory(const RowSource& source, double dpi, int compression,
                                           bool in_memory) {
    std::vector<std::uint8_t> png;
    encode_stream(
        source, dpi, compression,
        [&png](std::string_view piece) { png.insert(png.end(), piece.begin(), piece.end()); }, in_memory);
    return png;
}

void write_file(const std::string& path, const RowSource& source, double dpi, int compression,
                bool in_memory) {
    files::write_output_streamed(path, [&](const files::Put& put) {
        encode_stream(
            source, dpi, compression, [&put](std::string_view piece) { put(piece.data(), piece.size()); },
            in_memory);
    });
}

}  // namespace

std::vector<std::uint8_t> encode(const RowSource& source, double dpi, int compression) {
    return encode_to_memory(source, dpi, compression, false);
}

std::vector<std::uint8_t> encode(const Image& image, double dpi, int compression) {
    return encode_to_memory(rows_of(image), dpi, compression, true);
}

void write(const std::string& path, const RowSource& source, double dpi, int compression) {
    write_file(path, source, dpi, compression, false);
}

void write(const std::string& path, const Image& image, double dpi, int compression) {
    write_file(path, rows_of(image), dpi, compression, true);
}

}  // namespace render::png
