// SPDX-License-Identifier: Apache-2.0
// Geometry that must hold for every well: generated wells of every kind are run through the
// program, and their measured depths and drawn outlines are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/csv.hpp"
#include "platform/json.hpp"
#include "support/test_support.hpp"

namespace well_geometry {

using platform::json::Json;

// A small generator of its own: the standard distributions differ between libraries.
class Dice {
 public:
    explicit Dice(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
    double real(double low, double high) { return low + (high - low) * unit(); }
    int whole(int low, int high) { return low + int(unit() * (high - low + 1)); }

 private:
    double unit() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return double((state_ * 2685821657736338717ull) >> 11) / double(1ull << 53);
    }
    std::uint64_t state_;
};

enum class Kind { Straight, Deviated, Horizontal };
enum class TargetA { MeasuredAndVertical, MeasuredOnly, VerticalOnly };

struct WellShape {
    Kind kind;
    TargetA target_a;
    bool has_b;
    bool tight_arc;
    int seed;
};

double rounded(double metres) { return std::round(metres * 10) / 10; }

// A document for the shape; the deepest depth any section reaches is its total depth.
Json generated_well(const WellShape& shape) {
    Dice dice(std::uint64_t(shape.seed) + 7);
    const double kickoff = rounded(dice.real(400, 2500));
    const double theta_deg = shape.kind == Kind::Horizontal ? 90.0 : rounded(dice.real(8, 89));
    const double theta = theta_deg * M_PI / 180;
    // A tight arc is narrower than the widest holes on the drawing, about 360 m to the centimetre.
    const double radius = shape.tight_arc ? dice.real(40, 250) : dice.real(500, 2500);
    const double target_a = rounded(kickoff + radius * theta);
    const double vertical = rounded(kickoff + radius * std::sin(theta));
    const double tangent = rounded(dice.real(50, 1500));
    const double end = shape.kind == Kind::Straight ? rounded(dice.real(1000, 5000)) : target_a + tangent;
    const double total = end;

    Json deviation = Json::object();
    if (shape.kind != Kind::Straight) {
        deviation["kickoffPoint_m"] = kickoff;
        deviation["deviationAngle_deg"] = theta_deg;
        deviation["targetPointA_m"] = shape.target_a == TargetA::VerticalOnly ? Json() : Json(target_a);
        if (shape.target_a != TargetA::MeasuredOnly) deviation["targetPointA_verticalDepth_m"] = vertical;
        if (shape.has_b) deviation["targetPointB_m"] = end;
    }

    Json strata = Json::array();
    const int layers = dice.whole(1, 6);
    for (int i = 0; i < layers; ++i)
        strata.push_back({{"name", "地层" + std::to_string(i + 1)},
                          {"topDepth_m", rounded(total * i / layers)},
                          {"bottomDepth_m", i + 1 == layers ? total : rounded(total * (i + 1) / layers)}});

    // Holes split the well from the surface down, each narrower than the one above; a casing
    // string stands in each of the first holes, from the surface or hung from the one before.
    const int holes = dice.whole(1, 15);
    const int casings = dice.whole(0, std::min(holes, 15));
    std::vector<double> bounds = {0};
    for (int i = 1; i < holes; ++i)
        bounds.push_back(rounded(total * i / holes + dice.real(-0.3, 0.3) * total / holes));
    bounds.push_back(total);
    Json hole_sections = Json::array(), casing_sections = Json::array();
    double diameter = dice.real(500, 700);
    for (int i = 0; i < holes; ++i) {
        hole_sections.push_back({{"topDepth_m", bounds[i]},
                                 {"bottomDepth_m", bounds[i + 1]},
                                 {"diameter_mm", rounded(diameter)},
                                 {"note_in", "井段" + std::to_string(i + 1)}});
        if (i < casings) {
            const double top = i > 0 && dice.whole(0, 2) == 0 ? rounded(bounds[i] - 50) : 0.0;
            casing_sections.push_back({{"topDepth_m", std::max(0.0, top)},
                                       {"bottomDepth_m", rounded(bounds[i + 1] - dice.real(0, 5))},
                                       {"od_mm", rounded(diameter * 0.8)},
                                       {"note_in", "套管" + std::to_string(i + 1)}});
        }
        diameter *= dice.real(0.7, 0.9);
    }

    static const char* const kinds[] = {"straight well", "deviated well", "horizontal well"};
    Json document = {{"wellName", "生成井" + std::to_string(shape.seed)},
                     {"wellType", kinds[int(shape.kind)]},
                     {"totalDepth_m", total}};
    if (shape.kind != Kind::Straight) document["deviationData"] = deviation;
    document["stratigraphy"] = strata;
    document["drillingFluidAndPressure"] =
        Json::array({{{"topDepth_m", 0.0},
                      {"bottomDepth_m", total},
                      {"porePressure_gcm3", 1.1},
                      {"pressureWindow_gcm3", {{"min", 1.15}, {"max", 1.3}}}}});
    document["wellboreStructure"] = {{"holeSections", hole_sections}, {"casingSections", casing_sections}};
    document["legendConfig"] = {{"fill", dice.whole(0, 1) == 1}};
    return document;
}

using Polyline = std::vector<std::pair<double, double>>;

// The points of every polyline of the SVG drawn from straight pieces whose attributes hold
// `attribute`, with at least `fewest` points.
std::vector<Polyline> svg_polylines(const std::string& svg, const std::string& attribute = "",
                                    std::size_t fewest = 4) {
    std::vector<Polyline> lines;
    // Found by hand: a regular expression recurses once a character, and a long path overflows
    // the stack of a sanitized build.
    const std::string open = "<path d=\"";
    for (std::size_t start = svg.find(open); start != std::string::npos; start = svg.find(open, start + 1)) {
        const std::size_t d_begin = start + open.size();
        const std::size_t d_end = svg.find('"', d_begin);
        const std::size_t tag_end = d_end == std::string::npos ? d_end : svg.find('>', d_end);
        if (tag_end == std::string::npos) break;
        if (svg.substr(d_end + 1, tag_end - d_end - 1).find(attribute) == std::string::npos) continue;
        const std::string d = svg.substr(d_begin, d_end - d_begin);
        if (d.find_first_not_of("ML0123456789.-eZ ") != std::string::npos) continue;
        std::vector<std::pair<double, double>> points;
        std::size_t at = 0;
        while (at < d.size()) {
            const char command = d[at];
            if (command == 'Z') {
                if (!points.empty()) points.push_back(points.front());
                ++at;
                continue;
            }
            if (command == ' ') {
                ++at;
                continue;
            }
            std::size_t used = 0;
            const double x = std::stod(d.substr(at + 1), &used);
            at += 1 + used;
            const double y = std::stod(d.substr(at), &used);
            at += used;
            points.push_back({x, y});
        }
        if (points.size() >= fewest) lines.push_back(points);
    }
    return lines;
}

// Where a polyline crosses itself: two pieces that are not neighbours and cross properly.
std::optional<std::string> self_crossing(const Polyline& line) {
    const std::size_t pieces = line.size() - 1;
    const bool closed = line.front() == line.back();
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto [ax, ay] = line[i];
        const auto [bx, by] = line[i + 1];
        const double rx = bx - ax, ry = by - ay;
        if (rx == 0 && ry == 0) continue;
        for (std::size_t j = i + 2; j < pieces; ++j) {
            if (closed && i == 0 && j + 1 == pieces) continue;
            const auto [cx, cy] = line[j];
            const auto [dx, dy] = line[j + 1];
            const double sx = dx - cx, sy = dy - cy;
            if (sx == 0 && sy == 0) continue;
            if (std::max(ax, bx) < std::min(cx, dx) || std::max(cx, dx) < std::min(ax, bx) ||
                std::max(ay, by) < std::min(cy, dy) || std::max(cy, dy) < std::min(ay, by))
                continue;
            const double denominator = rx * sy - ry * sx;
            if (std::fabs(denominator) < 1e-9) continue;
            const double t = ((cx - ax) * sy - (cy - ay) * sx) / denominator;
            const double u = ((cx - ax) * ry - (cy - ay) * rx) / denominator;
            constexpr double kEnd = 1e-6;
            if (t > kEnd && t < 1 - kEnd && u > kEnd && u < 1 - kEnd)
                return "piece " + std::to_string(i) + " crosses piece " + std::to_string(j) + " of " +
                       std::to_string(pieces) + " near (" + std::to_string(ax + t * rx) + ", " +
                       std::to_string(ay + t * ry) + ")pt";
        }
    }
    return std::nullopt;
}

