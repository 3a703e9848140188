// SPDX-License-Identifier: Apache-2.0
#include "render/viewer_view.hpp"

#include <algorithm>
#include <cmath>

namespace render::viewer {

namespace {
// A scale times a size that should be whole lands a hair below it in floating point.
int shown(int pixels, double scale) { return std::max(1, int(pixels * scale + 1e-9)); }
}  // namespace

View::View(int picture_width, int picture_height, int window_width, int window_height)
    : picture_width_(std::max(1, picture_width)),
      picture_height_(std::max(1, picture_height)),
      window_width_(std::max(1, window_width)),
      window_height_(std::max(1, window_height)) {
    fit();
}

double View::fit_scale() const {
    return std::min({1.0, double(window_width_) / picture_width_, double(window_height_) / picture_height_});
}

int View::shown_width() const { return shown(picture_width_, scale_); }
int View::shown_height() const { return shown(picture_height_, scale_); }

void View::resize(int window_width, int window_height) {
    const bool was_fitted = fitted();
    window_width_ = std::max(1, window_width);
    window_height_ = std::max(1, window_height);
    if (was_fitted) {
        fit();
        return;
    }
    scale_ = std::max(scale_, fit_scale());
    place();
}

void View::fit() {
    scale_ = fit_scale();
    place();
}

bool View::zoom_at(double factor, double x, double y) {
    const double scale = std::clamp(scale_ * factor, fit_scale(), 1.0);
    if (scale == scale_) return false;
    // The picture point under (x, y) stays under it.
    const double picture_x = (x - origin_x_) / scale_, picture_y = (y - origin_y_) / scale_;
    scale_ = scale;
    origin_x_ = int(std::lround(x - picture_x * scale_));
    origin_y_ = int(std::lround(y - picture_y * scale_));
    place();
    return true;
}

void View::pan(int dx, int dy) {
    origin_x_ += dx;
    origin_y_ += dy;
    place();
}

// Centred where the picture is smaller than the window, else kept from leaving a gap.
void View::place() {
    auto along = [](int& origin, int shown_size, int window) {
        if (shown_size <= window)
            origin = (window - shown_size) / 2;
        else
            origin = std::clamp(origin, window - shown_size, 0);
    };
    along(origin_x_, shown_width(), window_width_);
    along(origin_y_, shown_height(), window_height_);
}

View::Patch View::visible() const {
    return {std::max(0, -origin_x_), std::max(0, -origin_y_),
            std::min(shown_width(), window_width_ - origin_x_),
            std::min(shown_height(), window_height_ - origin_y_)};
}

View::Patch View::wanted() const {
    const Patch seen = visible();
    const int margin_x = window_width_ / 2, margin_y = window_height_ / 2;
    return {std::max(0, seen.x0 - margin_x), std::max(0, seen.y0 - margin_y),
            std::min(shown_width(), seen.x1 + margin_x), std::min(shown_height(), seen.y1 + margin_y)};
}

}  // namespace render::viewer
