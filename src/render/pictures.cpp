// SPDX-License-Identifier: Apache-2.0
#include "render/pictures.hpp"

#include <cstdlib>
#include <filesystem>

#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/options.hpp"
#include "render/viewer.hpp"

namespace render::pictures {

using platform::Failure;
namespace files = platform::files;
namespace options = platform::options;

std::string file_for(const std::string& png_file, const std::string& format) {
    const std::string suffix = ".png";
    const bool named_png = png_file.size() >= suffix.size() &&
                           png_file.compare(png_file.size() - suffix.size(), suffix.size(), suffix) == 0;
    const std::string base = named_png ? png_file.substr(0, png_file.size() - suffix.size()) : png_file;
    return base + "." + format;
}

std::vector<std::string> chosen_files(const std::string& png_file) {
    std::vector<std::string> names;
    for (const std::string& format : options::current().formats)
        names.push_back(format == "png" ? png_file : file_for(png_file, format));
    return names;
}

bool png_chosen() { return options::current().writes("png"); }

std::vector<std::string> save_vectors(const canvas::Figure& figure, const std::string& png_file,
                                      const std::string& title, const canvas::SaveOptions& options,
                                      std::optional<canvas::PixelBox> cut) {
    std::vector<std::string> written;
    canvas::SaveOptions on_page = options;
    if (const auto& page = options::current().page)
        on_page.paper = canvas::SaveOptions::Paper{page->width_mm, page->height_mm};
    for (const std::string& format : options::current().formats) {
        if (format == "svg")
            figure.save_svg(file_for(png_file, "svg"), title, on_page, cut);
        else if (format == "pdf")
            figure.save_pdf(file_for(png_file, "pdf"), title, on_page, cut);
        else
            continue;
        written.push_back(file_for(png_file, format));
    }
    return written;
}

namespace {
// The picture the window shows when the run writes no PNG, in the temporary folder; removed
// afterwards, or by the run's Ctrl+C handler while the window is open.
std::string temporary_pattern() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/well_structure_view_XXXXXX.png";
}
}  // namespace

void show(const canvas::Figure& figure, const std::string& png_file, const std::string& title,
          const canvas::SaveOptions& options) {
    if (options::current().no_window) return;
    if (png_chosen() || !viewer::display_available()) {
        viewer::show(png_file, title);
        return;
    }
    const files::TemporaryFile shown(temporary_pattern(), 4);
    canvas::SaveOptions quick = options;
    quick.compression = 1;
    figure.save_png(shown.path(), quick);
    viewer::show(shown.path(), title);
}

}  // namespace render::pictures