struct WellRun {
    test_support::RunResult run;
    std::vector<double> depths;  // 实际深度_m of every row of location.csv
    std::string svg;
};

WellRun run_well(const test_support::TempDir& dir, const Json& document) {
    test_support::write_file(dir.file("well.json"), document.dump(2));
    WellRun result;
    result.run = test_support::run_program(dir.path(), "--no-window --format svg -o out well.json");
    if (!test_support::file_exists(dir.file("out/location.csv"))) return result;
    const platform::csv::Table location = platform::csv::read_table(dir.file("out/location.csv"));
    for (std::size_t row = 0; row < location.rows(); ++row)
        result.depths.push_back(location.number(row, "实际深度_m").value_or(std::nan("")));
    if (test_support::file_exists(dir.file("out/well_structure_plot.svg")))
        result.svg = test_support::read_file(dir.file("out/well_structure_plot.svg"));
    return result;
}

std::string shape_name(const WellShape& shape) {
    static const char* const kinds[] = {"straight", "deviated", "horizontal"};
    static const char* const targets[] = {"A with its vertical depth", "A without its vertical depth",
                                          "A by its vertical depth only"};
    return std::string(kinds[int(shape.kind)]) + ", " + targets[int(shape.target_a)] +
           (shape.has_b ? ", with B" : ", without B") + (shape.tight_arc ? ", tight arc" : ", gentle arc") +
           ", seed " + std::to_string(shape.seed);
}

