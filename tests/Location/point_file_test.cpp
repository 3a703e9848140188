// SPDX-License-Identifier: Apache-2.0
// The point file: columns, point rows and the predicted-bottom row.
#include <gtest/gtest.h>

#include "Location/Location.hpp"
#include "Location/fixture.hpp"
#include "core_function/path_geometry.hpp"
#include "support/test_support.hpp"

namespace {

using Location::KeyDepths;
using Location::WellTrajectoryGenerator;
using location_fixture::deviation_table;
using location_fixture::kDeviatedExample;

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = line.find(',', start);
        cells.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return cells;
        start = comma + 1;
    }
}

// Lays the path out and writes it; gives the file's lines.
std::vector<std::string> write_points(WellTrajectoryGenerator& generator,
                                      const std::vector<location_fixture::DeviationRow>& rows) {
    test_support::TempDir dir;
    test_support::CaptureStdout capture;
    generator.generate_trajectory_points(deviation_table(rows));
    generator.save_trajectory_points_to_csv(dir.file("location.csv"));
    const std::string out = capture.text();
    EXPECT_NE(out.find("✓ 已添加预测井底数据\n✓ 轨迹点已保存到 " + dir.file("location.csv") + "，共 " +
                       std::to_string(generator.trajectory_points.size()) + " 个点\n"),
              std::string::npos)
        << out;
    return test_support::csv_lines(dir.file("location.csv"));
}

TEST(PointFile, StraightWellStartRowCarriesBothLayersWithTheVerticalDirection) {
    WellTrajectoryGenerator generator;
    generator.key_depths = KeyDepths{0.0, 500.0, 0.0, 0.0};
    generator.hole_sections = {{0, 500, 2.2225, ""}};
    generator.casing_sections = {{0, 500, 1.6985, ""}};
    const auto lines = write_points(generator, {{"造斜点深度", "500.0", "1.6667"}});

    ASSERT_EQ(lines.size(), 1u + 322u + 1u);
    EXPECT_EQ(
        lines[1],
        "1,起始点,起始点,8.6000,0.0000,0.00,0.00,,,1.000000,-0.000000,2.2225,7.4887,0.0000,9.7112,0.0000,"
        "1.6985,7.7508,0.0000,9.4492,0.0000,0.2620");
    EXPECT_EQ(split(lines[322])[1], "造斜点");
    const auto bottom = split(lines[323]);
    EXPECT_EQ(bottom[0], "323");
    EXPECT_EQ(bottom[1], "预测井底");
    EXPECT_EQ(bottom[2], "预测井底数据");
}

TEST(PointFile, HeaderInterleavesHoleAndCasingGroupsByLayer) {
    WellTrajectoryGenerator generator;
    generator.key_depths = KeyDepths{0.0, 3000.0, 0.0, 0.0};
    generator.hole_sections = {{0, 500, 2.2225, ""}, {500, 3000, 1.5555, ""}};
    generator.casing_sections = {{0, 500, 1.6985, ""}, {0, 3000, 1.2225, ""}, {2500, 3000, 0.5, ""}};
    const auto lines = write_points(generator, {{"造斜点深度", "3000.0", "10.0"}});

    std::vector<std::string> expected = {"序号",       "是否为关键点",   "详细说明",      "横坐标",
                                         "纵坐标",     "实际深度_m",     "偏移角",        "圆心横坐标",
                                         "圆心纵坐标", "方向向量横坐标", "方向向量纵坐标"};
    auto hole = [&](int i) {
        const std::string p = "第" + std::to_string(i) + "层井筒";
        for (const char* s : {"", "外侧横坐标", "外侧纵坐标", "内侧横坐标", "内侧纵坐标"})
            expected.push_back(p + s);
    };
    auto casing = [&](int i) {
        const std::string p = "第" + std::to_string(i) + "层套管";
        for (const char* s : {"", "外侧横坐标", "外侧纵坐标", "内侧横坐标", "内侧纵坐标", "填充厚度"})
            expected.push_back(p + s);
    };
    hole(1), casing(1), hole(2), casing(2), casing(3);
    ASSERT_EQ(expected.size(), 39u);
    EXPECT_EQ(split(lines[0]), expected);
    for (std::size_t i = 1; i < lines.size(); ++i) ASSERT_EQ(split(lines[i]).size(), 39u) << i;
}

TEST(PointFile, DeviatedWellRowsAndPredictedBottom) {
    WellTrajectoryGenerator generator;
    generator.well_type = "deviated well";
    generator.key_depths = KeyDepths{0.0, 1000.0, 1500.0, 2000.0};
    const auto lines = write_points(generator, kDeviatedExample);

    ASSERT_EQ(lines.size(), 1u + 324u + 1u);
    EXPECT_EQ(lines[325], "325,预测井底,预测井底数据,12.5289,18.9487,2071.43,30.00,,,0.866025,-0.500000");

    // Row 170 is the first arc point: centre, vertical type and angle; row 171 the second.
    const auto first_arc = split(lines[170]);
    EXPECT_EQ(first_arc[2], "直井段插入点");
    EXPECT_EQ(first_arc[6], "0.00");
    EXPECT_EQ(first_arc[7], "16.6000");
    EXPECT_EQ(first_arc[8], "10.0000");
    const auto second_arc = split(lines[171]);
    EXPECT_EQ(second_arc[2], "造斜段插入点");
    EXPECT_EQ(second_arc[6], "");
    EXPECT_EQ(second_arc[7], "16.6000");
    const auto a = split(lines[240]);
    EXPECT_EQ(a[1], "A点");
    EXPECT_EQ(a[7], "");
    EXPECT_EQ(a[9], "0.866025");
}

