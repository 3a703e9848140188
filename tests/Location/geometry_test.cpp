// SPDX-License-Identifier: Apache-2.0
// Layout of the well path on the drawing and the direction rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Location/Location.hpp"
#include "Location/fixture.hpp"
#include "platform/errors.hpp"
#include "platform/numfmt.hpp"
#include "support/test_support.hpp"

namespace {

using Location::TrajectoryPoint;
using Location::WellTrajectoryGenerator;
using location_fixture::deviation_table;
using location_fixture::DeviationRow;
using location_fixture::kDeviatedExample;
using platform::numfmt::fixed;

WellTrajectoryGenerator generator_for(const std::string& type) {
    WellTrajectoryGenerator generator;
    generator.well_type = type;
    generator.is_horizontal_well = type == "horizontal well";
    return generator;
}

std::vector<DeviationRow> with_row(std::vector<DeviationRow> rows, const std::string& name,
                                   const std::string& mapped) {
    for (DeviationRow& row : rows)
        if (row.name == name) row.mapped = mapped;
    return rows;
}

std::vector<DeviationRow> without_row(std::vector<DeviationRow> rows, const std::string& name) {
    std::erase_if(rows, [&](const DeviationRow& row) { return row.name == name; });
    return rows;
}

struct LayoutCase {
    const char* title;
    const char* well_type;
    std::vector<DeviationRow> rows;
    std::vector<std::string> console_lines;
    long nv, na, nt;
    std::string first_vertical_y;
    std::string first_arc_x, first_arc_y;  // empty: not checked
};

TEST(TrajectoryLayout, WorkedExamplesGiveTheirRadiusPointsCountsAndAngle) {
    const std::vector<LayoutCase> cases = {
        {"deviated",
         "deviated well",
         kDeviatedExample,
         {"  起始点~造斜点: 10.0000cm, 分配 167 个点", "  造斜点~A点: 4.1888cm, 分配 70 个点",
          "  A点~B点: 5.0000cm, 分配 83 个点", "  总长度: 19.1888cm, 总点数: 320",
          "✓ 辅助圆半径 R = (14.0000 - 10.0000) / sin(30.0°) = 8.0000cm",
          "✓ 辅助圆圆心坐标 = (16.6000, 10.0000)cm", "✓ A点坐标 = (9.6718, 14.0000)cm",
          "✓ B点坐标 = (12.1718, 18.3301)cm", "✓ A~B段偏移角预计算完成: 30.00°"},
         167,
         70,
         83,
         "0.0595",
         "8.6002",
         "10.0590"},
        // The file's 45° is overridden: a horizontal well is always laid out at 90°.
        {"horizontal",
         "horizontal well",
         with_row(kDeviatedExample, "井斜角度", "45.0"),
         {"✓ 辅助圆半径 R = (14.0000 - 10.0000) / sin(90.0°) = 4.0000cm", "✓ A点坐标 = (12.6000, 14.0000)cm",
          "✓ B点坐标 = (17.6000, 14.0000)cm", "✓ A~B段偏移角预计算完成: 90.00°"},
         151,
         94,
         75,
         "0.0658",
         "",
         ""},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.title);
        WellTrajectoryGenerator generator = generator_for(c.well_type);
        test_support::CaptureStdout capture;
        generator.generate_trajectory_points(deviation_table(c.rows));
        const std::string out = capture.text();
        for (const std::string& line : c.console_lines)
            EXPECT_NE(out.find(line + "\n"), std::string::npos) << line;

        EXPECT_EQ(generator.segment_points.start_to_kickoff, c.nv);
        EXPECT_EQ(generator.segment_points.kickoff_to_a, c.na);
        EXPECT_EQ(generator.segment_points.a_to_b, c.nt);
        const auto& points = generator.trajectory_points;
        ASSERT_EQ(points.size(), 324u);
        EXPECT_EQ(fixed(points[1].y, 4), c.first_vertical_y);
        EXPECT_EQ(points[c.nv + 1].point_type, "造斜点");
        const TrajectoryPoint& first_arc = points[c.nv + 2];
        ASSERT_TRUE(first_arc.aux_center_x.has_value());
        if (!c.first_arc_x.empty()) {
            EXPECT_EQ(fixed(first_arc.x, 4), c.first_arc_x);
            EXPECT_EQ(fixed(first_arc.y, 4), c.first_arc_y);
        }
        EXPECT_EQ(points[c.nv + c.na + 2].point_type, "A点");
        EXPECT_FALSE(points[c.nv + c.na + 2].aux_center_x.has_value());
        EXPECT_FALSE(points[c.nv + c.na + 3].aux_center_x.has_value());
        EXPECT_EQ(points.back().point_type, "B点");
    }
}

