// SPDX-License-Identifier: Apache-2.0
// The streamed strip encoder: strips of rows drawn, filtered and deflated side by side on the
// workers, joined in order into one PNG.
#include "render/png.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <string_view>
#include <thread>

#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "platform/workers.hpp"
#include "render/png_stream.hpp"

namespace render::png {

using platform::Failure;
namespace files = platform::files;

namespace {

// Rows of a strip: at most 2 MB, so that the strips of a large picture go through the workers
// in bounded memory, and a small picture still cut into 16 strips of at least 256 KB, so that
// its deflating is shared out too. Set by the picture's size alone, so every machine writes the
// same bytes.
std::size_t rows_per_strip(std::size_t rows, std::size_t stride) {
    constexpr std::size_t kMostBytes = std::size_t(2) << 20, kLeastBytes = std::size_t(256) << 10;
    constexpr std::size_t kStrips = 16;
    const std::size_t shared_out = std::max((rows + kStrips - 1) / kStrips, kLeastBytes / (stride + 1));
    return std::clamp<std::size_t>(std::min(kMostBytes / (stride + 1), shared_out), 16,
                                   std::max<std::size_t>(rows, 1));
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
    const std::size_t most =
        piecewise ? std::min(pieces.size(), allowed) : std::min({strips, allowed, by_memory});
    // The pieces are cut for `allowed` threads; while the process shares the cores, fewer draw
    // them.
    const std::size_t workers = std::min(
        most,
        std::max<std::size_t>(1, (allowed * platform::drawing_threads() + platform::worker_threads() - 1) /
                                     platform::worker_threads()));
    // The workers allocate from heaps of their own: what the caller freed before goes back to
    // the system instead of lying idle beside the strips of a large picture.
    if (workers > 1 && !piecewise) platform::release_free_memory();
    // The order the strips are begun in; they are written in their own order all the same.
    std::vector<std::size_t> order(strips);
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (source.cost && !piecewise && most > 1 && strips > 2) {
        std::vector<double> costs(strips);
        double total = 0;
        for (std::size_t strip = 0; strip < strips; ++strip) {
            const auto [y0, y1] = strip_span(strip);
            total += costs[strip] = source.cost(int(y0), int(y1));
        }
        // A strip worth a quarter of a worker's share goes first, the dearest first of all.
        const double dear = total / double(most) / 4;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const bool a_dear = costs[a] > dear, b_dear = costs[b] > dear;
            if (a_dear != b_dear) return a_dear;
            return a_dear && costs[a] > costs[b];
        });
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    threads.reserve(workers);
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
        for (std::size_t k; !failed && (k = next++) < strips;)
            attempt([&] {
                const std::size_t strip = order[k];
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