TEST(PointFile, PredictedBottomExtrapolatesOnlyLayersThatCoverBothLastPoints) {
    WellTrajectoryGenerator generator;
    generator.well_type = "deviated well";
    generator.key_depths = KeyDepths{0.0, 1000.0, 1500.0, 2000.0};
    // The last tangent point lies at 1994.05 m, B at 2000 m.
    generator.hole_sections = {{0, 2050, 0.4, ""}, {1995, 2050, 0.3, ""}};
    generator.casing_sections = {{0, 2050, 0.3397, ""}};
    const auto lines = write_points(generator, kDeviatedExample);

    const auto header = split(lines[0]);
    const auto b = split(lines[324]);
    const auto bottom = split(lines[325]);
    auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    EXPECT_EQ(b[column("第2层井筒")], "0.3000");
    EXPECT_EQ(bottom[column("第1层井筒")], "0.4000");
    EXPECT_EQ(bottom[column("第1层套管填充厚度")], "0.0302");
    EXPECT_NE(bottom[column("第1层井筒内侧横坐标")], "");
    for (const char* name : {"第2层井筒", "第2层井筒外侧横坐标", "第2层井筒内侧纵坐标"})
        EXPECT_EQ(bottom[column(name)], "") << name;
}

TEST(PointFile, NotANumberIsWrittenAsNan) {
    WellTrajectoryGenerator generator;
    generator.well_type = "deviated well";
    generator.key_depths = KeyDepths{0.0, 1000.0, 1500.0, 2000.0};
    generator.hole_sections = {{0, 2000, std::numeric_limits<double>::quiet_NaN(), ""}};
    const auto lines = write_points(generator, kDeviatedExample);
    const auto b = split(lines[lines.size() - 2]);
    EXPECT_EQ(b[1], "B点");
    EXPECT_EQ(b[11], "nan");
    EXPECT_EQ(b[12], "nan");
}

TEST(PointFile, PointsThatCarryTheirOwnNormalPlaceTheirWallsAlongIt) {
    // A path laid out from points: a right-angle bend at (9, 1) sampled every 0.5 cm, walls
    // 1.2 cm apart, so the inner wall folds at the bend and is cut to the corner of its two legs.
    WellTrajectoryGenerator generator;
    generator.hole_sections = {{0, 100, 1.2, ""}};
    const std::vector<std::pair<double, double>> path = {{9, 0},  {9, 0.5},  {9, 1}, {9.5, 1},
                                                         {10, 1}, {10.5, 1}, {11, 1}};
    std::vector<render::canvas::Point> points;
    for (const auto& [x, y] : path) points.push_back({x, y});
    const auto normals = core_function::path_normals(points);
    for (std::size_t k = 0; k < path.size(); ++k) {
        generator.add_trajectory_point("插入点", path[k].first, path[k].second, 10.0 * double(k),
                                       "稳斜段插入点");
        generator.trajectory_points.back().normal = std::make_pair(normals[k].x, normals[k].y);
    }
    test_support::TempDir dir;
    test_support::CaptureStdout capture;
    generator.save_trajectory_points_to_csv(dir.file("location.csv"));
    capture.text();
    const auto lines = test_support::csv_lines(dir.file("location.csv"));
    ASSERT_EQ(lines.size(), 1u + path.size() + 1u);
    // Row: number, types, x, y, depth, angle, centre, direction, diameter, outer x, outer y, inner x, inner
    // y.
    const auto first = split(lines[1]);
    EXPECT_EQ(first[5], "0.00");
    EXPECT_EQ(first[9], "1.000000");
    EXPECT_EQ(first[12], "8.4000");  // outer wall, left of the path going down
    EXPECT_EQ(first[14], "9.6000");  // inner wall, right of it
    const auto last = split(lines[path.size()]);
    EXPECT_EQ(last[5], "60.00");
    EXPECT_EQ(last[10], "-1.000000");  // the normal points up once the path runs right
    EXPECT_EQ(last[13], "1.6000");
    EXPECT_EQ(last[15], "0.4000");
    // The inner walls of the bend's rows lie on the corner (9.6, 0.4) of the two legs.
    for (std::size_t row = 2; row <= 4; ++row) {
        const auto cells = split(lines[row]);
        EXPECT_EQ(cells[14] + "," + cells[15], "9.6000,0.4000") << row;
    }
}

}  // namespace
