// SPDX-License-Identifier: Apache-2.0
#pragma once
// What part of a picture the window shows, and how large. It opens fitted to the window; zoom
// keeps the picture point under the pointer where it is and goes no further than the picture's
// own pixels, nor below the fitted size. The picture lands on whole window pixels, so a part
// decoded at the shown scale is drawn pixel for pixel.
namespace render::viewer {

class View {
 public:
    static constexpr double kStep = 1.25;  // one wheel notch or one key press

    View(int picture_width, int picture_height, int window_width, int window_height);

    // A fitted view stays fitted; another keeps its scale where the new window allows it.
    void resize(int window_width, int window_height);
    void fit();
    // Scales by `factor` about the window point (x, y). False when the scale stays as it was.
    bool zoom_at(double factor, double x, double y);
    // Moves the picture by whole window pixels, as far as it reaches.
    void pan(int dx, int dy);

    double scale() const { return scale_; }  // window pixels a picture pixel
    double fit_scale() const;
    bool fitted() const { return scale_ == fit_scale(); }
    // Where the picture's top left corner lands in the window.
    int origin_x() const { return origin_x_; }
    int origin_y() const { return origin_y_; }
    // The picture's size at the shown scale.
    int shown_width() const;
    int shown_height() const;

    // A part of the picture at the shown scale, in its shown pixels: [x0, x1) x [y0, y1).
    struct Patch {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // What the window shows of the picture.
    Patch visible() const;
    // What to decode for it: the visible part and half a window around it, so that a short pan
    // needs nothing new.
    Patch wanted() const;

 private:
    void place();
    int picture_width_, picture_height_, window_width_, window_height_;
    double scale_ = 1;
    int origin_x_ = 0, origin_y_ = 0;
};

}  // namespace render::viewer
