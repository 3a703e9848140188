// SPDX-License-Identifier: Apache-2.0
// PDF pictures through Cairo's PDF surface. Cairo embeds the fonts of the drawn texts as
// subsets with their character maps, so the text can be searched and copied.
#include <cairo-pdf.h>

#include <memory>

#include "render/canvas_vector.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace render::canvas::vector {

using platform::Failure;
namespace files = platform::files;

namespace {

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

void check(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw Failure(std::string("无法生成 PDF: ") + cairo_status_to_string(status));
}

}  // namespace

void write_pdf(const std::string& path, const std::string& title, double width_pt, double height_pt,
               const std::function<void(cairo_t*)>& paint) {
    std::string document;
    {
        std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
            cairo_pdf_surface_create_for_stream(append, &document, width_pt, height_pt));
        check(cairo_surface_status(surface.get()));
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "well_structure");
        {
            std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
            paint(cr.get());
            check(cairo_status(cr.get()));
        }
        cairo_surface_finish(surface.get());
        check(cairo_surface_status(surface.get()));
    }
    // Written whole or not at all, like every picture.
    files::write_output(path, document);
}

}  // namespace render::canvas::vector
