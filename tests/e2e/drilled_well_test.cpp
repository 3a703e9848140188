// SPDX-License-Identifier: Apache-2.0
// Wells as drilled through the whole run: a survey, a tapered string and an offshore datum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "core_function/core_function.hpp"
#include "core_function/survey.hpp"
#include "platform/csv.hpp"
#include "render/png.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

using platform::csv::Table;

bool holds_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Two segments that cross at a point inside both.
bool walls_cross(const std::pair<double, double>& a, const std::pair<double, double>& b,
                 const std::pair<double, double>& c, const std::pair<double, double>& d) {
    auto side = [](auto p, auto q, auto r) {
        return (q.first - p.first) * (r.second - p.second) - (q.second - p.second) * (r.first - p.first);
    };
    return side(c, d, a) * side(c, d, b) < 0 && side(a, b, c) * side(a, b, d) < 0;
}

TEST(SurveyedWell, TheOffshoreExampleRunsWithItsSurveyAndItsWallsStayInTheAreaWithoutCrossingThemselves) {
    test_support::TempDir dir;
    fs::copy_file(test_support::example("offshore_survey_well.json"), dir.file("well_data.json"));
    const auto run = test_support::run_program(dir.path(), "--format png,svg well_data.json");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(holds_text(run.output, "✓ 测斜数据: 102 个测点 (deviationData.survey)")) << run.output;
    // No kickoff in the document: the first station past 0.5° (2.5° at 330 m).
    EXPECT_TRUE(holds_text(test_support::read_file(dir.file("deviationData_raw.csv")), "造斜点深度,330.0,m"));

    const Table location = platform::csv::read_table(dir.file("location.csv"));
    const auto& columns = location.columns();
    ASSERT_GE(columns.size(), 5u);
    const std::vector<std::string> last(columns.end() - 5, columns.end());
    EXPECT_EQ(last,
              (std::vector<std::string>{"垂深_m", "北坐标_m", "东坐标_m", "视平移_m", "狗腿度_deg/30m"}));

    // A point at every station, measured depth forward, the last at total depth.
    std::size_t stations = 0;
    double previous = -1;
    for (std::size_t r = 0; r + 1 < location.rows(); ++r) {
        const double md = *location.number(r, "实际深度_m");
        EXPECT_GT(md, previous) << r;
        previous = md;
        if (location.text(r, "是否为关键点") == "测点") ++stations;
    }
    EXPECT_GE(stations, 95u);  // the key points (kickoff, A, B) stand on stations of their own depth
    EXPECT_NEAR(previous, 3030, 1e-9);
    EXPECT_GT(location.rows(), 320u);
    // B stands on the last station and shares its dogleg; the predicted bottom runs straight on.
    EXPECT_NEAR(*location.number(location.rows() - 2, "狗腿度_deg/30m"), 0.1, 0.005);
    EXPECT_EQ(*location.number(location.rows() - 1, "狗腿度_deg/30m"), 0);

    // Every wall inside the 12 cm well structure area and the picture's height, none crossing itself.
    const double left = 5.123, right = left + 12.0;
    const std::string shown = "  显示区域: X[0, ";
    ASSERT_TRUE(holds_text(run.output, shown));
    const std::size_t y_at = run.output.find("Y[0, ", run.output.find(shown)) + 5;
    const double height = std::stod(run.output.substr(y_at));
    for (const std::string& column : columns) {
        if (!column.ends_with("侧横坐标")) continue;
        SCOPED_TRACE(column);
        const std::string y_column =
            column.substr(0, column.size() - std::string("横坐标").size()) + "纵坐标";
        std::vector<std::pair<double, double>> wall;
        for (std::size_t r = 0; r + 1 < location.rows(); ++r) {
            const auto x = location.number(r, column), y = location.number(r, y_column);
            if (!x || !y) continue;
            EXPECT_GT(*x, left);
            EXPECT_LT(*x, right);
            EXPECT_GE(*y, 0);
            EXPECT_LE(*y, height);
            wall.push_back({*x, *y});
        }
        for (std::size_t i = 0; i + 1 < wall.size(); ++i)
            for (std::size_t j = i + 2; j + 1 < wall.size(); ++j)
                EXPECT_FALSE(walls_cross(wall[i], wall[i + 1], wall[j], wall[j + 1])) << i << " " << j;
    }

    const std::string svg = test_support::read_file(dir.file("well_structure_plot.svg"));
    EXPECT_TRUE(holds_text(svg, "水平 500m")) << "the scale bar";
    EXPECT_TRUE(holds_text(svg, "套管: 10 3/4″ × 9 5/8″"));
}