TEST(TrajectoryLayout, EdgeLayoutsKeepThreeHundredTwentyInsertedPoints) {
    struct Case {
        const char* title;
        const char* well_type;
        std::vector<DeviationRow> rows;
        long nv, na, nt;
        std::string console_line;
    };
    const std::vector<Case> cases = {
        // Without A's vertical depth the radius divides by 3.1415: (14.5 - 10) / 3.1415.
        {"fall-back radius", "deviated well", with_row(kDeviatedExample, "A点垂深", "null"), 203, 15, 102,
         "⚠️  未找到A点垂深，使用降级方法计算半径: 1.4324cm"},
        {"no tangent", "deviated well", with_row(kDeviatedExample, "AB点距离", "0.0"), 226, 94, 0,
         "✓ A~B段偏移角预计算完成: 0.00°"},
        // 0.001 of 14.19 cm rounds to no point but still gets one, taken from the vertical part.
        {"tiny tangent", "deviated well", with_row(kDeviatedExample, "AB点距离", "0.001"), 225, 94, 1, ""},
        // 3 and 125 of 128 cm give 7.5 and 312.5 points: exact halves go to the even count.
        {"exact halves",
         "deviated well",
         {{"造斜点深度", "", "3.0"},
          {"井斜角度", "", "0.0"},
          {"目标点A深度", "", "3.0"},
          {"目标点B深度", "", "3.0"},
          {"AB点距离", "", "125.0"}},
         8,
         0,
         312,
         "  总长度: 128.0000cm, 总点数: 320"},
        {"straight well at the surface",
         "straight well",
         {{"造斜点深度", "0.0", "0.0"}},
         320,
         0,
         0,
         "  总长度: 0.0000cm, 总点数: 320"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        WellTrajectoryGenerator generator = generator_for(c.well_type);
        test_support::CaptureStdout capture;
        generator.generate_trajectory_points(deviation_table(c.rows));
        const std::string out = capture.text();
        EXPECT_EQ(generator.segment_points.start_to_kickoff, c.nv);
        EXPECT_EQ(generator.segment_points.kickoff_to_a, c.na);
        EXPECT_EQ(generator.segment_points.a_to_b, c.nt);
        if (!c.console_line.empty()) {
            EXPECT_NE(out.find(c.console_line + "\n"), std::string::npos);
        }
        const std::size_t key_points = std::string(c.well_type) == "straight well" ? 2 : 4;
        EXPECT_EQ(generator.trajectory_points.size(), 320 + key_points);
    }
}

TEST(TrajectoryLayout, ZeroTangentPutsBOnA) {
    WellTrajectoryGenerator generator = generator_for("deviated well");
    test_support::CaptureStdout capture;
    generator.generate_trajectory_points(deviation_table(with_row(kDeviatedExample, "AB点距离", "0.0")));
    const auto& points = generator.trajectory_points;
    const TrajectoryPoint& a = points[points.size() - 2];
    ASSERT_EQ(a.point_type, "A点");
    EXPECT_EQ(points.back().x, a.x);
    EXPECT_EQ(points.back().y, a.y);
    EXPECT_EQ(generator.ab_deviation_angle, 0.0);
}

TEST(TrajectoryLayout, StraightWellTakesTheMappedKickoffThenTheMappedTotalDepthThenSixteen) {
    test_support::TempDir dir;
    test_support::ChangeDir in_dir(dir.path());
    const std::vector<DeviationRow> no_kickoff = {{"造斜点深度", "null", "null"}, {"井斜角度", "0.0", "0.0"}};

    struct Case {
        const char* title;
        std::vector<DeviationRow> rows;
        bool scale_file;
        std::string console_line;
        std::string kickoff_y;
    };
    const std::vector<Case> cases = {
        {"from the table",
         {{"造斜点深度", "3000.0", "7.5"}},
         true,
         "✓ 直井模式：造斜点设置为 7.5000cm (来自deviationData.csv)",
         "7.5000"},
        {"from the total depth", no_kickoff, true,
         "✓ 直井模式：造斜点设置为总井深 3000m (映射深度: 7.5000cm)", "7.5000"},
        {"without a scale", no_kickoff, false, "✓ 直井模式：造斜点设置为 16.00cm", "16.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::remove("stratigraphy.csv");
        if (c.scale_file)
            test_support::write_file("stratigraphy.csv",
                                     "序号,地层名称,顶部深度_m,底部深度_m,映射顶部_cm,映射底部_cm\r\n"
                                     "1,一,0.0,4000.0,0.0,10.0\r\n");
        WellTrajectoryGenerator generator = generator_for("straight well");
        generator.total_depth_m = 3000;
        test_support::CaptureStdout capture;
        generator.generate_trajectory_points(deviation_table(c.rows));
        const std::string out = capture.text();
        EXPECT_NE(out.find(c.console_line + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("✓ 直井模式：A~B段偏移角设置为 0.0°\n"), std::string::npos);
        ASSERT_EQ(generator.trajectory_points.size(), 322u);
        EXPECT_EQ(generator.trajectory_points.back().point_type, "造斜点");
        EXPECT_EQ(fixed(generator.trajectory_points.back().y, 4), c.kickoff_y);
    }
}

TEST(TrajectoryLayout, DeviatedWellWithoutARequiredRowFails) {
    for (const char* name : {"造斜点深度", "井斜角度", "目标点A深度", "目标点B深度", "AB点距离"}) {
        SCOPED_TRACE(name);
        WellTrajectoryGenerator generator = generator_for("deviated well");
        test_support::CaptureStdout capture;
        EXPECT_THROW(
            generator.generate_trajectory_points(deviation_table(without_row(kDeviatedExample, name))),
            platform::Failure);
    }
}

TEST(TrajectoryLayout, AMissingKickoffTakesTheRealKickoffsMappedValue) {
    WellTrajectoryGenerator generator = generator_for("deviated well");
    test_support::CaptureStdout capture;
    generator.generate_trajectory_points(
        deviation_table(with_row(with_row(kDeviatedExample, "造斜点深度", "null"), "真实造斜点深度", "9.0")));
    const std::string out = capture.text();
    EXPECT_NE(out.find("✓ 造斜点映射值缺失，使用真实造斜点深度的映射值: 9.0000cm\n"), std::string::npos)
        << out;
    const auto kickoff = std::find_if(generator.trajectory_points.begin(), generator.trajectory_points.end(),
                                      [](const TrajectoryPoint& p) { return p.point_type == "造斜点"; });
    ASSERT_NE(kickoff, generator.trajectory_points.end());
    EXPECT_EQ(kickoff->y, 9.0);
    for (const auto& point : generator.trajectory_points) EXPECT_TRUE(std::isfinite(point.y));
}

// A geometry that cannot be drawn ends the layout with one message and no points.
TEST(TrajectoryLayout, ImpossibleGeometryIsRefusedWithItsValues) {
    const std::pair<std::vector<DeviationRow>, std::string> cases[] = {
        {with_row(kDeviatedExample, "造斜点深度", "null"), "造斜点映射深度不是有限数值"},
        {with_row(kDeviatedExample, "A点垂深", "5.0"), "辅助圆半径为负或无效（A点垂深应在造斜点之下）"},
        {with_row(without_row(kDeviatedExample, "A点垂深"), "目标点A深度", "4.0"),
         "辅助圆半径为负或无效（目标点A应在造斜点之下）"},
        {with_row(kDeviatedExample, "AB点距离", "inf"), "总长度不是正的有限数值"},
        {with_row(kDeviatedExample, "AB点距离", "-3.0"), "造斜段或AB段长度为负或无效"},
    };
    for (const auto& [case_rows, reason] : cases) {
        const std::vector<DeviationRow>& rows = case_rows;  // a lambda cannot capture a binding
        SCOPED_TRACE(reason);
        WellTrajectoryGenerator generator = generator_for("deviated well");
        test_support::CaptureStdout capture;
        const std::string message =
            test_support::failure_text([&] { generator.generate_trajectory_points(deviation_table(rows)); });
        EXPECT_EQ(message.rfind("井眼轨迹无法布置: " + reason + "（造斜点 ", 0), 0u) << message;
        EXPECT_NE(message.find("辅助圆半径 "), std::string::npos);
        EXPECT_TRUE(generator.trajectory_points.empty());
        EXPECT_EQ(capture.text().find("各段长度计算完成"), std::string::npos);
    }
}

TEST(DirectionVector, PointsToTheInsideOfTheBend) {
    WellTrajectoryGenerator generator;
    TrajectoryPoint vertical;
    vertical.deviation_angle = 0.0;
    auto up = generator.calculate_direction_vector(vertical);
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(fixed(up->first, 6), "1.000000");
    EXPECT_EQ(fixed(up->second, 6), "-0.000000");

    TrajectoryPoint tangent;
    tangent.deviation_angle = 30.0;
    auto along = generator.calculate_direction_vector(tangent);
    ASSERT_TRUE(along.has_value());
    EXPECT_EQ(fixed(along->first, 6), "0.866025");
    EXPECT_EQ(fixed(along->second, 6), "-0.500000");

    TrajectoryPoint arc;
    arc.x = 13.6;
    arc.y = 14.0;
    arc.aux_center_x = 16.6;
    arc.aux_center_y = 10.0;
    arc.deviation_angle = 0.0;  // ignored: the centre decides
    auto inward = generator.calculate_direction_vector(arc);
    ASSERT_TRUE(inward.has_value());
    EXPECT_DOUBLE_EQ(inward->first, 0.6);
    EXPECT_DOUBLE_EQ(inward->second, -0.8);

    TrajectoryPoint at_centre = arc;
    at_centre.x = 16.6;
    at_centre.y = 10.0;
    EXPECT_FALSE(generator.calculate_direction_vector(at_centre).has_value());
    EXPECT_FALSE(generator.calculate_direction_vector(TrajectoryPoint{}).has_value());
}

}  // namespace
