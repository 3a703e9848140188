// SPDX-License-Identifier: Apache-2.0
// Fonts and text layout.
#include "render/canvas_text.hpp"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/errors.hpp"
#include "platform/resources.hpp"

namespace render::canvas {

using platform::Failure;
namespace resources = platform::resources;

namespace {

std::map<std::string, std::vector<std::string>>& families() {
    static std::map<std::string, std::vector<std::string>> lists{{"sans-serif", {"DejaVu Sans"}},
                                                                 {"serif", {"DejaVu Serif"}}};
    return lists;
}

std::string fonts_conf_path() { return resources::path("fonts.conf"); }

// The context lives for the whole process; it is built once, on the first text.
PangoContext* shared_context() {
    static PangoContext* context = nullptr;
    if (context) return context;

    const std::string path = fonts_conf_path();
    FcConfig* config = FcConfigCreate();
    if (!config) throw Failure("无法创建字体配置");
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue)) {
        FcConfigDestroy(config);
        throw Failure("无法加载字体配置文件: " + path);
    }
    FcConfigBuildFonts(config);
    // Current before the font map exists, or Pango loads the system's default configuration
    // as well, in a thread of its own.
    FcConfigSetCurrent(config);

    PangoFontMap* font_map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!font_map) {
        FcConfigDestroy(config);
        throw Failure("无法创建字体映射");
    }
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(font_map), config);
    FcConfigDestroy(config);  // the font map holds its own reference
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(font_map), 72.0);

    PangoContext* created = pango_font_map_create_context(font_map);
    g_object_unref(font_map);  // the context keeps it alive
    // Without zh-cn the fallback prefers the Japanese forms of the shared ideographs.
    pango_context_set_language(created, pango_language_from_string("zh-cn"));
    // Unhinted, unrounded metrics: a text measures the same at every resolution it is drawn at.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(created, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(created, FALSE);
    context = created;
    return context;
}

std::string family_list(const std::string& family) {
    const auto it = families().find(family);
    if (it == families().end() || it->second.empty()) return family;
    std::string joined;
    for (const auto& face : it->second) {
        if (!joined.empty()) joined += ',';
        joined += face;
    }
    return joined;
}

template <class Visit>
void for_each_run(PangoLayout* layout, Visit visit) {
    for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next) {
        auto* layout_line = static_cast<PangoLayoutLine*>(line->data);
        for (GSList* run = layout_line->runs; run; run = run->next)
            visit(static_cast<PangoGlyphItem*>(run->data));
    }
}

// The texts laid out last, by font and content. A text is laid out several times while it is
// placed (measured, moved clear of others, drawn), and laying it out is the costly part. The
// layouts are shared, so they are laid out completely before they are handed out: whoever
// holds one only reads it, from any thread.
class LayoutCache {
 public:
    static constexpr std::size_t kCapacity = 4096;

    text::LayoutPtr find(const std::string& key) {
        std::lock_guard<std::mutex> hold(lock_);
        const auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        recent_.splice(recent_.begin(), recent_, it->second);
        return text::LayoutPtr(static_cast<PangoLayout*>(g_object_ref(it->second->layout)));
    }
    void add(std::string key, PangoLayout* layout) {
        std::lock_guard<std::mutex> hold(lock_);
        if (index_.count(key)) return;
        recent_.push_front({std::move(key), static_cast<PangoLayout*>(g_object_ref(layout))});
        index_.emplace(recent_.front().key, recent_.begin());
        if (recent_.size() > kCapacity) {
            index_.erase(recent_.back().key);
            g_object_unref(recent_.back().layout);
            recent_.pop_back();
        }
    }

 private:
    struct Entry {
        std::string key;
        PangoLayout* layout;
    };
    std::mutex lock_;
    std::list<Entry> recent_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

LayoutCache& layout_cache() {
    static LayoutCache* cache = new LayoutCache;  // outlives every layout handed out
    return *cache;
}

}  // namespace