TEST(WellGeometry, EveryGeneratedWellHasForwardDepthsToItsBottomAndOutlinesThatNeverCrossThemselves) {
    std::vector<WellShape> shapes;
    int seed = 0;
    for (int repeat = 0; repeat < 2; ++repeat) {
        for (int s = 0; s < 2; ++s)
            shapes.push_back({Kind::Straight, TargetA::MeasuredOnly, false, false, seed++});
        for (const Kind kind : {Kind::Deviated, Kind::Horizontal})
            for (const TargetA target :
                 {TargetA::MeasuredAndVertical, TargetA::MeasuredOnly, TargetA::VerticalOnly})
                for (const bool has_b : {true, false})
                    for (const bool tight : {false, true})
                        shapes.push_back({kind, target, has_b, tight, seed++});
    }

    for (const WellShape& shape : shapes) {
        SCOPED_TRACE(shape_name(shape));
        const Json document = generated_well(shape);
        test_support::TempDir dir;
        const WellRun well = run_well(dir, document);
        ASSERT_EQ(well.run.status, 0) << document.dump(2) << "\n" << well.run.output;
        ASSERT_FALSE(well.depths.empty()) << well.run.output;

        for (std::size_t row = 1; row < well.depths.size(); ++row) {
            EXPECT_GE(well.depths[row], well.depths[row - 1]) << "row " << row + 1;
            if (well.depths[row] < well.depths[row - 1]) break;
        }
        const double total = document["totalDepth_m"].get<double>();
        EXPECT_GE(well.depths.back(), total - 0.005);

        ASSERT_FALSE(well.svg.empty());
        const auto lines = svg_polylines(well.svg);
        EXPECT_GT(lines.size(), 0u);
        for (const auto& line : lines) {
            const auto crossing = self_crossing(line);
            EXPECT_FALSE(crossing) << *crossing;
            if (crossing) break;
        }
    }
}

