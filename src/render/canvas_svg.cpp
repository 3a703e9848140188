// SPDX-License-Identifier: Apache-2.0
// SVG pictures, written by hand from the recorded items: every text stays a <text> element
// with its words, font, size, weight, anchor and colour, so that a label can be edited in any
// SVG editor. Cairo's own SVG surface would turn the texts into glyph outlines.
#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "render/canvas_vector.hpp"
#include "platform/files.hpp"

namespace render::canvas {

namespace files = platform::files;

namespace {

// Points with three decimals are far below a pixel at 300 dpi and keep the file small.
std::string num(double v) {
    double rounded = std::round(v * 1000) / 1000;
    if (rounded == 0) rounded = 0;  // no "-0"
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 3);
    if (error != std::errc()) return "0";
    std::string out(text, end);
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    return out;
}

std::string hex(const Color& color) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (double channel : {color.r, color.g, color.b}) {
        const int v = std::clamp(int(std::lround(channel * 255)), 0, 255);
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

// Valid UTF-8 without the characters XML 1.0 forbids, escaped for element text and attributes.
std::string escaped(const std::string& raw) {
    std::string valid = raw;
    if (!g_utf8_validate(raw.data(), gssize(raw.size()), nullptr)) {
        gchar* made = g_utf8_make_valid(raw.data(), gssize(raw.size()));
        valid = made;
        g_free(made);
    }
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += ' ';
                break;
            default:
                if (c < 0x20) break;  // control characters have no place in XML
                // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not XML characters either.
                if (c == 0xEF && i + 2 < valid.size() && static_cast<unsigned char>(valid[i + 1]) == 0xBF &&
                    (static_cast<unsigned char>(valid[i + 2]) & 0xFE) == 0xBE) {
                    i += 2;
                    break;
                }
                out += char(c);
        }
    }
    return out;
}

std::string opacity_attribute(const char* name, double opacity) {
    if (!(opacity < 1)) return "";
    return std::string(" ") + name + "=\"" + num(std::max(0.0, opacity)) + "\"";
}

std::string family_name(const std::string& face) {
    for (const std::string generic : {"serif", "sans-serif", "monospace", "cursive", "fantasy"})
        if (face == generic) return face;
    const bool plain = std::all_of(face.begin(), face.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    return plain && !face.empty() && !(face[0] >= '0' && face[0] <= '9') ? face : "'" + face + "'";
}

// The faces the PNG shows first, so that any renderer that has them draws the same glyphs;
// then the faces the picture asks for and the generic family, for machines without them.
std::string font_families(const std::string& content, const TextStyle& style) {
    std::vector<std::string> faces = faces_used(content, style);
    const std::vector<std::string> configured = font_family(style.family);
    faces.insert(faces.end(), configured.begin(), configured.end());
    faces.push_back(style.family);
    std::vector<std::string> unique;
    for (const std::string& face : faces)
        if (!face.empty() && std::find(unique.begin(), unique.end(), face) == unique.end())
            unique.push_back(face);
    std::string list;
    for (const std::string& face : unique) list += (list.empty() ? "" : ", ") + family_name(face);
    return escaped(list);
}

void write_shape(std::string& out, const vector::Shape& shape) {
    out += "<path d=\"";
    for (std::size_t i = 0; i < shape.outline.size(); ++i)
        out += (i ? " L" : "M") + num(shape.outline[i].x) + " " + num(shape.outline[i].y);
    out += " Z\"";
    const ShapeStyle& style = shape.style;
    if (style.face)
        out += " fill=\"" + hex(*style.face) + "\"" +
               opacity_attribute("fill-opacity", style.face->a * style.alpha);
    else
        out += " fill=\"none\"";
    if (style.edge && style.edge_width_pt > 0)
        out += " stroke=\"" + hex(*style.edge) + "\" stroke-width=\"" + num(style.edge_width_pt) +
               "\" stroke-linejoin=\"miter\" stroke-miterlimit=\"10\"" +
               opacity_attribute("stroke-opacity", style.edge->a * style.alpha);
    out += "/>\n";
}

void write_line(std::string& out, const vector::Line& line) {
    std::string path;
    for (const auto& run : line.runs)
        for (std::size_t i = 0; i < run.size(); ++i)
            path +=
                (path.empty() ? "" : " ") + std::string(i ? "L" : "M") + num(run[i].x) + " " + num(run[i].y);
    if (path.empty()) return;
    const LineStyle& style = line.style;
    out += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + hex(style.color) + "\" stroke-width=\"" +
           num(style.width_pt) + "\" stroke-linejoin=\"round\"";
    if (line.dashes.empty()) {
        out += " stroke-linecap=\"square\"";
    } else {
        out += " stroke-linecap=\"butt\" stroke-dasharray=\"";
        for (std::size_t i = 0; i < line.dashes.size(); ++i) out += (i ? "," : "") + num(line.dashes[i]);
        out += "\"";
    }
    out += opacity_attribute("stroke-opacity", style.color.a * style.alpha) + "/>\n";
}

void write_mark(std::string& out, const vector::Mark& mark) {
    const MarkerStyle& style = mark.style;
    const std::string color = hex(style.color);
    const bool stroked = style.edge_width_pt > 0;
    const std::string stroke = stroked ? " stroke=\"" + color + "\" stroke-width=\"" +
                                             num(style.edge_width_pt) + "\"" +
                                             opacity_attribute("stroke-opacity", style.color.a * style.alpha)
                                       : "";
    const Point c = mark.centre;
    const double r = mark.radius;
    switch (mark.shape) {
        case Marker::Circle:
            out += "<circle cx=\"" + num(c.x) + "\" cy=\"" + num(c.y) + "\" r=\"" + num(r) + "\" fill=\"" +
                   color + "\"" + opacity_attribute("fill-opacity", style.color.a * style.alpha) + stroke +
                   "/>\n";
            break;
        case Marker::Ring:
            if (stroked)
                out += "<circle cx=\"" + num(c.x) + "\" cy=\"" + num(c.y) + "\" r=\"" + num(r) +
                       "\" fill=\"none\"" + stroke + "/>\n";
            break;
        case Marker::Cross:
            if (stroked)
                out += "<path d=\"M" + num(c.x - r) + " " + num(c.y - r) + " L" + num(c.x + r) + " " +
                       num(c.y + r) + " M" + num(c.x - r) + " " + num(c.y + r) + " L" + num(c.x + r) + " " +
                       num(c.y - r) + "\" fill=\"none\" stroke-linecap=\"butt\"" + stroke + "/>\n";
            break;
    }
}

// Thousandths of a point, the precision num() writes.
long long thousandths(double v) { return std::llround(v * 1000); }

std::string num_thousandths(long long v) {
    std::string out = v < 0 ? "-" : "";
    const unsigned long long magnitude = v < 0 ? 0ULL - (unsigned long long)(v) : (unsigned long long)(v);
    out += std::to_string(magnitude / 1000);
    if (unsigned long long fraction = magnitude % 1000) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%03llu", fraction);
        std::string tail = digits;
        while (tail.back() == '0') tail.pop_back();
        out += "." + tail;
    }
    return out;
}

