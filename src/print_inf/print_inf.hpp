// SPDX-License-Identifier: Apache-2.0
#pragma once
// The section information picture stage: one text line per casing string and hole section,
// framed, written to "well_info.png" and cropped tight around the frame.
#include <optional>
#include <string>
#include <vector>

#include "render/canvas.hpp"
#include "platform/csv.hpp"
#include "platform/json.hpp"
#include "render/png.hpp"

namespace print_inf {

// Stage entry; reads the document named by the argument list ("well_data.json" without one).
void main();

// The stage's text defaults of the drawing layer; applied once when the module is loaded.
void apply_font_settings();

// `legendConfig`.`simpleinfo` of the document, or false when it cannot be read (a warning is
// printed then). Without a path: the document of the argument list.
platform::json::Json read_well_config();
platform::json::Json read_well_config(const std::string& path);

struct SectionTables {
    platform::csv::Table hole;    // hole_sections_raw.csv
    platform::csv::Table casing;  // casing_sections_raw.csv
    // cement_raw.csv and completion_raw.csv, when the document has those topics.
    std::optional<platform::csv::Table> cement;
    std::optional<platform::csv::Table> completion;
};
// The raw tables, without the rows in which every cell is missing.
SectionTables read_data();

// Nearest eighth of an inch: "13 3/8", "7", "1/2", "" for zero.
std::string mm_to_inch_fraction(double mm);

// A table value as shown in a line, with its number when it is one.
struct Shown {
    std::string text;
    std::optional<double> number;
};
// The value of a cell as the table typed it: integer columns as digits, other numbers in
// shortest form, every number of the row as a real when no column is text and one is real.
// A missing cell shows as "nan".
Shown shown_value(const platform::csv::Table& table, std::size_t row, std::size_t col);

// "Φ{diameter}mm ({inch}″) × ({top}-{bottom}m)"; the words of the note that follow its inch
// value (all of it when it starts otherwise) stand after the inch value: "(7″ liner)". Throws
// Failure when the diameter is not a number.
std::string format_section_text(const Shown& diameter_mm, const Shown& top_depth, const Shown& bottom_depth,
                                const std::string& note = "");

enum class ItemKind { Casing, Divider, Hole };
struct InfoItem {
    ItemKind kind;
    std::string text;                 // empty for a divider
    render::canvas::Color color{};  // black for hole lines and dividers
    double y = 0;                     // top of a text, height of a divider (area fractions)
};

// The ordered item list of the layers, with the console line of every section. Throws
// KeyFailure for a missing column.
// With the completion tables, a casing line that has cement ends in " 水泥返高 {top}m" and the
// tubing gets a line of its own after the layers. With the document, a tapered string gets one
// line per segment and a document with a datum a last line stating it.
std::vector<InfoItem> build_items(const platform::csv::Table& hole, const platform::csv::Table& casing,
                                  bool simple_info, const platform::csv::Table* cement = nullptr,
                                  const platform::csv::Table* completion = nullptr,
                                  const platform::json::Json* document = nullptr);

// Total height of the block.
double total_height(const std::vector<InfoItem>& items);
// Sets every item's y, the block centred vertically on the drawing area; returns the height.
double place_items(std::vector<InfoItem>& items);

// Draws, saves the temporary picture and crops it into `output_file`.
void create_info_image(const platform::csv::Table& hole, const platform::csv::Table& casing, bool simple_info,
                       const std::string& output_file = "well_info.png",
                       const platform::csv::Table* cement = nullptr,
                       const platform::csv::Table* completion = nullptr,
                       const platform::json::Json* document = nullptr);

// The temporary file of an output name: every ".png" replaced by "_temp.png".
std::string temp_file_name(const std::string& output_file);

void crop_image_by_black_frame(const std::string& input_file, const std::string& output_file,
                               int margin = 10);
// Writes `picture` to `temp_file` as the temporary picture (300 dpi), prints so, and crops it
// into `output_file` as crop_image_by_black_frame does, finding the frame while the file is
// written instead of reading it back. Gives the part of `picture` the crop kept.
// `frame_outline`, the outer edge of the frame in the picture's pixels, lets both pictures be
// encoded from one drawing of the rows; the crop is the same with or without it.
render::canvas::PixelBox save_and_crop(const render::png::RowSource& picture,
                                         const std::string& temp_file, int compression,
                                         const std::string& output_file,
                                         std::optional<render::canvas::Box> frame_outline = {},
                                         int margin = 10);
// The part of `picture` the crop would keep, without writing anything.
render::canvas::PixelBox frame_box(const render::png::RowSource& picture, int margin = 10);

}  // namespace print_inf