// A survey file: vertical to 500 m, 3°/30 m to 60° at 1100 m, held to 1400 m.
std::string build_survey_csv() {
    std::string text = "Depth (m),Incl,Azim,Comment\n";
    for (int md = 0; md <= 1400; md += 30) {
        const double inc = md <= 500 ? 0 : std::min(60.0, (md - 500) / 10.0);
        text += std::to_string(md) + "," + std::to_string(inc) + ",15,x\n";
    }
    return text;
}

TEST(SurveyedWell, TheSurveyOptionWinsAndTheLastDirectionIsHeldToTotalDepth) {
    test_support::TempDir dir;
    fs::copy_file(test_support::example("offshore_survey_well.json"), dir.file("well_data.json"));
    test_support::write_file(dir.file("s.csv"), build_survey_csv());
    const auto run = test_support::run_program(dir.path(), "--survey s.csv well_data.json");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(holds_text(run.output, "⚠️ 测斜数据止于测深 1380.0m，浅于总井深 3030.0m"))
        << run.output;

    const auto stations = core_function::survey::parse_csv(build_survey_csv(), "s.csv");
    const auto path = core_function::survey::minimum_curvature(stations);
    const auto bottom = core_function::survey::at_md(path, 3030);
    const Table location = platform::csv::read_table(dir.file("location.csv"));
    const std::size_t end = location.rows() - 2;           // the row before the predicted bottom
    EXPECT_EQ(*location.number(end, "实际深度_m"), 3030);  // target B, beyond the survey
    EXPECT_NEAR(*location.number(end, "垂深_m"), bottom.tvd_m, 0.006);
    EXPECT_NEAR(*location.number(end, "视平移_m"), std::hypot(bottom.northing_m, bottom.easting_m), 0.006);
}

TEST(SurveyedWell, ASurveyFileIsFoundBesideItsDocumentInASingleRunAndInABatch) {
    test_support::TempDir dir;
    fs::create_directory(dir.file("docs"));
    std::string document = test_support::read_file(test_support::example("offshore_survey_well.json"));
    const std::size_t from = document.find("\"survey\": [");
    const std::size_t to = document.find(']', from);
    document.replace(from, to + 1 - from, "\"surveyFile\": \"s.csv\"");
    test_support::write_file(dir.file("docs/w.json"), document);
    test_support::write_file(dir.file("docs/s.csv"), build_survey_csv());

    const auto single = test_support::run_program(dir.path(), "-o out docs/w.json");
    ASSERT_EQ(single.status, 0) << single.output;
    EXPECT_TRUE(holds_text(test_support::read_file(dir.file("out/location.csv")), "视平移_m"));
    const auto batch = test_support::run_program(dir.path(), "--batch -o wells docs");
    ASSERT_EQ(batch.status, 0) << batch.output;
    EXPECT_TRUE(holds_text(test_support::read_file(dir.file("wells/w/location.csv")), "视平移_m"));
}

TEST(SurveyedWell, ABadSurveyRowStopsTheRunAndIsNamedByItsLineAlsoByTheCheck) {
    test_support::TempDir dir;
    fs::copy_file(test_support::example("offshore_survey_well.json"), dir.file("well_data.json"));
    test_support::write_file(dir.file("s.csv"), "MD,INC,AZI\n0,0,0\n30,1,10\n60,abc,10\n");
    const auto run = test_support::run_program(dir.path(), "--survey s.csv well_data.json");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(holds_text(run.output, "s.csv 第4行: 井斜角 (INC/INCL/INCLINATION/DEVI) 'abc' 不是数值"))
        << run.output;
    EXPECT_TRUE(holds_text(run.output, "❌ 测斜数据不可用，数据处理终止"));
    EXPECT_FALSE(test_support::file_exists(dir.file("location.csv")));

    test_support::write_file(dir.file("s.csv"), "MD,INC,AZI\n0,0,0\n30,190,10\n20,1,10\n");
    const auto check = test_support::run_program(dir.path(), "--check --survey s.csv well_data.json");
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(holds_text(check.output, "第3行: 井斜角 190.0° 不在 0–180° 之内")) << check.output;
    EXPECT_TRUE(holds_text(check.output, "第4行: 测深 20.0m 应大于上一测点的 30.0m")) << check.output;

    std::string document = test_support::read_file(dir.file("well_data.json"));
    document.replace(document.find("\"survey\": ["), 0, "\"verticalSectionAzimuth_deg\": \"north\", ");
    test_support::write_file(dir.file("well_data.json"), document);
    const auto azimuth = test_support::run_program(dir.path(), "--check well_data.json");
    // A warning: the data stage accepts the document and takes the closure azimuth.
    EXPECT_EQ(azimuth.status, 0) << azimuth.output;
    EXPECT_TRUE(holds_text(azimuth.output, "deviationData.verticalSectionAzimuth_deg 应为数值，实际为文本"))
        << azimuth.output;
}