// The wells, small and named. Mapped depths: the strata split the well evenly, so the
// drawing holds the total depth in 10 cm.
Json named_well(const std::string& type, const Json& deviation, const Json& holes, const Json& casings,
                double total) {
    return Json{
        {"wellName", "命名井"},
        {"wellType", type},
        {"totalDepth_m", total},
        {"deviationData", deviation},
        {"stratigraphy",
         Json::array({{{"name", "上部"}, {"topDepth_m", 0.0}, {"bottomDepth_m", total / 2}},
                      {{"name", "下部"}, {"topDepth_m", total / 2}, {"bottomDepth_m", total}}})},
        {"drillingFluidAndPressure", Json::array({{{"topDepth_m", 0.0},
                                                   {"bottomDepth_m", total},
                                                   {"porePressure_gcm3", 1.1},
                                                   {"pressureWindow_gcm3", {{"min", 1.15}, {"max", 1.3}}}}})},
        {"wellboreStructure", {{"holeSections", holes}, {"casingSections", casings}}},
        {"legendConfig", Json::object()}};
}

Json section(double top, double bottom, const char* key, double mm, const char* note) {
    return {{"topDepth_m", top}, {"bottomDepth_m", bottom}, {key, mm}, {"note_in", note}};
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(WellGeometry, AWellWithoutTargetBRunsItsTangentOnToTheBottomOfItsStrings) {
    test_support::TempDir dir;
    const Json document = named_well(
        "deviated well", {{"kickoffPoint_m", 900}, {"deviationAngle_deg", 25}, {"targetPointA_m", 1700}},
        Json::array({section(0, 2500, "diameter_mm", 215.9, "8 1/2\"")}),
        Json::array({section(0, 2500, "od_mm", 139.7, "5 1/2\"")}), 2500);
    const WellRun well = run_well(dir, document);
    ASSERT_EQ(well.run.status, 0) << well.run.output;
    // Once in the stages; the summary repeats it.
    const std::string stages = well.run.output.substr(0, well.run.output.find("流水线执行总结"));
    EXPECT_EQ(count_of(stages, "⚠️ 缺少目标点B: 稳斜段从A点沿 25.0° 延伸至最深深度 2500.0m"), 1u)
        << well.run.output;
    EXPECT_EQ(well.run.output.find("直井模式"), std::string::npos);
    EXPECT_EQ(well.run.output.find("缺少必要的deviationData字段"), std::string::npos);

    const platform::csv::Table location = platform::csv::read_table(dir.file("out/location.csv"));
    ASSERT_EQ(location.rows(), 325u);
    const std::size_t b = location.rows() - 2;
    EXPECT_EQ(location.text(b, "是否为关键点").value_or(""), "B点");
    EXPECT_EQ(location.raw(b, location.index("实际深度_m")), "2500.00");
    EXPECT_EQ(location.raw(b, location.index("偏移角")), "25.00");
    for (const char* wall : {"第1层井筒外侧纵坐标", "第1层套管内侧横坐标"})
        EXPECT_TRUE(location.number(b, wall)) << wall;
    // The casing ends at the bottom of the drawing, 10 cm down, not one step below the kickoff.
    double deepest = 0;
    for (std::size_t row = 0; row < location.rows(); ++row)
        deepest = std::max(deepest, location.number(row, "第1层套管外侧纵坐标").value_or(0));
    EXPECT_GT(deepest, 9.5);
}

TEST(WellGeometry, ASectionBelowTheLastPointIsAnErrorNamingIt) {
    test_support::TempDir dir;
    const Json document = named_well("deviated well",
                                     {{"kickoffPoint_m", 900},
                                      {"deviationAngle_deg", 25},
                                      {"targetPointA_m", 1700},
                                      {"targetPointB_m", 2000}},
                                     Json::array({section(0, 2000, "diameter_mm", 215.9, "8 1/2\"")}),
                                     Json::array({section(0, 3000, "od_mm", 139.7, "5 1/2\"")}), 3000);
    const WellRun well = run_well(dir, document);
    EXPECT_NE(well.run.status, 0);
    EXPECT_NE(well.run.output.find("❌ 轨迹点生成失败: 轨迹点只到 "), std::string::npos) << well.run.output;
    EXPECT_NE(well.run.output.find("到不了第1层套管 (5 1/2\")的底部 3000.0m"), std::string::npos)
        << well.run.output;
    EXPECT_FALSE(test_support::file_exists(dir.file("out/location.csv")));
}

TEST(WellGeometry, TargetAByItsVerticalDepthAloneGetsItsDepthFromThePathAndOutlinesInPathOrder) {
    test_support::TempDir dir;
    const Json document = named_well("deviated well",
                                     {{"kickoffPoint_m", 1500},
                                      {"deviationAngle_deg", 40},
                                      {"targetPointA_m", nullptr},
                                      {"targetPointA_verticalDepth_m", 2100},
                                      {"targetPointB_m", 3000}},
                                     Json::array({section(0, 600, "diameter_mm", 444.5, "17 1/2\""),
                                                  section(600, 3000, "diameter_mm", 215.9, "8 1/2\"")}),
                                     Json::array({section(0, 600, "od_mm", 339.7, "13 3/8\""),
                                                  section(0, 3000, "od_mm", 139.7, "5 1/2\"")}),
                                     3000);
    const WellRun well = run_well(dir, document);
    ASSERT_EQ(well.run.status, 0) << well.run.output;
    // A lies 2.1722 cm of arc below the kickoff at 5 cm, on a drawing of 300 m to the centimetre.
    EXPECT_NE(well.run.output.find("⚠️ A点没有实际井深，按轨迹长度推算为 2151.66m"),
              std::string::npos)
        << well.run.output;
    for (std::size_t row = 1; row < well.depths.size(); ++row)
        ASSERT_GE(well.depths[row], well.depths[row - 1]);
    // Down the outer wall of the 8 1/2" hole the drawing only goes down.
    const auto outlines = svg_polylines(well.svg, "stroke=\"#808080\"", 20);
    ASSERT_FALSE(outlines.empty());
    for (const Polyline& outline : outlines) {
        EXPECT_FALSE(self_crossing(outline));
        std::size_t deepest = 0;
        for (std::size_t k = 0; k < outline.size(); ++k)
            if (outline[k].second > outline[deepest].second) deepest = k;
        for (std::size_t k = 1; k <= deepest; ++k) EXPECT_GE(outline[k].second, outline[k - 1].second - 1e-3);
    }
}

TEST(WellGeometry, ABuildTighterThanTheHoleFollowsTheEnvelopeInThePointFileAndThePicture) {
    // Kickoff 2586 m, 87.7° within the 12 1/4" hole, the 9 5/8" shoe at 3179 m.
    test_support::TempDir dir;
    const Json document = named_well(
        "deviated well",
        {{"kickoffPoint_m", 2586},
         {"deviationAngle_deg", 87.7},
         {"targetPointA_m", 2900},
         {"targetPointA_verticalDepth_m", 2700},
         {"targetPointB_m", 3600}},
        Json::array({section(0, 500, "diameter_mm", 444.5, "17 1/2\""),
                     section(500, 3180, "diameter_mm", 311.1, "12 1/4\""),
                     section(3180, 3600, "diameter_mm", 215.9, "8 1/2\"")}),
        Json::array({section(0, 500, "od_mm", 339.7, "13 3/8\""), section(0, 3179, "od_mm", 244.5, "9 5/8\""),
                     section(3000, 3600, "od_mm", 177.8, "7\" liner")}),
        3600);
    const WellRun well = run_well(dir, document);
    ASSERT_EQ(well.run.status, 0) << well.run.output;
    const platform::csv::Table location = platform::csv::read_table(dir.file("out/location.csv"));
    for (const char* wall : {"第2层井筒内侧纵坐标", "第2层井筒外侧纵坐标", "第2层套管内侧纵坐标"}) {
        SCOPED_TRACE(wall);
        std::optional<double> above;
        for (std::size_t row = 0; row < location.rows(); ++row) {
            const auto y = location.number(row, wall);
            if (!y) continue;
            if (above) {
                EXPECT_GE(*y, *above) << "row " << row + 1;
            }
            above = y;
        }
    }
    for (const Polyline& line : svg_polylines(well.svg)) EXPECT_FALSE(self_crossing(line));
}

// The angle between the direction of a piece and a unit vector, in degrees, 0 to 90.
double angle_to(const Polyline& piece, double ux, double uy) {
    const double dx = piece[1].first - piece[0].first, dy = piece[1].second - piece[0].second;
    return std::acos(std::min(1.0, std::fabs(dx * ux + dy * uy) / std::hypot(dx, dy))) * 180 / M_PI;
}

TEST(WellGeometry, CementTopPerforationsAndPackersStandAcrossAnInclinedHole) {
    test_support::TempDir dir;
    const WellRun well = run_well(dir, platform::json::load(test_support::example("production_well.json")));
    ASSERT_EQ(well.run.status, 0) << well.run.output;
    const platform::csv::Table location = platform::csv::read_table(dir.file("out/location.csv"));
    // The path's normal at a depth, from the point nearest to it.
    auto normal_at = [&](double metres) {
        std::size_t best = 0;
        for (std::size_t row = 0; row < location.rows(); ++row)
            if (std::fabs(well.depths[row] - metres) < std::fabs(well.depths[best] - metres)) best = row;
        return std::make_pair(*location.number(best, "方向向量横坐标"),
                              *location.number(best, "方向向量纵坐标"));
    };
    const auto [px, py] = normal_at(2765);  // perforated 2720-2810 m and the packer at 2650 m, on the tangent
    const auto strokes = svg_polylines(well.svg, "stroke=\"#ff0000\" stroke-width=\"1\"", 2);
    ASSERT_GE(strokes.size(), 6u);
    for (const Polyline& stroke : strokes) EXPECT_LT(angle_to(stroke, px, py), 1.0);

    const auto packers = svg_polylines(well.svg, "fill=\"#000000\" stroke=\"#000000\"", 4);
    ASSERT_EQ(packers.size(), 2u);
    for (const Polyline& packer : packers)
        for (std::size_t k = 0; k + 1 < packer.size(); ++k) {
            const double across = angle_to({packer[k], packer[k + 1]}, px, py);
            EXPECT_TRUE(across < 1.0 || across > 89.0) << across;
        }

    // The 5 1/2" string is cemented from 1900 m, in the build: its top edges follow the normal
    // there, the hatch runs at 45°.
    const auto [cx, cy] = normal_at(1900);
    ASSERT_GT(std::fabs(cx * 0.0 + cy * 1.0), 0.1);  // the normal there is not level
    int edges = 0;
    for (const Polyline& line : svg_polylines(well.svg, "stroke=\"#808080\" stroke-width=\"0.5\"", 2)) {
        const double to_hatch =
            std::min(angle_to(line, M_SQRT1_2, M_SQRT1_2), angle_to(line, M_SQRT1_2, -M_SQRT1_2));
        if (to_hatch < 1.0 || angle_to(line, 1, 0) < 0.5) continue;
        ++edges;
        EXPECT_LT(angle_to(line, cx, cy), 1.0);
    }
    EXPECT_EQ(edges, 2);
}

}  // namespace well_geometry