// The paint of a run of dot groups, set once on a <g> around them.
std::string dots_paint(const vector::Dots& dots) {
    return "fill=\"" + hex(dots.color) + "\"" + opacity_attribute("fill-opacity", dots.color.a * dots.alpha);
}

// One path for a whole group: a fill may hold thousands of dots. Each dot after the first moves
// from the one before by the difference of the written positions, so the renderer finds every
// dot where the absolute numbers would put it; a filled circle needs no closing.
void write_dots(std::string& out, const vector::Dots& dots) {
    const std::string r = num(dots.radius), d = num(2 * dots.radius);
    const std::string circle = "a" + r + " " + r + " 0 1 0 " + d + " 0a" + r + " " + r + " 0 1 0-" + d + " 0";
    out += "<path d=\"";
    long long x = 0, y = 0;
    for (std::size_t i = 0; i < dots.centres.size(); ++i) {
        const Point c = dots.centres[i];
        const long long next_x = thousandths(c.x - dots.radius), next_y = thousandths(c.y);
        if (i == 0) {
            out += "M" + num_thousandths(next_x) + " " + num_thousandths(next_y);
        } else {
            const std::string dy = num_thousandths(next_y - y);
            out += "m" + num_thousandths(next_x - x) + (dy.front() == '-' ? "" : " ") + dy;
        }
        out += circle;
        x = next_x;
        y = next_y;
    }
    out += "\"/>\n";
}

const char* anchor_name(HAlign align) {
    switch (align) {
        case HAlign::Center:
            return "middle";
        case HAlign::Right:
            return "end";
        case HAlign::Left:
            break;
    }
    return "start";
}

double anchor_x(const vector::TextLine& line, HAlign align) {
    switch (align) {
        case HAlign::Center:
            return line.left + line.width / 2;
        case HAlign::Right:
            return line.left + line.width;
        case HAlign::Left:
            break;
    }
    return line.left;
}

