// SPDX-License-Identifier: Apache-2.0
// Minimum curvature against hand-worked cases, the survey file and the survey's checks.
#include "core_function/survey.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/test_support.hpp"

namespace {

namespace survey = core_function::survey;
using survey::Station;

constexpr double kPi = std::numbers::pi;

Station at(double md, double inclination, double azimuth) {
    return {md, inclination, azimuth, {}, {}, {}, ""};
}

TEST(MinimumCurvature, AConstantBuildFromVerticalIsAnArcOfTheBuildRadius) {
    // 3°/30 m from a kickoff at 500 m: R = 30 / (3·π/180) = 572.96 m; TVD and displacement
    // of every station are those of the arc, R·sin and R·(1 − cos).
    std::vector<Station> stations;
    for (int k = 0; k <= 30; ++k) stations.push_back(at(500 + 30.0 * k, 3.0 * k, 0));
    const double radius = 30 / (3 * kPi / 180);
    const auto path = survey::minimum_curvature(stations);
    ASSERT_EQ(path.size(), stations.size() + 1);  // the surface point above the first station
    EXPECT_EQ(path[0].md_m, 0);
    EXPECT_EQ(path[0].tvd_m, 0);
    for (std::size_t s = 1; s < path.size(); ++s) {
        const double angle = (path[s].md_m - 500) / radius;
        EXPECT_NEAR(path[s].tvd_m, 500 + radius * std::sin(angle), 0.001) << path[s].md_m;
        EXPECT_NEAR(path[s].northing_m, radius * (1 - std::cos(angle)), 0.001) << path[s].md_m;
        EXPECT_NEAR(path[s].easting_m, 0, 1e-9);
        if (s > 1) {
            EXPECT_NEAR(path[s].dogleg_deg_per_30m, 3.0, 1e-9);
        }
    }
    // Between stations the point lies on the same arc.
    const auto middle = survey::at_md(path, 500 + 45);
    EXPECT_NEAR(middle.inclination_deg, 4.5, 1e-9);
    EXPECT_NEAR(middle.tvd_m, 500 + radius * std::sin(45 / radius), 0.001);
    EXPECT_NEAR(middle.northing_m, radius * (1 - std::cos(45 / radius)), 0.001);
    // Above the first station the hole is vertical.
    const auto shallow = survey::at_md(path, 200);
    EXPECT_EQ(shallow.tvd_m, 200);
    EXPECT_EQ(shallow.northing_m, 0);
}

TEST(MinimumCurvature, AHoldIsAStraightLineAndTheLastDirectionIsHeldBeyondTheSurvey) {
    const std::vector<Station> stations{at(100, 30, 45), at(1100, 30, 45)};
    const auto path = survey::minimum_curvature(stations);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[1].tvd_m, 100);  // straight down to the first station
    const double along = 1000 * std::sin(30 * kPi / 180) / std::sqrt(2.0);
    EXPECT_NEAR(path[2].tvd_m, 100 + 1000 * std::cos(30 * kPi / 180), 1e-6);
    EXPECT_NEAR(path[2].northing_m, along, 1e-6);
    EXPECT_NEAR(path[2].easting_m, along, 1e-6);
    EXPECT_NEAR(path[2].dogleg_deg_per_30m, 0, 1e-9);
    const auto beyond = survey::at_md(path, 1300);
    EXPECT_NEAR(beyond.tvd_m, 100 + 1200 * std::cos(30 * kPi / 180), 1e-6);
    EXPECT_NEAR(beyond.easting_m, 1200 * std::sin(30 * kPi / 180) / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(survey::closure_azimuth_deg(path[2]), 45, 1e-9);
}

TEST(MinimumCurvature, APointAtTheLastStationKeepsTheStationsDogleg) {
    const std::vector<Station> stations{at(0, 0, 0), at(30, 3, 0), at(60, 6, 0)};
    const auto path = survey::minimum_curvature(stations);
    const auto last = survey::at_md(path, 60);
    EXPECT_NEAR(last.dogleg_deg_per_30m, 3.0, 1e-9);
    EXPECT_NEAR(last.tvd_m, path.back().tvd_m, 1e-12);
    EXPECT_NEAR(survey::at_md(path, 90).dogleg_deg_per_30m, 0, 1e-12);  // held straight beyond
}

TEST(MinimumCurvature, ATurnThroughNorthGoesTheShortWay) {
    // Horizontal, 350° to 10° over 30 m: a 20° dogleg whose chord 2·R·sin(10°) points due north.
    const std::vector<Station> stations{at(0, 90, 350), at(30, 90, 10)};
    const auto path = survey::minimum_curvature(stations);
    ASSERT_EQ(path.size(), 2u);
    const double radius = 30 / (20 * kPi / 180);
    EXPECT_NEAR(path[1].northing_m, 2 * radius * std::sin(10 * kPi / 180), 0.001);
    EXPECT_NEAR(path[1].easting_m, 0, 0.001);
    EXPECT_NEAR(path[1].tvd_m, 0, 0.001);
    EXPECT_NEAR(path[1].dogleg_deg_per_30m, 20, 1e-9);
    const auto middle = survey::at_md(path, 15);
    EXPECT_NEAR(std::fmod(middle.azimuth_deg + 180, 360), 180, 1e-6);  // 0° (or 360°), not 180°
    EXPECT_NEAR(middle.inclination_deg, 90, 1e-9);
}

TEST(SurveyCheck, BadStationsAreNamedAndPositionsAndTheEndAreWarnedAbout) {
    struct Case {
        std::vector<Station> stations;
        std::optional<double> total_depth;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    };
    auto named = [](Station station, const char* where) {
        station.where = where;
        return station;
    };
    Station given = named(at(1000, 0, 0), "第3行");
    given.tvd_m = 1002.0;  // 2 m off, more than 0.5 m + 1 m
    Station close = named(at(500, 0, 0), "第2行");
    close.tvd_m = 500.9;  // within 0.5 m + 0.5 m
    const Case cases[] = {
        {{named(at(0, 0, 0), "第2行")}, {}, {"测斜数据至少需要两个测点，现有 1 个"}, {}},
        {{named(at(0, 0, 0), "第2行"), named(at(0, 181, 0), "第3行"), named(at(10, 5, 361), "第4行")},
         {},
         {"第3行: 测深 0.0m 应大于上一测点的 0.0m", "第3行: 井斜角 181.0° 不在 0–180° 之内",
          "第4行: 方位角 361.0° 不在 0–360° 之内"},
         {}},
        {{named(at(0, 0, 0), "第1行"), close, given},
         1500.0,
         {},
         {"测斜数据与计算值不符: 第3行: 给定的垂深 1002.0m 与最小曲率法计算的 1000.00m 相差超过 0.5m + "
          "0.1%测深",
          "测斜数据止于测深 1000.0m，浅于总井深 1500.0m，其下按最后测点的井斜 0.0°、方位 0.0° 延伸"}},
    };
    for (const Case& c : cases) {
        const auto found = survey::check(c.stations, c.total_depth);
        EXPECT_EQ(found.errors, c.errors);
        EXPECT_EQ(found.warnings, c.warnings);
    }
}

TEST(SurveyFile, HeaderAliasesAreFoundInAnyCaseAndOtherColumnsAreIgnored) {
    const char* const files[] = {
        "MD,INC,AZI\r\n0,0,0\r\n100,2.5,350\r\n",
        "\xEF\xBB\xBF"
        "Depth (m),Comment,Incl,AZIM\n0,start,0,0\n\n100,x,2.5,350\n",
        "dept;devi;azimuth;tvd;north;east\n0;0;0;0;0;0\n100;2.5;350;99.97;;\n",
        "Measured,md_m,inclination_deg,azimuth_deg\n9,0,0,0\n9,100,2.5,350\n",
        // A quoted cell keeps its delimiters.
        "\"Remark, by hand\",MD,INC,AZI\n\"a, b\",0,0,0\n\"c\",100,2.5,350\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const auto stations = survey::parse_csv(file, "s.csv");
        ASSERT_EQ(stations.size(), 2u);
        EXPECT_EQ(stations[1].md_m, 100);
        EXPECT_EQ(stations[1].inclination_deg, 2.5);
        EXPECT_EQ(stations[1].azimuth_deg, 350);
    }
    EXPECT_EQ(survey::parse_csv(files[2], "s.csv")[1].tvd_m, 99.97);
    EXPECT_FALSE(survey::parse_csv(files[2], "s.csv")[1].northing_m);
    EXPECT_EQ(survey::parse_csv(files[1], "s.csv")[1].where, "测斜文件 s.csv 第4行");
}

TEST(SurveyFile, ABadRowOrAMissingColumnIsNamed) {
    EXPECT_EQ(test_support::failure_text([] { survey::parse_csv("MD,INC,AZI\n0,0,0\n100,x,0\n", "s.csv"); }),
              "测斜文件 s.csv 第3行: 井斜角 (INC/INCL/INCLINATION/DEVI) 'x' 不是数值");
    // A decimal comma in quotes is one cell, not an inclination and an azimuth.
    EXPECT_EQ(
        test_support::failure_text([] { survey::parse_csv("MD,INC,AZI\n0,0,0\n100,\"1,5\",0\n", "s.csv"); }),
        "测斜文件 s.csv 第3行: 井斜角 (INC/INCL/INCLINATION/DEVI) '1,5' 不是数值");
    EXPECT_EQ(test_support::failure_text([] { survey::parse_csv("MD,INC\n0,0\n", "s.csv"); }),
              "测斜文件 s.csv 缺少方位角 (AZI/AZIM/AZIMUTH)列");
    EXPECT_EQ(test_support::failure_text([] { survey::read_csv("/nonexistent/s.csv"); }),
              "测斜文件 /nonexistent/s.csv 不存在");
}

TEST(SurveyDocument, StationsComeFromTheDocumentWithTheirPlaceNamed) {
    const auto document = platform::json::parse(
        R"([{"md_m": 0, "inclination_deg": 0, "azimuth_deg": 0},
            {"md_m": 30, "inclination_deg": 1.5, "azimuth_deg": 90, "tvd_m": 29.99}])");
    const auto stations = survey::from_document(document);
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[1].where, "deviationData.survey[1]");
    EXPECT_EQ(stations[1].tvd_m, 29.99);
    EXPECT_EQ(survey::kickoff_md(stations), 30);
    EXPECT_EQ(test_support::failure_text([] {
                  survey::from_document(platform::json::parse(R"([{"md_m": 0, "inclination_deg": 0}])"));
              }),
              "deviationData.survey[0] 缺少 azimuth_deg");
}

}  // namespace
