// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "render/png.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

TEST(WholeRun, EveryBundledExampleEndsWithTheWellStructurePicture) {
    // The visible area of each plot, W + W/60 by H + H/60 cm: W from the well type's area
    // (6, 9 or 12 cm after the 5.123 cm of the two columns), H from the 10 cm stratigraphy or
    // the virtual point's y + 0.5 below it. Texts outside it (depth labels on the left, titles
    // above) add a little. The section picture is cropped to its frame.
    struct Example {
        const char* file;
        const char* display_area;
        double view_width_cm, view_height_cm;
        int info_width, info_height;
    };
    const Example examples[] = {
        {"straight_well.json", "  显示区域: X[0, 11.3084]cm, Y[0, 11.0556]cm\n", 11.3084, 11.0556, 1289, 876},
        {"deviated_well.json", "  显示区域: X[0, 14.3584]cm, Y[0, 10.5275]cm\n", 14.3584, 10.5275, 1289, 876},
        {"horizontal_well.json", "  显示区域: X[0, 17.4084]cm, Y[0, 10.1667]cm\n", 17.4084, 10.1667, 1011,
         1162},
    };
    const char* const outputs[] = {"stratigraphy_raw.csv",
                                   "stratigraphy.csv",
                                   "drilling_fluid_pressure_raw.csv",
                                   "drilling_fluid_pressure.csv",
                                   "hole_sections_raw.csv",
                                   "hole_sections.csv",
                                   "casing_sections_raw.csv",
                                   "casing_sections.csv",
                                   "deviationData_raw.csv",
                                   "deviationData.csv",
                                   "well_structure_report.md",
                                   "location.csv",
                                   "well_info.png",
                                   "well_structure_plot.png"};
    for (const auto& example : examples) {
        SCOPED_TRACE(example.file);
        test_support::TempDir dir;
        fs::copy_file(test_support::example(example.file), dir.file("well_data.json"));
        const auto run = test_support::run_program(dir.path(), "well_data.json");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("井身结构图生成完成！"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("❌ 绘图失败"), std::string::npos) << run.output;
        for (const char* name : outputs) EXPECT_TRUE(test_support::file_exists(dir.file(name))) << name;
        EXPECT_NE(run.output.find(example.display_area), std::string::npos) << run.output;
        ASSERT_TRUE(test_support::file_exists(dir.file("well_structure_plot.png")));
        const auto picture = render::png::read(dir.file("well_structure_plot.png"));
        EXPECT_NEAR(picture.dpi_x, 300.0, 0.5);
        const double pixels_per_cm = 300 / 2.54;
        const int area_width = static_cast<int>(example.view_width_cm * pixels_per_cm);
        const int area_height = static_cast<int>(example.view_height_cm * pixels_per_cm);
        EXPECT_GE(picture.width, area_width);
        EXPECT_LE(picture.width, area_width + 200);
        EXPECT_GE(picture.height, area_height);
        EXPECT_LE(picture.height, area_height + 120);
        const auto info = render::png::read(dir.file("well_info.png"));
        EXPECT_NEAR(info.width, example.info_width, 15);
        EXPECT_NEAR(info.height, example.info_height, 15);
    }
}

}  // namespace