// A straight well in 270 m of water on a subsea wellhead, one tapered string, the tubing.
const char* const kOffshoreDocument = R"({
  "wellName": "T-1", "wellType": "straight well", "totalDepth_m": 2000,
  "datum": {"type": "RKB", "elevation_m": 30, "waterDepth_m": 270, "wellhead": "mudline"},
  "stratigraphy": [{"name": "上部", "topDepth_m": 300, "bottomDepth_m": 1000},
                   {"name": "下部", "topDepth_m": 1000, "bottomDepth_m": 2000}],
  "drillingFluidAndPressure": [{"topDepth_m": 300, "bottomDepth_m": 2000, "porePressure_gcm3": 1.05,
                                "pressureWindow_gcm3": {"min": 1.1, "max": 1.3}}],
  "wellboreStructure": {
    "holeSections": [{"topDepth_m": 300, "bottomDepth_m": 2000, "diameter_mm": 311.1, "note_in": "12 1/4\""}],
    "casingSections": [{"topDepth_m": 300, "bottomDepth_m": 1990, "segments": [
      {"topDepth_m": 300, "bottomDepth_m": 1200, "od_mm": 273.1, "note_in": "10 3/4\""},
      {"topDepth_m": 1200, "bottomDepth_m": 1990, "od_mm": 244.5, "note_in": "9 5/8\""}]}],
    "tubing": {"od_mm": 73.0, "bottomDepth_m": 1900, "note_in": "2 7/8\""}
  }
})";

bool pixel_near(const std::uint8_t* p, int r, int g, int b, int within) {
    return std::abs(p[0] - r) <= within && std::abs(p[1] - g) <= within && std::abs(p[2] - b) <= within;
}

TEST(TaperedString, OneStringStepsItsWallsAtTheCrossoverAndNamesEverySize) {
    test_support::TempDir dir;
    test_support::write_file(dir.file("well_data.json"), kOffshoreDocument);
    const auto run = test_support::run_program(dir.path(), "--format png,svg well_data.json");
    ASSERT_EQ(run.status, 0) << run.output;

    const auto raw = test_support::csv_lines(dir.file("casing_sections_raw.csv"));
    ASSERT_EQ(raw.size(), 2u);  // one string, one row
    EXPECT_EQ(raw[1], "1,300,1990,244.5,10 3/4″ × 9 5/8″");

    const Table location = platform::csv::read_table(dir.file("location.csv"));
    std::map<std::string, int> diameters;
    for (std::size_t r = 0; r + 1 < location.rows(); ++r)
        if (auto d = location.text(r, "第1层套管")) ++diameters[*d];
    EXPECT_EQ(diameters.size(), 2u);
    EXPECT_GT(diameters["1.3655"], 0);
    EXPECT_GT(diameters["1.2225"], 0);

    const std::string svg = test_support::read_file(dir.file("well_structure_plot.svg"));
    EXPECT_TRUE(holds_text(svg, "套管: 10 3/4″ × 9 5/8″"));

    // In the picture the string's colour spans two widths, the larger above the crossover, by
    // the difference of the diameters (0.143 cm, 17 pixels at 300 dpi).
    const auto color = core_function::ColorUtils::get_casing_colors(1)[0].resolved();
    const int r = int(std::lround(color.r * 255)), g = int(std::lround(color.g * 255)),
              b = int(std::lround(color.b * 255));
    const auto picture = render::png::read(dir.file("well_structure_plot.png"));
    std::map<int, int> widths;  // span width -> rows
    for (int y = 0; y < picture.height; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < picture.width; ++x)
            if (pixel_near(picture.at(x, y), r, g, b, 40)) {
                if (first < 0) first = x;
                last = x;
            }
        if (first >= 0 && last - first > 50) ++widths[last - first];
    }
    std::vector<std::pair<int, int>> common(widths.begin(), widths.end());
    std::sort(common.begin(), common.end(), [](auto a, auto b) { return a.second > b.second; });
    ASSERT_GE(common.size(), 2u);
    EXPECT_NEAR(std::abs(common[0].first - common[1].first), 17, 4)
        << common[0].first << " " << common[1].first;
}

