#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>

#include "core_function/core_function.hpp"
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
