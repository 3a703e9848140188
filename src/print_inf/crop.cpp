// SPDX-License-Identifier: Apache-2.0
// Cropping the saved picture around its black frame.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/workers.hpp"
#include "print_inf/print_inf.hpp"
#include "render/png.hpp"

namespace print_inf {

namespace png = render::png;

namespace {
constexpr int kDarkThreshold = 50;
constexpr double kOutputDpi = 300.0;
// The rows drawn for the cropped picture and waiting for its encoder, at most about.
constexpr std::size_t kRelayBytes = std::size_t(16) << 20;

bool is_dark(const std::uint8_t* pixel, int channels) {
    if (channels < 3) return pixel[0] < kDarkThreshold;
    // mean(r, g, b) < 50, kept in integers
    return int(pixel[0]) + int(pixel[1]) + int(pixel[2]) < 3 * kDarkThreshold;
}

// Rows [first, last) of a picture, no more at a time than it asks for.
void fetch(const png::RowSource& picture, int first, int last, std::uint8_t* out, std::size_t out_stride) {
    while (first < last) {
        const int until = picture.band_rows > 0 ? std::min(last, first + picture.band_rows) : last;
        picture.rows(first, until, out, out_stride);
        out += std::size_t(until - first) * out_stride;
        first = until;
    }
}

// First and last rows and columns holding a dark pixel; top is -1 when there is none.
struct DarkBox {
    int top = -1, bottom = -1, left = std::numeric_limits<int>::max(), right = -1;
    void add(const DarkBox& other) {
        if (other.top < 0) return;
        if (top < 0 || other.top < top) top = other.top;
        bottom = std::max(bottom, other.bottom);
        left = std::min(left, other.left);
        right = std::max(right, other.right);
    }
};

// The dark box of rows [y0, y1) held at `rows`, `stride` bytes apart. A row is searched from
// both ends only as far as its first dark pixel: the frame lies near the picture's edges.
DarkBox dark_rows(const std::uint8_t* rows, std::size_t stride, int y0, int y1, int width, int channels) {
    DarkBox box;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = rows + stride * std::size_t(y - y0);
        int row_left = 0;
        while (row_left < width && !is_dark(row + std::size_t(row_left) * channels, channels)) ++row_left;
        if (row_left == width) continue;
        int row_right = width - 1;
        while (!is_dark(row + std::size_t(row_right) * channels, channels)) --row_right;
        if (box.top < 0) box.top = y;
        box.bottom = y;
        box.left = std::min(box.left, row_left);
        box.right = std::max(box.right, row_right);
    }
    return box;
}

// The rows are searched in pieces side by side: a tall picture has a hundred million pixels.
DarkBox dark_box(const png::RowSource& picture) {
    const std::size_t stride = std::size_t(picture.width) * picture.channels;
    const int piece = picture.band_rows > 0
                          ? picture.band_rows
                          : int(std::clamp<std::size_t>((std::size_t(2) << 20) / stride, 1, 4096));
    const int pieces = (picture.height + piece - 1) / piece;
    std::vector<DarkBox> found(static_cast<std::size_t>(pieces));
    const unsigned threads = platform::drawing_threads();
    // Each thread's rows, used again for every piece it takes.
    std::vector<std::vector<std::uint8_t>> rows(threads);
    platform::for_each_index(std::size_t(pieces), threads, [&](std::size_t k, std::size_t thread) {
        const int y0 = int(k) * piece, y1 = std::min(picture.height, y0 + piece);
        std::vector<std::uint8_t>& mine = rows[thread];
        mine.resize(stride * std::size_t(y1 - y0));
        fetch(picture, y0, y1, mine.data(), stride);
        found[k] = dark_rows(mine.data(), stride, y0, y1, picture.width, picture.channels);
    });
    DarkBox box;
    for (const DarkBox& part : found) box.add(part);
    return box;
}

// The part of the picture the crop keeps: the frame and the margin around it, or everything.
render::canvas::PixelBox kept_box(const png::RowSource& picture, const DarkBox& dark, int margin) {
    if (dark.top < 0) return {0, 0, picture.width, picture.height};
    return {std::max(0, dark.left - margin), std::max(0, dark.top - margin),
            std::min(picture.width, dark.right + margin + 1),
            std::min(picture.height, dark.bottom + margin + 1)};
}

// `encoded`, when given, is the cropped picture already encoded from the rows of the kept box.
render::canvas::PixelBox crop(const png::RowSource& picture, const DarkBox& dark,
                              const std::string& input_file, const std::string& output_file, int margin,
                              const std::vector<std::uint8_t>* encoded = nullptr) {
    std::cout << "原始图片尺寸: " << picture.width << "×" << picture.height << " 像素\n";
    if (dark.top < 0) {
        std::cout << "警告: 未检测到黑色边框，保存原图\n";
        png::write(output_file, picture, kOutputDpi);
        return kept_box(picture, dark, margin);
    }
    const int top = dark.top, bottom = dark.bottom, left = dark.left, right = dark.right;
    std::cout << "检测到黑框位置 - 上:" << top << ", 下:" << bottom << ", 左:" << left << ", 右:" << right
              << "\n";

    const render::canvas::PixelBox kept = kept_box(picture, dark, margin);
    const int upper_edge = kept.top, lower_edge = kept.bottom, left_edge = kept.left, right_edge = kept.right;
    std::cout << "裁剪区域（含" << margin << "像素白边） - 上:" << upper_edge << ", 下:" << lower_edge
              << ", 左:" << left_edge << ", 右:" << right_edge << "\n";
    if (upper_edge >= lower_edge || left_edge >= right_edge)
        throw platform::Failure("裁剪区域为空，无法裁剪图片: " + input_file);

    // The box goes to the encoder row by row; a cut-out copy of a tall picture is hundreds of
    // megabytes.
    const std::size_t stride = std::size_t(picture.width) * picture.channels;
    const std::size_t offset = std::size_t(left_edge) * picture.channels;
    const std::size_t row_bytes = std::size_t(right_edge - left_edge) * picture.channels;
    const png::RowSource cropped{
        right_edge - left_edge, lower_edge - upper_edge, picture.channels,
        [&](int first, int last, std::uint8_t* out, std::size_t out_stride) {
            thread_local std::vector<std::uint8_t> rows;
            rows.resize(stride * std::size_t(last - first));
            fetch(picture, upper_edge + first, upper_edge + last, rows.data(), stride);
            for (int y = 0; y < last - first; ++y)
                std::copy_n(rows.data() + stride * y + offset, row_bytes, out + std::size_t(y) * out_stride);
        }};
    std::cout << "裁剪后尺寸: " << cropped.width << "×" << cropped.height << " 像素\n";
    if (encoded != nullptr)
        platform::files::write_output_streamed(output_file, [encoded](const platform::files::Put& put) {
            put(reinterpret_cast<const char*>(encoded->data()), encoded->size());
        });
    else
        png::write(output_file, cropped, kOutputDpi);
    std::cout << "裁剪完成，已保存到: " << output_file << "\n";
    return kept;
}
}  // namespace

