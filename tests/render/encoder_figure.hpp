// SPDX-License-Identifier: Apache-2.0
#pragma once
// A figure with every kind of graphic, tall enough that the encoder splits it into several
// strips; no texts, so that it stays the same while text placement changes. encoder_figure.png holds it as an
// earlier encoder wrote it.
#include <cmath>

#include "render/canvas.hpp"

namespace encoder_figure {

inline render::canvas::Figure draw() {
    namespace canvas = render::canvas;
    canvas::Figure figure(4, 6);
    figure.set_area(0.1, 0.1, 0.8, 0.8);
    figure.set_limits(0, 10, 0, 15, true);
    for (int i = 0; i < 12; ++i) {
        canvas::ShapeStyle style;
        style.face = canvas::kSet3[std::size_t(i)];
        style.edge = canvas::parse_color("black");
        style.alpha = 0.8;
        figure.rectangle(0, i * 1.25, 3, 1.25, style);
    }
    figure.polygon({{4, 1}, {9, 2}, {7, 8}, {5, 14}},
                   {canvas::parse_color("lightblue"), canvas::parse_color("navy"), 2, 0.6});
    std::vector<canvas::Point> curve, dots;
    for (int i = 0; i <= 60; ++i) {
        curve.push_back({5 + 3 * std::sin(i / 6.0), i * 0.25});
        dots.push_back({4 + (i % 7) * 0.8, 1 + (i * 37 % 60) * 0.22});
    }
    figure.polyline(curve, {canvas::parse_color("red"), 1.5, 1, canvas::dashed()});
    figure.line({3, 0}, {10, 15}, {canvas::parse_color("green"), 0.8, 0.7, canvas::pattern({4, 2, 1, 2})});
    figure.dots(dots, 3, canvas::parse_color("saddlebrown"), 0.5);
    figure.marker({8, 12}, canvas::Marker::Circle, 8, {canvas::parse_color("blue"), 1, 1});
    figure.marker({8, 13}, canvas::Marker::Cross, 8, {canvas::parse_color("purple"), 1.5, 1});
    return figure;
}

}  // namespace encoder_figure
