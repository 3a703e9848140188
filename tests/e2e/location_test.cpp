// SPDX-License-Identifier: Apache-2.0
// The trajectory stage on the tables the data stage wrote for each bundled example.
#include "Location/Location.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "data_process/data_process.hpp"
#include "platform/argv.hpp"
#include "platform/errors.hpp"
#include "platform/json.hpp"
#include "support/test_support.hpp"

namespace {

std::size_t cell_count(const std::string& line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

TEST(TrajectoryStageEndToEnd, EveryExampleGetsAFullPointFile) {
    // 320 inserted points and the key points: start and bottom of a straight well; start,
    // kickoff, A and B of the others.
    struct Example {
        const char* file;
        std::size_t points;
    };
    const Example examples[] = {
        {"straight_well.json", 322}, {"deviated_well.json", 324}, {"horizontal_well.json", 324}};

    const auto saved = platform::argv::list();
    for (const auto& example : examples) {
        SCOPED_TRACE(example.file);
        const std::filesystem::path document = test_support::example(example.file);
        test_support::TempDir dir;
        test_support::ChangeDir in_dir(dir.path());
        std::filesystem::copy_file(document, dir.file("well_data.json"));
        platform::argv::set({"well_structure", "well_data.json"});

        test_support::CaptureStdout capture;
        try {
            data_process::main();
            Location::main();
        } catch (const platform::ProgramExit& exit) {
            ADD_FAILURE() << "a stage ended the program with status " << exit.status;
        }
        const std::string out = capture.text();

        ASSERT_TRUE(test_support::file_exists("location.csv")) << out;
        EXPECT_EQ(out.find("❌ 轨迹点生成失败"), std::string::npos) << out;
        const auto lines = test_support::csv_lines("location.csv");
        const std::size_t points = example.points;
        ASSERT_EQ(lines.size(), 1 + points + 1);  // header, points, predicted bottom
        EXPECT_EQ(
            lines[0].rfind("序号,是否为关键点,详细说明,横坐标,纵坐标,实际深度_m,偏移角,圆心横坐标,圆心纵坐标,"
                           "方向向量横坐标,方向向量纵坐标,第1层井筒,",
                           0),
            0u)
            << lines[0];
        for (std::size_t i = 1; i <= points + 1; ++i)
            ASSERT_EQ(cell_count(lines[i]), cell_count(lines[0])) << i;
        EXPECT_EQ(lines[points + 1].rfind(std::to_string(points + 1) + ",预测井底,预测井底数据,", 0), 0u);
    }
    platform::argv::set(saved);
}

}  // namespace
