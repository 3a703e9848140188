// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/csv.hpp"
#include "plot_fixture.hpp"
#include "plot_well/plot_well.hpp"
#include "support/test_support.hpp"

using plot_fixture::Deviation;
using plot_fixture::Picture;
using plot_fixture::PlotInputs;
using plot_well::StratigraphyPlotter;
using test_support::CaptureStdout;

namespace {

using test_support::contains;

platform::csv::Table table_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return platform::csv::parse_table(text);
}

const std::string kHoleWalls =
    ",第1层井筒,第1层井筒外侧横坐标,第1层井筒外侧纵坐标,第1层井筒内侧横坐标,第1层井筒内侧纵坐标,"
    "第1层套管外侧横坐标";

struct VirtualCase {
    const char* what;
    std::vector<std::string> location;  // empty: no file
    std::optional<std::pair<double, double>> point;
    std::string expected_line;
};

TEST(VirtualPoint, IsTheLargestXAndTheLargestYOverTheHoleWallCellsThatHoldValues) {
    const std::string header = plot_fixture::kLocationFixed + kHoleWalls;
    const std::string fixed = "1,插入点,x,8.6,1.0,100.0,0.0,,,1.0,-0.0";
    const VirtualCase cases[] = {
        {"first cells empty, diameter and casing columns ignored",
         {header, fixed + ",,,,,,", fixed + ",50.0,8.3,2.0,8.9,2.0,30.0",
          fixed + ",50.0,8.2,5.5,9.1,5.0,30.0"},
         std::pair{9.1, 5.5},
         "✓ 从location.csv计算虚拟点坐标: (9.1000, 5.5000)cm"},
        {"a column that is not numeric",
         {header, fixed + ",0.4,abc,2.0,8.9,2.0,1.0", fixed + ",0.4,8.2,5.5,9.1,5.0,1.0"},
         std::pair{9.1, 5.5},
         "⚠️ 处理列 第1层井筒外侧横坐标 时出错: "},
        {"no hole columns", plot_fixture::bare_location(), std::nullopt, "⚠️ 未找到井筒坐标列"},
        {"no hole wall values",
         {header, fixed + ",,,,,,1.0"},
         std::nullopt,
         "⚠️ 未找到有效的井筒坐标数据"},
        {"no file", {}, std::nullopt, "⚠️ 计算虚拟点坐标失败: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlotInputs inputs(plot_fixture::document("straight well"));
        if (c.location.empty()) {
            std::remove(inputs.file("location.csv").c_str());
        } else {
            inputs.write("location.csv", c.location);
        }
        StratigraphyPlotter plotter;
        CaptureStdout out;
        const auto point = plotter._calculate_virtual_point_from_location();
        const std::string text = out.text();
        EXPECT_TRUE(contains(text, c.expected_line)) << text;
        ASSERT_EQ(point.has_value(), c.point.has_value());
        if (point) {
            EXPECT_DOUBLE_EQ(point->x, c.point->first);
            EXPECT_DOUBLE_EQ(point->y, c.point->second);
        }
    }
}

// The dashed path's gaps are shorter than 0.12 cm, so one of two points that far apart is red.
bool dashed_red_at(const Picture& picture, double x, double y) {
    return plot_fixture::is_red(picture.at(x, y)) || plot_fixture::is_red(picture.at(x, y + 0.12));
}

// A plotter set up as the stage would be for the given layout.
StratigraphyPlotter plotter_for(const std::string& well_type, bool horizontal) {
    StratigraphyPlotter plotter;
    plotter.well_type = well_type;
    plotter.is_horizontal_well = horizontal;
    plotter.trajectory_width_cm = well_type == "straight well" ? 6.0 : horizontal ? 12.0 : 9.0;
    plotter.total_depth_m = 2500;
    return plotter;
}

double area_width(const StratigraphyPlotter& plotter) {
    return plotter.layer_width_cm + plotter.drilling_fluid_width_cm + plotter.trajectory_width_cm;
}

struct GeometryCase {
    const char* what;
    bool horizontal;
    Deviation deviation;
    double radius, theta_deg, a_x, a_y, b_x, b_y, extend_x, extend_y;
    std::vector<std::string> lines;
};

Deviation with(std::string Deviation::*field, std::string value) {
    Deviation d;
    d.*field = std::move(value);
    return d;
}

TEST(TrajectoryDrawing, ThePathIsRecomputedFromTheMappedParameters) {
    const double s30 = 0.5, c30 = std::sqrt(3.0) / 2;
    const double a30_x = 12.6 - 4 * c30;
    const double fallback_r = 3.0 / 3.1415;
    const double fallback_x = 8.6 + fallback_r * (1 - c30), fallback_y = 4.0 + fallback_r * s30;
    const GeometryCase cases[] = {
        {"deviated at 30 degrees",
         false,
         Deviation{},
         4.0,
         30.0,
         a30_x,
         6.0,
         a30_x + 2 * s30,
         6.0 + 2 * c30,
         a30_x + 2.2 * s30,
         6.0 + 2.2 * c30,
         {"✓ 辅助圆半径 R = (6.0000 - 4.0000) / sin(30.0°) = 4.0000cm\n✓ 辅助圆圆心坐标 = (12.6000, "
          "4.0000)cm\n"
          "✓ A点坐标 = (9.1359, 6.0000)cm\n"}},
        {"laid out as horizontal at 89.5",
         true,
         with(&Deviation::angle, "89.5"),
         2.0,
         90.0,
         10.6,
         6.0,
         12.6,
         6.0,
         12.8,
         6.0,
         {"✓ 辅助圆半径 R = (6.0000 - 4.0000) / sin(90.0°) = 2.0000cm", "✓ A点坐标 = (10.6000, 6.0000)cm"}},
        {"without an A vertical depth",
         false,
         with(&Deviation::vertical, "null"),
         fallback_r,
         30.0,
         fallback_x,
         fallback_y,
         fallback_x + 2 * s30,
         fallback_y + 2 * c30,
         fallback_x + 2.2 * s30,
         fallback_y + 2.2 * c30,
         {"⚠️  未找到A点垂深，使用降级方法计算半径: 0.9550cm"}},
        {"A-B distance 0",
         false,
         with(&Deviation::distance, "0.0"),
         4.0,
         30.0,
         a30_x,
         6.0,
         a30_x,
         6.0,
         a30_x,
         6.0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlotInputs inputs(plot_fixture::document("deviated well"));
        auto plotter = plotter_for("deviated well", c.horizontal);
        auto figure = plot_fixture::frame(area_width(plotter), 10.0);
        CaptureStdout out;
        const auto result = plotter.draw_trajectory_design(
            figure, table_of(plot_fixture::deviation_lines(c.deviation)), 10.0, std::nullopt, nullptr);
        const std::string text = out.text();
        ASSERT_TRUE(result.has_value()) << text;
        for (const auto& line : c.lines) EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
        EXPECT_NEAR(result->radius, c.radius, 1e-12);
        EXPECT_NEAR(result->deviation_angle_rad, c.theta_deg * std::numbers::pi / 180, 1e-12);
        EXPECT_NEAR(result->kickoff_depth, 4.0, 1e-12);
        EXPECT_NEAR(result->aux_x, 8.6 + c.radius, 1e-12);
        EXPECT_NEAR(result->aux_y, 4.0, 1e-12);
        EXPECT_NEAR(result->a_x, c.a_x, 1e-12);
        EXPECT_NEAR(result->a_y, c.a_y, 1e-12);
        EXPECT_NEAR(result->b_x, c.b_x, 1e-12);
        EXPECT_NEAR(result->b_y, c.b_y, 1e-12);
        EXPECT_NEAR(result->extend_x, c.extend_x, 1e-12);
        EXPECT_NEAR(result->extend_y, c.extend_y, 1e-12);
    }
}

TEST(TrajectoryDrawing, AStraightWellStopsAtTheMappedTotalDepth) {
    PlotInputs inputs(plot_fixture::document("straight well"));
    auto plotter = plotter_for("straight well", false);
    auto figure = plot_fixture::frame(area_width(plotter), 10.0);
    CaptureStdout out;
    const auto result = plotter.draw_trajectory_design(figure, {}, 10.0, std::nullopt, nullptr);
    const std::string text = out.text();
    ASSERT_TRUE(result.has_value()) << text;
    EXPECT_TRUE(contains(text, "✓ 直井模式：造斜点设置为总井深 2500m (映射深度: 10.0000cm)")) << text;
    EXPECT_DOUBLE_EQ(result->kickoff_depth, 10.0);
    EXPECT_DOUBLE_EQ(result->a_y, 10.0);
    EXPECT_DOUBLE_EQ(result->a_x, 8.6);
    EXPECT_DOUBLE_EQ(result->aux_y, 10.0);
    EXPECT_DOUBLE_EQ(result->extend_y, 10.0);
    EXPECT_EQ(result->radius, 0.0);
    EXPECT_EQ(result->deviation_angle_rad, 0.0);

    const Picture picture =
        plot_fixture::saved(figure, inputs.file("straight.png"), area_width(plotter), 10.0);
    EXPECT_TRUE(dashed_red_at(picture, 8.6, 0.5));
    EXPECT_TRUE(dashed_red_at(picture, 8.6, 9.5));
    EXPECT_FALSE(dashed_red_at(picture, 9.0, 5.0));
}

TEST(TrajectoryDrawing, IncompleteRowsGiveNoResult) {
    PlotInputs inputs(plot_fixture::document("deviated well", plot_fixture::kDeviationData));
    auto rows = plot_fixture::deviation_lines({});
    rows.pop_back();  // AB点距离
    auto plotter = plotter_for("deviated well", false);
    auto figure = plot_fixture::frame(area_width(plotter), 10.0);
    CaptureStdout out;
    EXPECT_FALSE(plotter.draw_trajectory_design(figure, table_of(rows), 10.0, std::nullopt, nullptr));
    EXPECT_TRUE(contains(out.text(), "❌ 井眼轨迹数据不完整\n"));

    plot_fixture::write_csv(inputs.file("deviationData.csv"), rows);
    inputs.write("location.csv", plot_fixture::bare_location());
    StratigraphyPlotter stage;
    CaptureStdout stage_out;
    stage.process();
    EXPECT_TRUE(contains(stage_out.text(), "❌ 绘图失败: ")) << stage_out.text();
    EXPECT_FALSE(test_support::file_exists(inputs.file("well_structure_plot.png")));
}

bool all_red_around(const Picture& picture, double x, double y) {
    for (int i = 0; i < 8; ++i) {
        const double phi = i * std::numbers::pi / 4;
        if (!plot_fixture::is_red(picture.at(x + 0.08 * std::cos(phi), y + 0.08 * std::sin(phi))))
            return false;
    }
    return true;
}

bool is_blue(const Picture::Rgb& c) { return c.b > 200 && c.r < 60 && c.g < 60; }
bool is_purple(const Picture::Rgb& c) { return c.r > 90 && c.b > 90 && c.g < 60 && std::abs(c.r - c.b) < 40; }

bool any_purple(const Picture& picture, double x0, double x1, double y0, double y1) {
    for (int x = picture.px(x0); x <= picture.px(x1); ++x)
        for (int y = picture.py(y0); y <= picture.py(y1); ++y)
            if (is_purple(picture.pixel(x, y))) return true;
    return false;
}

struct Drawn {
    Picture picture;
    std::string text;
};

Drawn draw(StratigraphyPlotter& plotter, const Deviation& deviation, const PlotInputs& inputs,
           std::optional<plot_well::VirtualPoint> virtual_point = std::nullopt,
           bool draw_virtual_point = false) {
    auto figure = plot_fixture::frame(area_width(plotter), 10.0);
    CaptureStdout out;
    plotter.draw_trajectory_design(figure, table_of(plot_fixture::deviation_lines(deviation)), 10.0,
                                   virtual_point, nullptr, draw_virtual_point);
    std::string text = out.text();
    return {plot_fixture::saved(figure, inputs.file("path.png"), area_width(plotter), 10.0), text};
}

TEST(TrajectoryPicture, ArcTangentAndTheRedDotsOfAAndBFollowTheGeometry) {
    PlotInputs inputs(plot_fixture::document("deviated well"));
    auto plotter = plotter_for("deviated well", false);
    Deviation deviation;
    deviation.real_kickoff = "3.0";
    const auto drawn = draw(plotter, deviation, inputs);
    const double ax = 12.6 - 4 * std::sqrt(3.0) / 2;
    EXPECT_TRUE(all_red_around(drawn.picture, ax, 6.0)) << "A";
    EXPECT_TRUE(all_red_around(drawn.picture, ax + 1.0, 6.0 + std::sqrt(3.0))) << "B";
    int red = 0;
    for (int i = 1; i < 40; ++i) {
        const double phi = std::numbers::pi - (std::numbers::pi / 6) * i / 40;
        red += plot_fixture::is_red(drawn.picture.at(12.6 + 4 * std::cos(phi), 4.0 + 4 * std::sin(phi)));
    }
    EXPECT_GE(red, 20) << "dashed build arc";
    EXPECT_TRUE(is_blue(drawn.picture.at(8.6, 3.0))) << "real kickoff";
    int red_below = 0;
    for (double y = 5.2; y < 9.9; y += 0.05) red_below += plot_fixture::is_red(drawn.picture.at(8.6, y));
    EXPECT_EQ(red_below, 0) << "no vertical line below the kickoff";
}

TEST(TrajectoryPicture, AHorizontalLayoutHasItsTangentLevelWithA) {
    PlotInputs inputs(plot_fixture::document("deviated well"));
    auto plotter = plotter_for("deviated well", true);
    const auto drawn = draw(plotter, with(&Deviation::angle, "89.5"), inputs);
    EXPECT_TRUE(all_red_around(drawn.picture, 10.6, 6.0));
    EXPECT_TRUE(all_red_around(drawn.picture, 12.6, 6.0));
    int red = 0;
    for (int i = 0; i < 40; ++i) red += plot_fixture::is_red(drawn.picture.at(10.8 + 1.6 * i / 39, 6.0));
    EXPECT_GE(red, 20);
    EXPECT_FALSE(plot_fixture::is_red(drawn.picture.at(12.0, 6.3)));
}

TEST(TrajectoryPicture, ASideTrackIsAnOrangeDotUnderABlackCross) {
    PlotInputs inputs(plot_fixture::document("deviated well"));
    auto plotter = plotter_for("deviated well", false);
    plotter.is_side_tracking = true;
    const auto drawn = draw(plotter, with(&Deviation::real_kickoff, "3.0"), inputs);
    const auto centre = drawn.picture.at(8.6, 3.0);
    EXPECT_TRUE(centre.r < 80 && centre.g < 80 && centre.b < 80) << "cross";
    EXPECT_TRUE(plot_fixture::near(drawn.picture.at(8.6, 3.045), 255, 165, 0, 30)) << "orange dot";
}

TEST(TrajectoryPicture, TheVirtualPointIsDrawnOnlyWhenTheSwitchIsOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        PlotInputs inputs(plot_fixture::document("deviated well"));
        auto plotter = plotter_for("deviated well", false);
        const auto drawn = draw(plotter, Deviation{}, inputs, plot_well::VirtualPoint{12.0, 8.0}, on);
        EXPECT_EQ(any_purple(drawn.picture, 11.9, 12.1, 7.9, 8.1), on) << "ring";
        EXPECT_EQ(any_purple(drawn.picture, 12.15, 12.9, 7.9, 8.1), on) << "label";
        EXPECT_EQ(contains(drawn.text, "✓ 绘制虚拟点: (12.0000, 8.0000)cm\n"), on) << drawn.text;
        EXPECT_EQ(contains(drawn.text, "✓ 虚拟点坐标: (12.0000, 8.0000)cm，但Key验证失败，不绘制虚拟点\n"),
                  !on);
    }
}

TEST(TrajectoryPicture, PositionsThatAreNotNumbersAreLeftOut) {
    PlotInputs inputs(plot_fixture::document("deviated well"));
    auto plotter = plotter_for("deviated well", false);
    const auto drawn = draw(plotter, with(&Deviation::angle, "null"), inputs);
    EXPECT_TRUE(contains(drawn.text, "✓ A点坐标 = (nan, nan)cm")) << drawn.text;
    int red_off_vertical = 0;
    for (double x = 5.3; x < 14.0; x += 0.05)
        for (double y = 0.1; y < 9.9; y += 0.05)
            if (std::abs(x - 8.6) > 0.1) red_off_vertical += plot_fixture::is_red(drawn.picture.at(x, y));
    EXPECT_EQ(red_off_vertical, 0);
    EXPECT_TRUE(dashed_red_at(drawn.picture, 8.6, 1.0));
}

}  // namespace
