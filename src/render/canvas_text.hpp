// SPDX-License-Identifier: Apache-2.0
#pragma once
// Text layout shared by the figure and the font checks: one Pango context over the program's
// own font configuration, created on first use.
#include <pango/pangocairo.h>

#include <memory>
#include <string>

#include "render/canvas.hpp"

namespace render::canvas::text {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

// A laid-out single text; sizes in points.
LayoutPtr layout(const std::string& text, const TextStyle& style);

struct Metrics {
    double x = 0, y = 0;  // origin of the logical box relative to the layout origin
    double width = 0, height = 0;
    double baseline = 0;  // first baseline below the box top
    // The glyphs' ink, relative to the logical box's top left corner; empty for blank text.
    double ink_x = 0, ink_y = 0, ink_width = 0, ink_height = 0;
};
Metrics metrics(PangoLayout* layout);

// Distance from a text's anchor down to its logical box's top edge, in points. Top, centre and
// bottom alignment go by the ink, so that what is drawn sits where it is anchored (a CJK face's
// line box reaches far above its glyphs); baseline alignment by the first baseline.
double anchor_to_top(const Metrics& metrics, VAlign align);

}  // namespace render::canvas::text
