// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core_function/core_function.hpp"
#include "core_function/path_geometry.hpp"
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

namespace {

using core_function::Point;

// A path down x = 0 to y = 10, a quarter circle of radius r to the right, then along y = 10 + r.
std::vector<Point> corner_path(double r) {
    std::vector<Point> path;
    for (int i = 0; i <= 20; ++i) path.push_back({0, 0.5 * i});
    for (int i = 1; i < 20; ++i) {
        const double phi = M_PI - M_PI / 2 * i / 20;
        path.push_back({r + r * std::cos(phi), 10 + r * std::sin(phi)});
    }
    for (int i = 0; i <= 20; ++i) path.push_back({r + 0.5 * i, 10 + r});
    return path;
}

}  // namespace

TEST(PathNormals, PointToTheRightOfADownwardPathAndBisectItsBends) {
    const std::vector<Point> normals = core_function::path_normals({{0, 0}, {0, 1}, {0, 1}, {1, 2}, {2, 2}});
    ASSERT_EQ(normals.size(), 5u);
    EXPECT_DOUBLE_EQ(normals[0].x, 1.0);
    EXPECT_DOUBLE_EQ(normals[0].y, 0.0);
    // At the repeated point both copies bisect the vertical and the 45° piece.
    for (const std::size_t k : {1u, 2u}) {
        EXPECT_NEAR(normals[k].x, std::cos(M_PI / 8), 1e-12) << k;
        EXPECT_NEAR(normals[k].y, -std::sin(M_PI / 8), 1e-12) << k;
    }
    EXPECT_NEAR(normals[4].x, 0.0, 1e-12);
    EXPECT_NEAR(normals[4].y, -1.0, 1e-12);
    EXPECT_EQ(core_function::path_normals({{3, 3}, {3, 3}})[0].x, 0.0);
}

TEST(WallLoops, AWallOffsetBeyondTheBendsRadiusFollowsTheEnvelope) {
    const std::vector<Point> path = corner_path(0.5);
    const std::vector<Point> normals = core_function::path_normals(path);
    // Inside the bend (toward its centre at (0.5, 10)) a 1 cm offset folds: the wall stops at
    // the corner of the two straight offsets, (1, 9.5), and goes on from there.
    const std::vector<Point> inner = core_function::offset_wall(path, normals, 1.0);
    ASSERT_EQ(inner.size(), path.size());
    for (std::size_t k = 1; k < inner.size(); ++k) {
        EXPECT_GE(inner[k].y, inner[k - 1].y - 1e-9) << k;
        EXPECT_GE(inner[k].x, inner[k - 1].x - 1e-9) << k;
    }
    const auto corner = std::find_if(inner.begin(), inner.end(), [](const Point& p) {
        return std::fabs(p.x - 1.0) < 1e-9 && std::fabs(p.y - 9.5) < 1e-9;
    });
    EXPECT_NE(corner, inner.end());
    // Outside the bend nothing folds, and a wall closer than the radius is left as it is.
    std::vector<Point> outer(path.size()), near(path.size());
    for (std::size_t k = 0; k < path.size(); ++k) {
        outer[k] = {path[k].x - normals[k].x, path[k].y - normals[k].y};
        near[k] = {path[k].x + normals[k].x * 0.4, path[k].y + normals[k].y * 0.4};
    }
    EXPECT_FALSE(core_function::cut_wall_loops(outer, path, 1.0));
    EXPECT_FALSE(core_function::cut_wall_loops(near, path, 0.4));
}

TEST(WallLoops, WallsThatMeetFarAlongThePathAreNotLoops) {
    // A path that comes back past itself 20 cm later: its walls cross there, and stay.
    std::vector<Point> path;
    for (int i = 0; i <= 10; ++i) path.push_back({0, double(i)});
    for (int i = 1; i <= 10; ++i) path.push_back({double(i), 10});
    for (int i = 1; i <= 15; ++i) path.push_back({10 - 0.0 * i, 10 - double(i)});
    for (int i = 1; i <= 15; ++i) path.push_back({10 - double(i), -5});
    for (int i = 1; i <= 10; ++i) path.push_back({-5, -5 + double(i)});
    std::vector<Point> wall = path;
    for (Point& p : wall) p.x += 0.1;
    EXPECT_FALSE(core_function::cut_wall_loops(wall, path, 0.1));
}

TEST(WallLoops, AWallOfFourPointsIsLookedAtWithinItsEnds) {
    // A tight corner on the last pieces: the search for a closing segment stays inside the wall
    // (a sanitized build sees a read past its end).
    const std::vector<Point> path{{0, 0}, {0, 1}, {0.05, 1}, {0.05, 0}};
    std::vector<Point> wall{{0.5, 0}, {0.5, 1.5}, {-0.45, 1.5}, {-0.45, 0}};
    const std::vector<Point> before = wall;
    core_function::cut_wall_loops(wall, path, 0.5);
    EXPECT_EQ(wall.size(), before.size());
}
