#pragma once
// Text layout shared by the figure and the font checks: one Pango context over the program's
// own font configuration, created on first use.
#include <pango/pangocairo.h>

#include <memory>
#include <string>

#include "platform/canvas.hpp"

namespace platform::canvas::text {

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
};
Metrics metrics(PangoLayout* layout);

}  // namespace platform::canvas::text
