// SPDX-License-Identifier: Apache-2.0
// The strip encoder's pieces: PNG chunks, the "up" filter, joined checksums, and deflate streams
// that join into one.
#include "render/png_stream.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/errors.hpp"

namespace render::png {

using platform::Failure;

namespace {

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

}  // namespace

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

// Deflates bytes as a piece of the stream, appended to `result`: unless it is the stream's
// last, its final block is marked as not final and it ends on a byte boundary, so that the
// next piece joins it.
void deflate_piece(libdeflate_compressor* compressor, const std::uint8_t* data, std::size_t size, bool last,
                   std::vector<std::uint8_t>& out, std::string& result) {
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
}

}  // namespace render::png