void crop_image_by_black_frame(const std::string& input_file, const std::string& output_file, int margin) {
    std::cout << "\n正在裁剪图片...\n";
    const png::Image image = png::read(input_file);
    const std::size_t stride = std::size_t(image.width) * image.channels;
    const png::RowSource picture{image.width, image.height, image.channels,
                                 [&](int first, int last, std::uint8_t* out, std::size_t out_stride) {
                                     for (int y = first; y < last; ++y)
                                         std::copy_n(image.at(0, y), stride,
                                                     out + std::size_t(y - first) * out_stride);
                                 }};
    crop(picture, dark_box(picture), input_file, output_file, margin);
}

namespace {
bool same(const DarkBox& a, const DarkBox& b) {
    return a.top == b.top && a.bottom == b.bottom && a.left == b.left && a.right == b.right;
}

// The dark box the frame drawn along `outline` (its outer edge, in pixels) gives, from the rows
// next to its top and bottom edges alone; none when those rows do not show both edges.
std::optional<DarkBox> probe_frame(const png::RowSource& picture, const render::canvas::Box& outline) {
    constexpr int kReach = 4;
    const std::size_t stride = std::size_t(picture.width) * picture.channels;
    std::vector<std::uint8_t> rows;
    // The outer side of an edge lies inside the rows looked at; its line runs on inwards.
    auto edge = [&](double y, bool upper) -> std::optional<DarkBox> {
        // Rows off the picture show no edge; the bounds also keep the conversions defined.
        if (!(y > -kReach - 1 && y < picture.height + kReach + 1)) return std::nullopt;
        const int y0 = std::max(0, int(std::floor(y)) - kReach);
        const int y1 = std::min(picture.height, int(std::floor(y)) + kReach + 1);
        if (y0 >= y1) return std::nullopt;
        rows.resize(stride * std::size_t(y1 - y0));
        fetch(picture, y0, y1, rows.data(), stride);
        DarkBox box = dark_rows(rows.data(), stride, y0, y1, picture.width, picture.channels);
        if (box.top < 0 || (upper && box.top == y0 && y0 > 0) ||
            (!upper && box.bottom == y1 - 1 && y1 < picture.height))
            return std::nullopt;
        return box;
    };
    const auto top = edge(outline.y0, true), bottom = edge(outline.y1 - 1, false);
    if (!top || !bottom || top->bottom >= bottom->top) return std::nullopt;
    DarkBox box = *top;
    box.add(*bottom);
    return box;
}

// The rows of a part of the picture handed from the threads that draw them to the ones that
// encode them, each held only until it is taken. The rows waiting are bounded: a thread that
// gets ahead waits, unless it brings a row the encoder waits for, or nothing moves for a while
// (the other side failed, or its threads are all busy deflating).
class RowRelay {
 public:
    RowRelay(const render::canvas::PixelBox& box, int channels, std::size_t held_rows)
        : box_(box),
          channels_(channels),
          held_rows_(std::max<std::size_t>(held_rows, 1)),
          rows_(std::size_t(box.bottom - box.top)) {}

