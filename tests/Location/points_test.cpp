// SPDX-License-Identifier: Apache-2.0
// Depths, detailed types, angles and hole and casing walls of the recorded points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Location/Location.hpp"
#include "Location/fixture.hpp"
#include "platform/errors.hpp"
#include "platform/numfmt.hpp"
#include "support/test_support.hpp"

namespace {

using Location::HoleCasingInfo;
using Location::KeyDepths;
using Location::LayerCells;
using Location::SegmentCounts;
using Location::WellTrajectoryGenerator;
using platform::numfmt::fixed;

WellTrajectoryGenerator deviated_example() {
    WellTrajectoryGenerator generator;
    generator.well_type = "deviated well";
    generator.key_depths = KeyDepths{0.0, 1000.0, 1500.0, 2000.0};
    test_support::CaptureStdout capture;
    generator.generate_trajectory_points(
        location_fixture::deviation_table(location_fixture::kDeviatedExample));
    return generator;
}

TEST(PointAttributes, DepthsRunForwardAlongThePathAndTypesFollowTheRecordingPosition) {
    WellTrajectoryGenerator generator = deviated_example();
    generator.update_deviation_angles();
    const auto& points = generator.trajectory_points;
    ASSERT_EQ(points.size(), 324u);

    struct Expected {
        std::size_t index;
        const char* depth;
        const char* detailed_type;
        const char* angle;  // "" for none
    };
    const Expected expected[] = {
        {0, "0.00", "起始点", "0.00"},
        {1, "5.95", "直井段插入点", "0.00"},
        {2, "11.90", "直井段插入点", "0.00"},
        {166, "988.10", "直井段插入点", "0.00"},
        {167, "994.05", "直井段插入点", "0.00"},
        {168, "1000.00", "造斜点", "0.00"},
        // The first arc point still takes the vertical type and angle.
        {169, "1007.04", "直井段插入点", "0.00"},
        {170, "1014.08", "造斜段插入点", ""},
        {171, "1021.13", "造斜段插入点", ""},
        {237, "1485.92", "造斜段插入点", ""},
        {238, "1492.96", "造斜段插入点", ""},
        {239, "1500.00", "A点", "30.00"},
        {240, "1505.95", "稳斜段插入点", "30.00"},
        {241, "1511.90", "稳斜段插入点", "30.00"},
        {242, "1517.86", "稳斜段插入点", "30.00"},
        {321, "1988.10", "稳斜段插入点", "30.00"},
        {322, "1994.05", "稳斜段插入点", "30.00"},
        {323, "2000.00", "B点", "30.00"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.index);
        const auto& point = points[e.index];
        EXPECT_EQ(fixed(point.actual_depth_m, 2), e.depth);
        EXPECT_EQ(point.detailed_type, e.detailed_type);
        EXPECT_EQ(point.deviation_angle ? fixed(*point.deviation_angle, 2) : "", e.angle);
    }
}

TEST(PointAttributes, AnEmptySegmentHandsItsFirstPointTheNextKeyDepth) {
    struct Case {
        const char* title;
        SegmentCounts counts;
        std::vector<std::string> types;  // recorded in this order; the last one is checked
        const char* depth;
        const char* detailed_type;
    };
    const std::vector<Case> cases = {
        {"no vertical points", {0, 5, 315}, {"起始点", "造斜点", "插入点"}, "1000.00", "直井段插入点"},
        {"no arc points",
         {5, 0, 315},
         {"起始点", "插入点", "插入点", "插入点", "插入点", "插入点", "造斜点", "A点", "插入点"},
         "1500.00",
         "稳斜段插入点"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        WellTrajectoryGenerator generator;
        generator.key_depths = KeyDepths{0.0, 1000.0, 1500.0, 2000.0};
        generator.segment_points = c.counts;
        for (const std::string& type : c.types) generator.add_trajectory_point(type, 8.6, 0.0);
        EXPECT_EQ(fixed(generator.trajectory_points.back().actual_depth_m, 2), c.depth);
        EXPECT_EQ(generator.trajectory_points.back().detailed_type, c.detailed_type);
    }
}

TEST(PointAttributes, AKickoffThatIsNotANumberFailsWhenADepthNeedsIt) {
    WellTrajectoryGenerator generator;
    generator.key_depths.kickoff = "深部";
    generator.segment_points = SegmentCounts{320, 0, 0};
    generator.add_trajectory_point("起始点", 8.6, 0.0);
    EXPECT_THROW(generator.add_trajectory_point("插入点", 8.6, 0.0), platform::Failure);
}

TEST(PointAttributes, AbAngleIsZeroForAVerticalTangent) {
    EXPECT_EQ(WellTrajectoryGenerator::calculate_ab_deviation_angle(1, 1, 1, 5), 0.0);
    EXPECT_DOUBLE_EQ(WellTrajectoryGenerator::calculate_ab_deviation_angle(0, 0, 1, 1), 45.0);
    EXPECT_DOUBLE_EQ(WellTrajectoryGenerator::calculate_ab_deviation_angle(0, 0, 5, 0), 90.0);
}

TEST(HoleCasingInfo, ALayerCoversBothEndsOfItsInterval) {
    WellTrajectoryGenerator generator;
    generator.hole_sections = {{0, 500, 2.2225, ""}, {500, 3000, 1.5555, ""}};
    generator.casing_sections = {{0, 500, 1.6985, ""}};
    const Location::Direction right = std::make_pair(1.0, -0.0);

    const HoleCasingInfo boundary = generator.get_hole_casing_info(500, 8.6, 1.6667, right);
    EXPECT_EQ(boundary.holes[0], (LayerCells{"2.2225", "7.4887", "1.6667", "9.7112", "1.6667"}));
    EXPECT_EQ(boundary.holes[1], (LayerCells{"1.5555", "7.8222", "1.6667", "9.3777", "1.6667"}));
    EXPECT_EQ(boundary.casings[0][0], "1.6985");

    const HoleCasingInfo deep = generator.get_hole_casing_info(3000.5, 8.6, 10, right);
    EXPECT_EQ(deep.holes[1], LayerCells{});
    EXPECT_EQ(deep.casings[0], LayerCells{});

    const HoleCasingInfo nowhere =
        generator.get_hole_casing_info(std::numeric_limits<double>::quiet_NaN(), 8.6, 0, right);
    EXPECT_EQ(nowhere.holes[0], LayerCells{});

    const HoleCasingInfo no_direction = generator.get_hole_casing_info(100, 8.6, 0, std::nullopt);
    EXPECT_EQ(no_direction.holes[0], (LayerCells{"2.2225", "", "", "", ""}));
}

TEST(CasingFill, ThicknessComesFromTheRoundedDiameterTexts) {
    struct Case {
        const char* title;
        std::vector<std::string> holes, casings;  // diameter texts by layer
        std::size_t layer;
        const char* thickness;
    };
    const std::vector<Case> cases = {
        // 0.4000 - 0.3397 halves to slightly above 0.03015.
        {"hole around casing", {"0.4000"}, {"0.3397"}, 1, "0.0302"},
        {"outer casing when the hole ends", {"2.2225", ""}, {"1.6985", "1.2225"}, 2, "0.2380"},
        {"outer casing when there is no such hole", {"2.2225"}, {"1.6985", "1.2225"}, 2, "0.2380"},
        {"first casing without its hole", {""}, {"1.6985"}, 1, ""},
        {"casing absent here", {"2.2225"}, {""}, 1, ""},
        {"casing larger than the hole", {"0.3000"}, {"0.3400"}, 1, "-0.0200"},
        {"not-a-number diameter", {"nan"}, {"0.3397"}, 1, "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        HoleCasingInfo info;
        for (const std::string& d : c.holes) info.holes.push_back(LayerCells{d, "", "", "", ""});
        for (const std::string& d : c.casings) info.casings.push_back(LayerCells{d, "", "", "", ""});
        EXPECT_EQ(WellTrajectoryGenerator::calculate_casing_fill_thickness(c.layer, info), c.thickness);
    }
}

}  // namespace
