// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>

#include "core_function/core_function.hpp"
#include "core_function/path_geometry.hpp"
#include "platform/numfmt.hpp"

namespace core_function {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegToRad = std::numbers::pi / 180.0;
// The fall-back radius divides by this constant, not by pi; stored pictures depend on it.
constexpr double kFallbackDivisor = 3.1415;
}  // namespace

DeviationParameters::DeviationParameters()
    : kickoff_depth(kNaN),
      deviation_angle(kNaN),
      target_a_depth(kNaN),
      target_b_depth(kNaN),
      ab_distance(kNaN),
      target_a_vertical_depth(kNaN),
      real_kickoff_depth(kNaN) {}

DeviationParameters DeviationParameters::from_table(const platform::csv::Table& table) {
    DeviationParameters p;
    const std::size_t name_col = table.index("参数名称");
    const std::size_t value_col = table.index("映射值_cm");
    for (std::size_t r = 0; r < table.rows(); ++r) {
        auto name = table.text(r, name_col);
        if (!name) continue;
        double value = table.number(r, value_col).value_or(kNaN);
        if (*name == "造斜点深度") {
            p.kickoff_depth = value, p.has_kickoff = true;
        } else if (*name == "井斜角度") {
            p.deviation_angle = value, p.has_angle = true;
        } else if (*name == "目标点A深度") {
            p.target_a_depth = value, p.has_target_a = true;
        } else if (*name == "目标点B深度") {
            p.target_b_depth = value, p.has_target_b = true;
        } else if (*name == "AB点距离") {
            p.ab_distance = value, p.has_ab_distance = true;
        } else if (*name == "A点垂深") {
            p.target_a_vertical_depth = value, p.has_vertical = true;
        } else if (*name == "真实造斜点深度") {
            p.real_kickoff_depth = value, p.has_real_kickoff = true;
        }
    }
    return p;
}

bool DeviationParameters::complete() const {
    return has_kickoff && has_angle && has_target_a && has_target_b && has_ab_distance;
}

bool use_real_kickoff_when_missing(DeviationParameters& params) {
    if (!std::isnan(params.kickoff_depth) || !params.has_real_kickoff ||
        !std::isfinite(params.real_kickoff_depth))
        return false;
    params.kickoff_depth = params.real_kickoff_depth;
    params.has_kickoff = true;
    std::cout << "✓ 造斜点映射值缺失，使用真实造斜点深度的映射值: "
              << platform::numfmt::fixed(params.real_kickoff_depth, 4) << "cm\n";
    return true;
}

BuildGeometry build_geometry(const DeviationParameters& p, double theta_deg) {
    BuildGeometry g{};
    g.theta_deg = theta_deg;
    g.theta = theta_deg * kDegToRad;
    const double s = std::sin(g.theta);
    const double k = p.kickoff_depth;
    if (p.has_vertical && !std::isnan(p.target_a_vertical_depth) && s != 0) {
        g.radius = (p.target_a_vertical_depth - k) / s;
        g.radius_from_vertical_depth = true;
    } else {
        g.radius = (p.target_a_depth - k) / kFallbackDivisor;
        g.radius_from_vertical_depth = false;
    }
    g.cx = kOriginX + g.radius;
    g.cy = k;
    g.ax = g.cx + g.radius * std::cos(std::numbers::pi - g.theta);
    g.ay = g.cy + g.radius * std::sin(std::numbers::pi - g.theta);
    const double d = p.ab_distance;
    g.bx = g.ax + d * std::sin(g.theta);
    g.by = g.ay + d * std::cos(g.theta);
    return g;
}

void print_build_geometry(const BuildGeometry& g, const DeviationParameters& p) {
    using platform::numfmt::fixed;
    if (g.radius_from_vertical_depth) {
        std::cout << "✓ 辅助圆半径 R = (" << fixed(p.target_a_vertical_depth, 4) << " - "
                  << fixed(p.kickoff_depth, 4) << ") / sin(" << platform::numfmt::shortest(g.theta_deg)
                  << "°) = " << fixed(g.radius, 4) << "cm\n";
    } else {
        std::cout << "⚠️  未找到A点垂深，使用降级方法计算半径: " << fixed(g.radius, 4)
                  << "cm\n";
    }
    std::cout << "✓ 辅助圆圆心坐标 = (" << fixed(g.cx, 4) << ", " << fixed(g.cy, 4) << ")cm\n";
    std::cout << "✓ A点坐标 = (" << fixed(g.ax, 4) << ", " << fixed(g.ay, 4) << ")cm\n";
}

}  // namespace core_function