TEST(Datum, OffshoreTheColumnBeginsWithTheSeaTheMudlineCrossesTheAreaAndTheTubingHangsFromTheWellhead) {
    test_support::TempDir dir;
    test_support::write_file(dir.file("well_data.json"), kOffshoreDocument);
    const auto run = test_support::run_program(dir.path(), "--format png,svg well_data.json");
    ASSERT_EQ(run.status, 0) << run.output;

    const auto strata = test_support::csv_lines(dir.file("stratigraphy_raw.csv"));
    ASSERT_GE(strata.size(), 3u);
    EXPECT_EQ(strata[1], "1,气隙,0.0,30.0");
    EXPECT_EQ(strata[2], "2,海水,30.0,300.0");
    const std::string completion = test_support::read_file(dir.file("completion_raw.csv"));
    EXPECT_TRUE(holds_text(completion, "油管,300.0,1900,73.0")) << completion;
    const std::string statement =
        "深度基准: RKB 转盘补心，高于海平面 30.0m；水深 270.0m，泥线 300.0m；井口位于泥线";
    EXPECT_TRUE(holds_text(test_support::read_file(dir.file("well_structure_report.md")), statement));
    const std::string svg = test_support::read_file(dir.file("well_structure_plot.svg"));
    EXPECT_TRUE(holds_text(svg, "海水"));
    EXPECT_TRUE(holds_text(svg, "泥线"));

    // The sea in light blue in the column; the mudline a dashed blue line over most of the area's
    // width; the tubing (dark blue) none of it above the mudline's row.
    const auto picture = render::png::read(dir.file("well_structure_plot.png"));
    const double pixels_per_cm = 300 / 2.54;
    int sea = 0, mudline_row = -1, tubing_top = -1;
    for (int y = 0; y < picture.height; ++y) {
        int line = 0;
        bool tubing = false;
        for (int x = 0; x < picture.width; ++x) {
            if (pixel_near(picture.at(x, y), 204, 233, 249, 6)) ++sea;
            if (pixel_near(picture.at(x, y), 0x1F, 0x6F, 0xB2, 30)) ++line;
            if (pixel_near(picture.at(x, y), 0, 0, 139, 20)) tubing = true;
        }
        if (mudline_row < 0 && line > 0.4 * 6.0 * pixels_per_cm) mudline_row = y;
        if (tubing_top < 0 && tubing) tubing_top = y;
    }
    EXPECT_GT(sea, 2000);
    ASSERT_GE(mudline_row, 0);
    // Within a few pixels: points between the top and the kickoff of a straight well take their
    // measured depths along the drawn length, not through the depth scale.
    EXPECT_GE(tubing_top, mudline_row - 20);
}

TEST(Datum, TheCheckNamesStringsThatStartInTheWrongPlaceForTheWellhead) {
    struct Case {
        const char* wellhead;
        double casing_top;
        const char* problem;  // empty: none
    };
    const Case cases[] = {
        {"mudline", 0,
         "套管顶部高于泥线井口: wellboreStructure.casingSections[0].topDepth_m = 0 < 泥线 300.0m"},
        {"surface", 100,
         "套管顶部在水中，低于水面井口: wellboreStructure.casingSections[0].topDepth_m = 100，海水段 "
         "30.0m–300.0m"},
        {"surface", 0, ""},
        {"mudline", 300, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wellhead + std::string(" ") + std::to_string(c.casing_top));
        std::string document = kOffshoreDocument;
        document.replace(document.find("\"mudline\""), 9, std::string("\"") + c.wellhead + "\"");
        const std::string top = "\"casingSections\": [{\"topDepth_m\": 300";
        document.replace(document.find(top), top.size(),
                         "\"casingSections\": [{\"topDepth_m\": " + std::to_string(int(c.casing_top)));
        // The segments follow the string's top.
        const std::string first = "{\"topDepth_m\": 300, \"bottomDepth_m\": 1200";
        document.replace(
            document.find(first), first.size(),
            "{\"topDepth_m\": " + std::to_string(int(c.casing_top)) + ", \"bottomDepth_m\": 1200");
        test_support::TempDir dir;
        test_support::write_file(dir.file("well_data.json"), document);
        const auto check = test_support::run_program(dir.path(), "--check well_data.json");
        if (*c.problem) {
            EXPECT_TRUE(holds_text(check.output, c.problem)) << check.output;
        } else {
            EXPECT_FALSE(holds_text(check.output, "套管顶部")) << check.output;
        }
    }
}

}  // namespace