namespace text {

LayoutPtr layout(const std::string& content, const TextStyle& style) {
    const std::string family = family_list(style.family);
    // Font first, each part of fixed length or ended by a zero byte, then the content.
    std::string key = family;
    key += '\0';
    key += style.bold ? 'b' : 'n';
    char size[sizeof(double)];
    std::memcpy(size, &style.size_pt, sizeof size);
    key.append(size, sizeof size);
    key += content;
    if (LayoutPtr shared = layout_cache().find(key)) return shared;

    LayoutPtr result(pango_layout_new(shared_context()));
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family.c_str());
    pango_font_description_set_weight(description, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(description, style.size_pt * PANGO_SCALE);
    pango_layout_set_font_description(result.get(), description);
    pango_font_description_free(description);
    pango_layout_set_text(result.get(), content.data(), int(content.size()));
    // Lays the text out and fills Pango's extent caches, which later readers would write.
    metrics(result.get());
    layout_cache().add(std::move(key), result.get());
    return result;
}

namespace {

// A layout's metrics, kept on it when first measured: a shared layout is measured again and
// again, and finding its baseline walks all its lines.
GQuark metrics_quark() {
    static const GQuark quark = g_quark_from_static_string("ws-text-metrics");
    return quark;
}

Metrics measured(PangoLayout* layout);

}  // namespace

Metrics metrics(PangoLayout* layout) {
    if (const auto* kept = static_cast<const Metrics*>(g_object_get_qdata(G_OBJECT(layout), metrics_quark())))
        return *kept;
    const Metrics m = measured(layout);
    g_object_set_qdata_full(G_OBJECT(layout), metrics_quark(), new Metrics(m),
                            [](gpointer kept) { delete static_cast<Metrics*>(kept); });
    return m;
}

namespace {

Metrics measured(PangoLayout* layout) {
    PangoRectangle ink{}, logical{};
    pango_layout_get_extents(layout, &ink, &logical);
    Metrics m;
    m.x = double(logical.x) / PANGO_SCALE;
    m.y = double(logical.y) / PANGO_SCALE;
    m.width = double(logical.width) / PANGO_SCALE;
    m.height = double(logical.height) / PANGO_SCALE;
    m.baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE - m.y;
    if (ink.width > 0 && ink.height > 0) {
        m.ink_x = double(ink.x) / PANGO_SCALE - m.x;
        m.ink_y = double(ink.y) / PANGO_SCALE - m.y;
        m.ink_width = double(ink.width) / PANGO_SCALE;
        m.ink_height = double(ink.height) / PANGO_SCALE;
    }
    return m;
}

}  // namespace

double anchor_to_top(const Metrics& m, VAlign align) {
    const bool inked = m.ink_height > 0;
    switch (align) {
        case VAlign::Top:
            return inked ? -m.ink_y : 0;
        case VAlign::Center:
            return inked ? -(m.ink_y + m.ink_height / 2) : -m.height / 2;
        case VAlign::Bottom:
            return inked ? -(m.ink_y + m.ink_height) : -m.height;
        case VAlign::Baseline:
            break;
    }
    return -m.baseline;
}

}  // namespace text

void set_font_family(const std::string& generic, std::vector<std::string> faces) {
    families()[generic] = std::move(faces);
}

std::vector<std::string> font_family(const std::string& generic) {
    const auto it = families().find(generic);
    return it == families().end() ? std::vector<std::string>{} : it->second;
}

void warm_fonts() { shared_context(); }

int unknown_glyphs(const std::string& content, const TextStyle& style) {
    const auto laid_out = text::layout(content, style);
    int unknown = 0;
    for_each_run(laid_out.get(), [&](PangoGlyphItem* run) {
        for (int i = 0; i < run->glyphs->num_glyphs; ++i)
            if (run->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) ++unknown;
    });
    return unknown;
}

std::vector<std::string> faces_used(const std::string& content, const TextStyle& style) {
    const auto laid_out = text::layout(content, style);
    std::vector<std::string> faces;
    for_each_run(laid_out.get(), [&](PangoGlyphItem* run) {
        PangoFontDescription* description = pango_font_describe(run->item->analysis.font);
        const char* family = pango_font_description_get_family(description);
        faces.emplace_back(family ? family : "");
        pango_font_description_free(description);
    });
    return faces;
}

}  // namespace render::canvas