    // Rows [first, last) of the picture, as drawn.
    void give(int first, int last, const std::uint8_t* rows, std::size_t stride) {
        const int from = std::max(first, box_.top) - box_.top, until = std::min(last, box_.bottom) - box_.top;
        if (from >= until) return;
        const std::size_t count = std::size_t(until - from), bytes = row_bytes();
        std::vector<Row> copies;
        copies.reserve(count);
        {
            std::unique_lock<std::mutex> hold(lock_);
            while (!closed_ && held_ + count > held_rows_ && !wanted(from, until)) {
                const std::size_t seen = moves_;
                if (room_.wait_for(hold, kPatience) == std::cv_status::timeout && moves_ == seen) break;
            }
            if (closed_) return;
            held_ += count;
            while (copies.size() < count && !spare_.empty()) {
                copies.push_back(std::move(spare_.back()));
                spare_.pop_back();
            }
        }
        while (copies.size() < count) copies.emplace_back(new std::uint8_t[bytes]);
        const std::size_t offset = std::size_t(box_.left) * channels_;
        for (std::size_t k = 0; k < count; ++k)
            std::copy_n(rows + stride * (std::size_t(from + box_.top - first) + k) + offset, bytes,
                        copies[k].get());
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (std::size_t k = 0; k < count; ++k) rows_[std::size_t(from) + k] = std::move(copies[k]);
            given_ += count;
            if (given_ == rows_.size()) std::vector<Row>().swap(spare_);
            ++moves_;
        }
        arrived_.notify_all();
    }
    // No more rows come, or none are taken any more: whoever waits gives up.
    void close() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            closed_ = true;
        }
        arrived_.notify_all();
        room_.notify_all();
    }
    // The part's rows [first, last), waited for.
    void take(int first, int last, std::uint8_t* out, std::size_t out_stride) {
        std::vector<Row> taken;
        for (int y = first; y < last;) {
            {
                std::unique_lock<std::mutex> hold(lock_);
                keep(taken);
                if (!rows_[std::size_t(y)] && !closed_) {
                    // The drawing may be waiting for room while this encoder waits for its rows.
                    wanted_.push_back(y);
                    room_.notify_all();
                    arrived_.wait(hold, [&] { return rows_[std::size_t(y)] || closed_; });
                    wanted_.erase(std::find(wanted_.begin(), wanted_.end(), y));
                }
                if (!rows_[std::size_t(y)]) throw platform::Failure("裁剪图片的像素行缺失");
                for (int k = y; k < std::min(last, y + kTakenAtOnce) && rows_[std::size_t(k)]; ++k)
                    taken.push_back(std::move(rows_[std::size_t(k)]));
                held_ -= taken.size();
                ++moves_;
            }
            room_.notify_all();
            for (const Row& row : taken) {
                std::copy_n(row.get(), row_bytes(), out + out_stride * std::size_t(y - first));
                ++y;
            }
        }
        std::lock_guard<std::mutex> hold(lock_);
        keep(taken);
    }
    std::size_t row_bytes() const { return std::size_t(box_.right - box_.left) * channels_; }

 private:
    using Row = std::unique_ptr<std::uint8_t[]>;
    // Rows taken become room for the next ones given; once all are given they are freed.
    void keep(std::vector<Row>& taken) {
        if (given_ < rows_.size())
            for (Row& row : taken) spare_.push_back(std::move(row));
        taken.clear();
    }
    bool wanted(int from, int until) const {
        return std::any_of(wanted_.begin(), wanted_.end(), [&](int y) { return y >= from && y < until; });
    }
    static constexpr std::chrono::milliseconds kPatience{50};
    static constexpr int kTakenAtOnce = 16;

    const render::canvas::PixelBox box_;
    const int channels_;
    const std::size_t held_rows_;
    std::mutex lock_;
    std::condition_variable arrived_, room_;
    std::vector<Row> rows_;
    std::vector<int> wanted_;  // the rows the encoder's threads wait for
    std::vector<Row> spare_;   // taken rows, kept for the next ones given
    std::size_t given_ = 0;    // rows given so far
    std::size_t held_ = 0;     // rows given and not yet taken, or being copied in
    std::size_t moves_ = 0;    // rows given or taken so far, in calls
    bool closed_ = false;
};
}  // namespace