// ---------------------------------------------------------------------------------------
// Walls along a drawn path.
namespace core_function {

namespace {
// A loop of a wall closes within this many offsets along the path: a bend of up to about 150°
// at any radius.
constexpr double kLoopReach = 12.0;
}  // namespace

namespace {
// Where piece a-b meets piece c-d, counting b and c: a loop may close on a point of the wall.
std::optional<Point> loop_closing(Point a, Point b, Point c, Point d) {
    const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
    const double denominator = rx * sy - ry * sx;
    if (!(std::fabs(denominator) > 1e-12)) return std::nullopt;
    const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / denominator;
    const double u = ((c.x - a.x) * ry - (c.y - a.y) * rx) / denominator;
    constexpr double kSlack = 1e-9;
    if (!(t > kSlack && t <= 1 + kSlack && u >= -kSlack && u < 1 - kSlack)) return std::nullopt;
    return Point{a.x + t * rx, a.y + t * ry};
}
}  // namespace

bool cut_wall_loops(std::vector<Point>& wall, const std::vector<Point>& path, double offset) {
    const std::size_t n = std::min(wall.size(), path.size());
    if (n < 4) return false;
    std::vector<double> along(n, 0.0);
    for (std::size_t k = 1; k < n; ++k) {
        const double step = std::hypot(path[k].x - path[k - 1].x, path[k].y - path[k - 1].y);
        along[k] = along[k - 1] + (std::isfinite(step) ? step : 0.0);
    }
    // A loop can only start where the path turns tightly for the offset: at a vertex where the
    // offset times the tangent of half its turn reaches a quarter of the shorter piece beside it
    // (on an arc sampled finely, an offset of half the radius). Elsewhere nothing is searched.
    std::vector<std::size_t> tight_before(n + 1, 0);  // tight vertices among the first k
    {
        std::vector<std::optional<std::pair<Point, double>>> piece(n);  // unit direction, length
        for (std::size_t k = 0; k + 1 < n; ++k) {
            const double dx = path[k + 1].x - path[k].x, dy = path[k + 1].y - path[k].y;
            const double length = std::hypot(dx, dy);
            if (length > 0 && std::isfinite(length))
                piece[k] = std::make_pair(Point{dx / length, dy / length}, length);
        }
        // The first piece with a length from each point on.
        std::vector<std::optional<std::pair<Point, double>>> next(n);
        for (std::size_t k = n - 1; k-- > 0;) next[k] = piece[k] ? piece[k] : next[k + 1];
        std::optional<std::pair<Point, double>> before;
        for (std::size_t k = 0; k < n; ++k) {
            const std::optional<std::pair<Point, double>>& after = next[k];
            bool tight = false;
            if (before && after) {
                const double cosine = std::clamp(
                    before->first.x * after->first.x + before->first.y * after->first.y, -1.0, 1.0);
                const double half_turn = std::acos(cosine) / 2;
                const double shorter = std::min(before->second, after->second);
                tight = half_turn > 1.5 || std::fabs(offset) * std::tan(half_turn) >= 0.25 * shorter;
            }
            tight_before[k + 1] = tight_before[k] + (tight ? 1 : 0);
            if (k + 1 < n && piece[k]) before = piece[k];
        }
    }
    if (tight_before[n] == 0) return false;
    const double reach = kLoopReach * std::fabs(offset);
    bool cut = false;
    // Segment j, at least two after segment i, needs its end point j + 1 in the wall.
    for (std::size_t i = 0; i + 3 < n; ++i) {
        // The farthest segment within reach that crosses segment i closes the largest loop.
        std::size_t last = i + 2;
        while (last + 2 < n && along[last + 1] - along[i + 1] <= reach) ++last;
        // The loop between pieces i and j turns at one of the vertices i + 1 to j.
        if (tight_before[last + 1] == tight_before[i + 1]) continue;
        for (std::size_t j = last; j >= i + 2; --j) {
            if (const auto at = loop_closing(wall[i], wall[i + 1], wall[j], wall[j + 1])) {
                for (std::size_t k = i + 1; k <= j; ++k) wall[k] = *at;
                cut = true;
                i = j - 1;
                break;
            }
        }
    }
    return cut;
}

std::vector<Point> path_normals(const std::vector<Point>& path) {
    const std::size_t n = path.size();
    // The unit direction of the piece leaving each point, carried over pieces of no length.
    std::vector<std::optional<Point>> leaving(n);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double dx = path[k + 1].x - path[k].x, dy = path[k + 1].y - path[k].y;
        const double length = std::hypot(dx, dy);
        if (length > 0 && std::isfinite(length)) leaving[k] = Point{dx / length, dy / length};
    }
    // The first piece with a length from each point on.
    std::vector<std::optional<Point>> next(n);
    for (std::size_t k = n; k-- > 0;)
        next[k] = leaving[k] ? leaving[k] : (k + 1 < n ? next[k + 1] : std::nullopt);
    std::vector<Point> normals(n, Point{0, 0});
    std::optional<Point> before;
    for (std::size_t k = 0; k < n; ++k) {
        const std::optional<Point>& after = next[k];
        Point t{0, 0};
        if (before && after)
            t = {before->x + after->x, before->y + after->y};
        else if (before)
            t = *before;
        else if (after)
            t = *after;
        const double length = std::hypot(t.x, t.y);
        if (length > 0) normals[k] = {t.y / length, -t.x / length};
        if (k + 1 < n && leaving[k]) before = leaving[k];
    }
    return normals;
}

std::vector<Point> offset_wall(const std::vector<Point>& path, const std::vector<Point>& normals,
                               double offset) {
    std::vector<Point> wall(path.size());
    for (std::size_t k = 0; k < path.size() && k < normals.size(); ++k)
        wall[k] = {path[k].x + normals[k].x * offset, path[k].y + normals[k].y * offset};
    cut_wall_loops(wall, path, offset);
    return wall;
}

}  // namespace core_function
