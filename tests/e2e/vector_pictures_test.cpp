// SPDX-License-Identifier: Apache-2.0
// The SVG and PDF pictures of the bundled examples, checked with the tools a report author
// would use: an XML parser, an SVG renderer, a PDF text extractor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/csv.hpp"
#include "platform/json.hpp"
#include "render/png.hpp"
#include "print_inf/print_inf.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = platform::json;
using test_support::RunResult;
using test_support::TempDir;

// Rendered back at 300 dpi, the SVG may differ from the PNG only by antialiasing: the renderer
// lays the texts out again and hints their glyphs, so glyph edges fall a fraction of a pixel
// apart; the graphics agree to the pixel. Measured over the bundled examples: a mean of at most
// 1.9 (on 0 to 255), at most 25 in a square of 32 pixels. A lost label is several times that in
// its square.
constexpr double kMeanChannelDifference = 2.5;
constexpr int kSquare = 32;
constexpr double kSquareChannelDifference = 35;

std::string unescaped(std::string text) {
    const std::pair<const char*, const char*> entities[] = {
        {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities)
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, std::string(entity).size(), character);
    return text;
}

// The contents of the <text> elements of one line each.
std::multiset<std::string> text_elements(const std::string& svg) {
    std::multiset<std::string> texts;
    static const std::regex element("<text [^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it)
        texts.insert(unescaped((*it)[1].str()));
    return texts;
}

struct Difference {
    double mean = 0;    // over the pixels both pictures have
    double square = 0;  // the largest mean over one square of kSquare pixels
};

// Mean absolute difference of the red, green and blue channels.
Difference channel_difference(const render::png::Image& a, const render::png::Image& b) {
    auto channel = [](const render::png::Image& image, int x, int y, int c) {
        const std::uint8_t* pixel = image.at(x, y);
        return int(image.channels < 3 ? pixel[0] : pixel[c]);
    };
    const int width = std::min(a.width, b.width), height = std::min(a.height, b.height);
    const int columns = (width + kSquare - 1) / kSquare, rows = (height + kSquare - 1) / kSquare;
    std::vector<double> squares(std::size_t(columns) * rows, 0.0);
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int pixel = 0;
            for (int c = 0; c < 3; ++c) pixel += std::abs(channel(a, x, y, c) - channel(b, x, y, c));
            sum += pixel;
            squares[std::size_t(y / kSquare) * columns + x / kSquare] += pixel;
        }
    Difference difference{sum / (3.0 * width * height), 0};
    for (double square : squares)
        difference.square = std::max(difference.square, square / (3.0 * kSquare * kSquare));
    return difference;
}

RunResult tool(const std::string& command, const std::string& dir) {
    RunResult result = test_support::run_command(command, dir);
    // The tools are installed by scripts/install-deps; a missing one fails the test.
    EXPECT_NE(result.status, 127) << command << ": tool not installed\n" << result.output;
    return result;
}

// The size a vector picture gives its page: the SVG's width and height, the PDF's in millimetres.
std::pair<std::string, std::string> svg_size(const std::string& svg) {
    std::smatch match;
    std::regex_search(svg, match, std::regex("<svg [^>]* width=\"([^\"]*)\" height=\"([^\"]*)\""));
    return match.empty() ? std::pair{std::string("<none>"), std::string()}
                         : std::pair{match[1].str(), match[2].str()};
}