render::canvas::PixelBox save_and_crop(const png::RowSource& picture, const std::string& temp_file,
                                       int compression, const std::string& output_file,
                                       std::optional<render::canvas::Box> frame_outline, int margin) {
    // Where the frame lies is known before anything is drawn: the cropped picture is encoded
    // from the same rows as the temporary one, and kept only when the frame the temporary
    // picture shows bears that out.
    std::optional<DarkBox> expected;
    if (frame_outline) expected = probe_frame(picture, *frame_outline);
    std::optional<render::canvas::PixelBox> expected_box;
    if (expected) {
        expected_box = kept_box(picture, *expected, margin);
        if (expected_box->left >= expected_box->right || expected_box->top >= expected_box->bottom)
            expected_box.reset();
    }
    std::optional<RowRelay> relay;
    if (expected_box) {
        const int width = expected_box->right - expected_box->left,
                  height = expected_box->bottom - expected_box->top;
        const std::size_t row_bytes = std::size_t(width) * picture.channels;
        relay.emplace(
            *expected_box, picture.channels,
            std::max<std::size_t>(kRelayBytes / row_bytes,
                                  std::size_t(2 * png::strip_rows(width, height, picture.channels))));
    }

    // The two encoders share the worker threads, so that the strips in flight take no more
    // memory than one picture's. The temporary one's threads also draw the rows.
    const int threads = int(platform::worker_threads());
    const int crop_workers = std::max(1, threads / 2), temp_workers = std::max(1, threads - crop_workers);
    std::vector<std::uint8_t> encoded;
    std::exception_ptr encode_error;
    std::thread encoder;
    if (relay) {
        const png::RowSource cropped{expected_box->right - expected_box->left,
                                     expected_box->bottom - expected_box->top,
                                     picture.channels,
                                     [&](int first, int last, std::uint8_t* out, std::size_t out_stride) {
                                         relay->take(first, last, out, out_stride);
                                     },
                                     0,
                                     crop_workers};
        encoder = platform::start_worker([&relay, &encoded, &encode_error, cropped] {
            try {
                encoded = png::encode(cropped, kOutputDpi);
            } catch (...) {
                encode_error = std::current_exception();
            }
            relay->close();
        });
    }
    auto finish_encoder = [&] {
        if (!encoder.joinable()) return;
        relay->close();
        encoder.join();
    };

    // The frame is looked for in the rows as they go to the temporary file.
    DarkBox dark;
    std::mutex dark_lock;
    png::RowSource watched = picture;
    if (relay) watched.workers = temp_workers;
    watched.cheap_repeats = true;  // read once for its frame, then deleted
    auto look_at = [&](int first, int last, const std::uint8_t* out, std::size_t out_stride) {
        const DarkBox found = dark_rows(out, out_stride, first, last, picture.width, picture.channels);
        if (relay) relay->give(first, last, out, out_stride);
        std::lock_guard<std::mutex> hold(dark_lock);
        dark.add(found);
    };
    // A drawing that fails closes the handover, so the cropped picture's encoder stops waiting.
    auto drawn = [&](const auto& draw) {
        try {
            draw();
        } catch (...) {
            if (relay) relay->close();
            throw;
        }
    };
    watched.rows = [&](int first, int last, std::uint8_t* out, std::size_t out_stride) {
        drawn([&] { picture.rows(first, last, out, out_stride); });
        look_at(first, last, out, out_stride);
    };
    // The cropped copy takes the rows as they come, best in their order: no strip goes first.
    watched.cost = nullptr;
    // A picture that draws its strips in the encoder's buffer is looked at there.
    if (picture.rows_in_place)
        watched.rows_in_place = [&](int first, int last, std::vector<std::uint8_t>& buffer,
                                    std::size_t line) {
            drawn([&] { picture.rows_in_place(first, last, buffer, line); });
            look_at(first, last, buffer.data() + 1, line);
        };
    try {
        png::write(temp_file, watched, kOutputDpi, compression);
    } catch (...) {
        finish_encoder();
        throw;
    }
    finish_encoder();
    std::cout << "临时图片已保存到: " << temp_file << "\n";

    std::cout << "\n正在裁剪图片...\n";
    const bool confirmed = expected && !encode_error && same(*expected, dark);
    return crop(picture, dark, temp_file, output_file, margin, confirmed ? &encoded : nullptr);
}

render::canvas::PixelBox frame_box(const png::RowSource& picture, int margin) {
    return kept_box(picture, dark_box(picture), margin);
}

}  // namespace print_inf
