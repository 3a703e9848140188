// SPDX-License-Identifier: Apache-2.0
#pragma once
// A stage's picture in every format the run chose (--format): the PNG under its own name, the
// SVG and PDF under the same base name, all three of the same content box.
#include <optional>
#include <string>
#include <vector>

#include "render/canvas.hpp"

namespace render::pictures {

// The name of a picture in a format: "well_info.png" gives "well_info.svg".
std::string file_for(const std::string& png_file, const std::string& format);
// The files a run writes for the picture `png_file`, in the order of the chosen formats.
std::vector<std::string> chosen_files(const std::string& png_file);
bool png_chosen();

// Writes the SVG and PDF of `figure` that the run chose (the PNG is the stage's own), `cut`
// being the part of the PNG's picture that the PNG keeps. Gives the files written.
std::vector<std::string> save_vectors(const canvas::Figure& figure, const std::string& png_file,
                                      const std::string& title, const canvas::SaveOptions& options,
                                      std::optional<canvas::PixelBox> cut = {});

// The window of a saved picture, unless the run asked for none: the PNG when the run wrote
// one, else a PNG drawn for the window alone in the temporary folder and removed afterwards.
void show(const canvas::Figure& figure, const std::string& png_file, const std::string& title,
          const canvas::SaveOptions& options);

}  // namespace render::pictures