TEST(Datum, AStratumStartingAboveTheMudlineStopsTheRunAndTheCheckAlike) {
    // Strata from 0 m, as written before the datum was added: the sea would be laid below them.
    for (const char* top : {"0", "150"}) {
        SCOPED_TRACE(top);
        test_support::TempDir dir;
        std::string document = kOffshoreDocument;
        const std::string first = "\"name\": \"上部\", \"topDepth_m\": 300";
        document.replace(document.find(first), first.size(),
                         "\"name\": \"上部\", \"topDepth_m\": " + std::string(top));
        test_support::write_file(dir.file("well_data.json"), document);
        const std::string problem =
            "地层顶部高于泥线: stratigraphy[0].topDepth_m = " + std::string(top) + " < 泥线 300.0m";
        const auto run = test_support::run_program(dir.path(), "--no-window well_data.json");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(holds_text(run.output, problem)) << run.output;
        EXPECT_FALSE(test_support::file_exists(dir.file("well_structure_plot.png")));
        const auto check = test_support::run_program(dir.path(), "--check well_data.json");
        EXPECT_EQ(check.status, 1);
        EXPECT_TRUE(holds_text(check.output, problem)) << check.output;
    }
}

TEST(TaperedString, ItsCementIsKeptAndTheStringsBelowKeepTheirLayers) {
    // The tapered string is the 4th by shoe depth, the 7" liner below it the 5th.
    test_support::TempDir dir;
    std::string document = test_support::read_file(test_support::example("offshore_survey_well.json"));
    const std::string tapered = "\"bottomDepth_m\": 2695, \"segments\"";
    document.replace(document.find(tapered), tapered.size(),
                     "\"bottomDepth_m\": 2695, \"cementTop_m\": 1200, \"segments\"");
    const std::string liner = "\"od_mm\": 177.8";
    document.replace(document.find(liner), liner.size(), "\"od_mm\": 177.8, \"cementTop_m\": 2600");
    test_support::write_file(dir.file("well_data.json"), document);
    const auto run = test_support::run_program(dir.path(), "well_data.json");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto cement = test_support::csv_lines(dir.file("cement_raw.csv"));
    ASSERT_EQ(cement.size(), 3u) << test_support::read_file(dir.file("cement_raw.csv"));
    EXPECT_EQ(cement[1].rfind("1,4,1200,2695,244.5,", 0), 0u) << cement[1];
    EXPECT_EQ(cement[2].rfind("2,5,2600,3025,177.8,", 0), 0u) << cement[2];
    EXPECT_TRUE(holds_text(test_support::read_file(dir.file("well_structure_report.md")),
                           "| 4 | 244.5 | 1200 | 2695 |"));
}

TEST(SurveyedWell, ThePathReachesAHoleDeeperThanTotalDepthAndTheSurvey) {
    // Survey and total depth end at 3030 m, the 8 1/2" hole at 3200 m.
    test_support::TempDir dir;
    std::string document = test_support::read_file(test_support::example("offshore_survey_well.json"));
    const std::string hole = "\"topDepth_m\": 2700, \"bottomDepth_m\": 3030";
    document.replace(document.find(hole), hole.size(), "\"topDepth_m\": 2700, \"bottomDepth_m\": 3200");
    test_support::write_file(dir.file("well_data.json"), document);
    const auto run = test_support::run_program(dir.path(), "well_data.json");
    ASSERT_EQ(run.status, 0) << run.output;
    const Table location = platform::csv::read_table(dir.file("location.csv"));
    const std::size_t last = location.rows() - 2;  // the row before the predicted bottom
    EXPECT_NEAR(*location.number(last, "实际深度_m"), 3200, 1e-9);
    EXPECT_TRUE(location.number(last, "第5层井筒外侧横坐标").has_value());
}

TEST(SurveyedWell, ATargetBeyondTheEndOfThePathIsWarnedAboutNotDroppedSilently) {
    test_support::TempDir dir;
    std::string document = test_support::read_file(test_support::example("offshore_survey_well.json"));
    const std::string target = "\"targetPointA_m\": 2700";
    document.replace(document.find(target), target.size(), "\"targetPointA_m\": 3500");
    test_support::write_file(dir.file("well_data.json"), document);
    const auto run = test_support::run_program(dir.path(), "well_data.json");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(holds_text(run.output, "⚠️ A点 3500.0m 深于轨迹末端 3030.0m，未在轨迹上标出"))
        << run.output;
}
