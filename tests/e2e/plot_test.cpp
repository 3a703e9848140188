#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/png.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> bundled_examples() {
    std::vector<fs::path> examples;
    const fs::path folder = fs::path(test_support::source_dir()) / "examples";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json") examples.push_back(entry.path());
    std::sort(examples.begin(), examples.end());
    return examples;
}

TEST(WholeRun, EveryBundledExampleEndsWithTheWellStructurePicture) {
    const auto examples = bundled_examples();
    if (examples.empty() || !fs::exists(test_support::executable()))
        GTEST_SKIP() << "no bundled examples or program yet; the other stages are not ready";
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
        SCOPED_TRACE(example.filename().string());
        test_support::TempDir dir;
        fs::copy_file(example, dir.file("well_data.json"));
        const auto run = test_support::run_program(dir.path(), "well_data.json");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("井身结构图生成完成！"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("❌ 绘图失败"), std::string::npos) << run.output;
        for (const char* name : outputs) EXPECT_TRUE(test_support::file_exists(dir.file(name))) << name;
        if (test_support::file_exists(dir.file("well_structure_plot.png"))) {
            const auto picture = platform::png::read(dir.file("well_structure_plot.png"));
            EXPECT_NEAR(picture.dpi_x, 300.0, 0.5);
            EXPECT_GT(picture.width, 1000);
            EXPECT_GT(picture.height, 1000);
        }
    }
}

}  // namespace