std::string pdf_size_mm(const std::string& pdf, const std::string& dir) {
    const RunResult info = tool("pdfinfo " + pdf, dir);
    std::smatch match;
    if (!std::regex_search(info.output, match, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts")))
        return "<none>: " + info.output;
    return std::to_string(std::lround(std::stod(match[1]) * 25.4 / 72)) + " x " +
           std::to_string(std::lround(std::stod(match[2]) * 25.4 / 72));
}

TEST(PrintedPages, EveryVectorPictureOfARunAndOfABatchLandsOnThePageAsked) {
    TempDir dir;
    fs::copy_file(test_support::example("deviated_well.json"), dir.file("well_data.json"));
    const RunResult run =
        test_support::run_program(dir.path(), "--no-window --format png,svg,pdf --page A4,landscape");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const std::string base : {"well_info", "well_structure_plot"}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(svg_size(test_support::read_file(dir.file(base + ".svg"))),
                  (std::pair<std::string, std::string>{"297mm", "210mm"}));
        EXPECT_EQ(pdf_size_mm(base + ".pdf", dir.path()), "297 x 210");
        // The PNG keeps its own size: 300 dpi of the picture, not of the page.
        const render::png::Image png = render::png::read(dir.file(base + ".png"));
        EXPECT_NE(png.width, std::lround(297 / 25.4 * 300));
    }
    EXPECT_EQ(text_elements(test_support::read_file(dir.file("well_structure_plot.svg"))).count("井身结构"),
              1u);

    fs::create_directories(dir.file("field"));
    fs::copy_file(test_support::example("straight_well.json"), dir.file("field/straight_well.json"));
    const RunResult batch =
        test_support::run_program(dir.path(), "--batch -j 1 --format svg,pdf --page A3 -o wells field");
    ASSERT_EQ(batch.status, 0) << batch.output;
    EXPECT_EQ(svg_size(test_support::read_file(dir.file("wells/straight_well/well_structure_plot.svg"))),
              (std::pair<std::string, std::string>{"297mm", "420mm"}));
    EXPECT_EQ(pdf_size_mm("wells/straight_well/well_info.pdf", dir.path()), "297 x 420");
}

class VectorPictures : public ::testing::TestWithParam<const char*> {};

TEST_P(VectorPictures, EveryFormatHoldsTheSamePictureWithItsTextsAsText) {
    TempDir dir;
    fs::copy_file(test_support::example(GetParam()), dir.file("well_data.json"));
    const RunResult run = test_support::run_program(dir.path(), "--no-window --format png,svg,pdf");
    ASSERT_EQ(run.status, 0) << run.output;
    const json::Json document = json::load(dir.file("well_data.json"));

    // The labels each picture must hold as editable text.
    std::vector<std::string> plot_labels{"地层", "井身结构"};
    for (const json::Json& layer : document["stratigraphy"]) plot_labels.push_back(layer["name"]);
    std::vector<std::string> casing_notes;
    for (const json::Json& casing : document["wellboreStructure"]["casingSections"])
        casing_notes.push_back("套管: " + casing["note_in"].get<std::string>());
    plot_labels.insert(plot_labels.end(), casing_notes.begin(), casing_notes.end());
    for (const json::Json& hole : document["wellboreStructure"]["holeSections"])
        plot_labels.push_back("井筒: " + hole["note_in"].get<std::string>());
    std::vector<std::string> info_labels;
    {
        test_support::CaptureStdout quiet;
        const bool simple = json::truthy(document["legendConfig"]["simpleinfo"]);
        for (const print_inf::InfoItem& item :
             print_inf::build_items(platform::csv::read_table(dir.file("hole_sections_raw.csv")),
                                    platform::csv::read_table(dir.file("casing_sections_raw.csv")), simple))
            if (item.kind != print_inf::ItemKind::Divider) info_labels.push_back(item.text);
    }
    ASSERT_FALSE(info_labels.empty());

    for (const auto& [base, labels] : {std::pair{std::string("well_info"), info_labels},
                                       std::pair{std::string("well_structure_plot"), plot_labels}}) {
        SCOPED_TRACE(base);
        const std::string svg = test_support::read_file(dir.file(base + ".svg"));
        const RunResult parsed = tool("xmllint --noout " + base + ".svg", dir.path());
        EXPECT_EQ(parsed.status, 0) << parsed.output;
        const std::multiset<std::string> texts = text_elements(svg);
        // A section line may carry more (a cement top), so there a label begins its text.
        const bool whole = base == "well_structure_plot";
        for (const std::string& label : labels)
            EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                    [&](const std::string& text) {
                                        return whole ? text == label : text.rfind(label, 0) == 0;
                                    }),
                      1)
                << label;

        const RunResult rendered =
            tool("rsvg-convert -d 300 -p 300 -b white -o " + base + ".back.png " + base + ".svg", dir.path());
        ASSERT_EQ(rendered.status, 0) << rendered.output;
        const render::png::Image png = render::png::read(dir.file(base + ".png"));
        const render::png::Image back = render::png::read(dir.file(base + ".back.png"));
        EXPECT_LE(std::abs(png.width - back.width), 1);
        EXPECT_LE(std::abs(png.height - back.height), 1);
        const Difference difference = channel_difference(png, back);
        std::printf("%s %s: PNG %dx%d, SVG %dx%d, mean channel difference %.3f, worst square %.1f\n",
                    GetParam(), base.c_str(), png.width, png.height, back.width, back.height, difference.mean,
                    difference.square);
        EXPECT_LT(difference.mean, kMeanChannelDifference);
        EXPECT_LT(difference.square, kSquareChannelDifference);

        const RunResult text = tool("pdftotext -raw " + base + ".pdf -", dir.path());
        ASSERT_EQ(text.status, 0) << text.output;
        const std::vector<std::string> searched = base == "well_info" ? info_labels : [&] {
            std::vector<std::string> wanted{"井身结构"};
            wanted.insert(wanted.end(), casing_notes.begin(), casing_notes.end());
            return wanted;
        }();
        for (const std::string& label : searched)
            EXPECT_NE(text.output.find(label), std::string::npos) << label << "\n" << text.output;

        const RunResult fonts = tool("pdffonts " + base + ".pdf", dir.path());
        ASSERT_EQ(fonts.status, 0) << fonts.output;
        const std::vector<std::string> rows = test_support::lines_of(fonts.output);
        ASSERT_GT(rows.size(), 2u) << fonts.output;  // a header of two lines, then one font a line
        for (std::size_t i = 2; i < rows.size(); ++i) {
            if (rows[i].empty()) continue;
            // name, type..., encoding, then "emb sub uni" as yes/no
            EXPECT_TRUE(std::regex_search(rows[i], std::regex(R"( yes yes yes +\d+ +\d+$)"))) << rows[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BundledExamples, VectorPictures,
                         ::testing::Values("straight_well.json", "deviated_well.json", "horizontal_well.json",
                                           "production_well.json"),
                         [](const auto& info) {
                             const std::string name = info.param;
                             return name.substr(0, name.find('_'));
                         });

}  // namespace