void write_text(std::string& out, const vector::Text& text) {
    const TextStyle& style = text.style;
    const vector::TextLine& first = text.lines.front();
    out += "<text x=\"" + num(anchor_x(first, style.ha)) + "\" y=\"" + num(first.baseline) +
           "\" xml:space=\"preserve\" font-family=\"" + font_families(text.content, style) +
           "\" font-size=\"" + num(style.size_pt) + "\" font-weight=\"" + (style.bold ? "bold" : "normal") +
           "\" text-anchor=\"" + anchor_name(style.ha) + "\" fill=\"" + hex(style.color) + "\"" +
           opacity_attribute("fill-opacity", style.color.a * style.alpha) + ">";
    if (text.lines.size() == 1) {
        out += escaped(first.content);
    } else {
        for (const vector::TextLine& line : text.lines)
            out += "<tspan x=\"" + num(anchor_x(line, style.ha)) + "\" y=\"" + num(line.baseline) + "\">" +
                   escaped(line.content) + "</tspan>";
    }
    out += "</text>\n";
}

}  // namespace

namespace vector {

std::string svg_document(const Scene& scene, const std::string& title) {
    const std::string width = num(scene.width_pt), height = num(scene.height_pt);
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // User units are points: the viewBox spans the page in points, and width and height give
    // the same size in a physical unit, the PNG's size at its resolution. They are a hair under
    // it, so that a renderer that rounds the pixel size up meets the PNG's size exactly.
    auto physical = [](double points) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4fpt", std::max(0.0, std::floor(points * 1e4) / 1e4 - 1e-4));
        return std::string(text);
    };
    if (scene.page) {
        // A printed page: its size in millimetres, the picture scaled onto it within the margins.
        const vector::PageFit& page = *scene.page;
        auto mm = [](double points) { return num(points * 25.4 / 72) + "mm"; };
        out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" xml:lang=\"zh-CN\" width=\"" +
               mm(page.width_pt) + "\" height=\"" + mm(page.height_pt) + "\" viewBox=\"0 0 " +
               num(page.width_pt) + " " + num(page.height_pt) + "\">\n";
        out += "<title>" + escaped(title) + "</title>\n";
        out += "<rect x=\"0\" y=\"0\" width=\"" + num(page.width_pt) + "\" height=\"" + num(page.height_pt) +
               "\" fill=\"#ffffff\"/>\n";
        char scale[32];
        std::snprintf(scale, sizeof scale, "%.9g", page.scale);
        out += "<g transform=\"translate(" + num(page.left) + " " + num(page.top) + ") scale(" + scale +
               ")\">\n";
    } else {
        out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" xml:lang=\"zh-CN\" width=\"" +
               physical(scene.width_pt) + "\" height=\"" + physical(scene.height_pt) + "\" viewBox=\"0 0 " +
               width + " " + height + "\">\n";
        out += "<title>" + escaped(title) + "</title>\n";
    }
    const Box& area = scene.area;
    out += "<defs><clipPath id=\"area\"><rect x=\"" + num(area.x0) + "\" y=\"" + num(area.y0) +
           "\" width=\"" + num(area.x1 - area.x0) + "\" height=\"" + num(area.y1 - area.y0) +
           "\"/></clipPath></defs>\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + width + "\" height=\"" + height + "\" fill=\"#ffffff\"/>\n";
    bool in_clip = false;
    // Consecutive dot groups of one paint share a <g> that sets it.
    std::string dots_open;
    auto end_dots = [&] {
        if (!dots_open.empty()) out += "</g>\n";
        dots_open.clear();
    };
    for (const Item& item : scene.items) {
        const auto* dots = std::get_if<Dots>(&item.what);
        if (item.clipped != in_clip || !dots || dots_paint(*dots) != dots_open) end_dots();
        if (item.clipped != in_clip) {
            out += item.clipped ? "<g clip-path=\"url(#area)\">\n" : "</g>\n";
            in_clip = item.clipped;
        }
        if (dots && dots_open.empty()) {
            dots_open = dots_paint(*dots);
            out += "<g " + dots_open + ">\n";
        }
        std::visit(
            [&](const auto& what) {
                using T = std::decay_t<decltype(what)>;
                if constexpr (std::is_same_v<T, Shape>)
                    write_shape(out, what);
                else if constexpr (std::is_same_v<T, Line>)
                    write_line(out, what);
                else if constexpr (std::is_same_v<T, Mark>)
                    write_mark(out, what);
                else if constexpr (std::is_same_v<T, Dots>)
                    write_dots(out, what);
                else
                    write_text(out, what);
            },
            item.what);
    }
    end_dots();
    if (in_clip) out += "</g>\n";
    if (scene.page) out += "</g>\n";
    out += "</svg>\n";
    return out;
}

}  // namespace vector

void Figure::save_svg(const std::string& path, const std::string& title, const SaveOptions& options,
                      std::optional<PixelBox> cut) const {
    // Written whole or not at all, like every picture.
    files::write_output(path, vector::svg_document(scene(options, cut), title));
}

}  // namespace render::canvas
