#include <gtest/gtest.h>

#include <cmath>

#include "core_function/core_function.hpp"
#include "platform/numfmt.hpp"

using core_function::build_geometry;
using core_function::DeviationParameters;
using platform::numfmt::fixed;

namespace {
DeviationParameters params(double k, double a, double v, double d) {
    DeviationParameters p;
    p.kickoff_depth = k, p.has_kickoff = true;
    p.target_a_depth = a, p.has_target_a = true;
    p.target_a_vertical_depth = v, p.has_vertical = !std::isnan(v);
    p.ab_distance = d, p.has_ab_distance = true;
    return p;
}
}  // namespace

TEST(BuildGeometry, ADeviatedWellFollowsTheRadiusFromTheVerticalDepth) {
    auto g = build_geometry(params(10.0, NAN, 14.0, 5.0), 30.0);
    EXPECT_TRUE(g.radius_from_vertical_depth);
    EXPECT_EQ(fixed(g.radius, 4), "8.0000");
    EXPECT_EQ(fixed(g.cx, 4), "16.6000");
    EXPECT_EQ(fixed(g.cy, 4), "10.0000");
    EXPECT_EQ(fixed(g.ax, 4), "9.6718");
    EXPECT_EQ(fixed(g.ay, 4), "14.0000");
    EXPECT_EQ(fixed(g.bx, 4), "12.1718");
    EXPECT_EQ(fixed(g.by, 4), "18.3301");
}

TEST(BuildGeometry, AHorizontalWellTurnsANinetyDegreeArc) {
    auto g = build_geometry(params(10.0, NAN, 14.0, 5.0), 90.0);
    EXPECT_EQ(fixed(g.radius, 4), "4.0000");
    EXPECT_EQ(fixed(g.ax, 4), "12.6000");
    EXPECT_EQ(fixed(g.ay, 4), "14.0000");
    EXPECT_EQ(fixed(g.bx, 4), "17.6000");
    EXPECT_EQ(fixed(g.by, 4), "14.0000");
}

TEST(BuildGeometry, WithoutAVerticalDepthTheRadiusDividesByTheFixedConstant) {
    auto g = build_geometry(params(10.0, 16.283, NAN, 0.0), 30.0);
    EXPECT_FALSE(g.radius_from_vertical_depth);
    EXPECT_DOUBLE_EQ(g.radius, (16.283 - 10.0) / 3.1415);
    // A zero angle also takes the fall-back, since sin 0 is 0.
    auto flat = build_geometry(params(10.0, 12.0, 14.0, 0.0), 0.0);
    EXPECT_FALSE(flat.radius_from_vertical_depth);
}

TEST(BuildGeometry, MissingValuesSpreadAsNotANumber) {
    auto g = build_geometry(params(NAN, 12.0, 14.0, 5.0), 30.0);
    EXPECT_TRUE(std::isnan(g.ax));
    EXPECT_TRUE(std::isnan(g.by));
}
