// SPDX-License-Identifier: Apache-2.0
// The picture stage in whole runs of the program, and its entry on hand-written raw tables.
#include "print_inf/print_inf.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.hpp"
#include "platform/json.hpp"
#include "render/png.hpp"
#include "support/test_support.hpp"

namespace {

using test_support::CaptureStdout;
using test_support::TempDir;
using test_support::WorkFolder;
using test_support::write_file;

const char* kBom = "\xEF\xBB\xBF";

void write_raw_tables(const TempDir& dir) {
    write_file(dir.file("hole_sections_raw.csv"),
               std::string(kBom) +
                   "序号,顶部深度_m,底部深度_m,直径_mm,备注_in\r\n1,0,1505,444.5,17 1/2\r\n,,,,\r\n"
                   "3,1505,3000,311.1,12 1/4\r\n");
    write_file(dir.file("casing_sections_raw.csv"),
               std::string(kBom) + "序号,顶部深度_m,底部深度_m,外径_mm,备注_in\r\n1,0,1500,339.7,\r\n");
}

using test_support::run_program;

// The part of the program's output that the picture stage printed.
std::string stage_output(const std::string& output) {
    const std::size_t begin = output.find("正在读取配置...");
    const std::size_t end = output.find("完成！", begin);
    if (begin == std::string::npos || end == std::string::npos) return "";
    return output.substr(begin, end - begin);
}

TEST(PictureStageRun, DeviatedWellGetsItsFramedPictureFromTheRawTables) {
    TempDir dir;
    platform::json::Json document = platform::json::load(test_support::example("deviated_well.json"));
    document["legendConfig"]["simpleinfo"] = "false";  // a non-empty text is on
    write_file(dir.file("well_data.json"), platform::json::dump(document));

    const auto run = run_program(dir, "well_data.json");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string stage = stage_output(run.output);
    EXPECT_NE(stage.find("简化信息模式: 开启\n"), std::string::npos) << run.output;
    EXPECT_NE(stage.find("  套管1: 339.7mm -> 13 3/8″\n"), std::string::npos) << stage;
    EXPECT_NE(stage.find("已删除临时文件: well_info_temp.png\n"), std::string::npos) << stage;

    const render::png::Image picture = render::png::read(dir.file("well_info.png"));
    EXPECT_NEAR(picture.dpi_x, 300.0, 0.01);
    const std::uint8_t* corner = picture.at(10, 10);
    EXPECT_LT(corner[0] + corner[1] + corner[2], 150) << "frame corner 10 pixels in";
    EXPECT_FALSE(test_support::file_exists(dir.file("well_info_temp.png")));
}

TEST(PictureStageRun, DocumentUnderAnotherNameGivesTheFlag) {
    TempDir dir;
    platform::json::Json document =
        platform::json::parse(test_support::read_file(test_support::example("deviated_well.json")));
    document["legendConfig"]["simpleinfo"] = true;
    write_file(dir.file("deviated.json"), platform::json::dump(document));
    // Another well's document under the fixed name is not what this run was given.
    write_file(dir.file("well_data.json"), R"({"legendConfig": {"simpleinfo": false}})");
    const auto run = run_program(dir, "deviated.json");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(stage_output(run.output).find("正在读取配置...\n简化信息模式: 开启\n"), std::string::npos)
        << run.output;
    EXPECT_TRUE(test_support::file_exists(dir.file("well_info.png")));
}

// The bundled straight well with `count` hole sections and as many casing strings.
std::string many_sections(int count) {
    platform::json::Json document = platform::json::load(test_support::example("straight_well.json"));
    const double total = document["totalDepth_m"].get<double>();
    platform::json::Json holes = platform::json::Json::array(), casings = platform::json::Json::array();
    for (int i = 0; i < count; ++i) {
        const double top = total * i / count, bottom = total * (i + 1) / count;
        holes.push_back({{"topDepth_m", top},
                         {"bottomDepth_m", bottom},
                         {"diameter_mm", 660.0 - 0.5 * i},
                         {"note_in", "x"}});
        casings.push_back({{"topDepth_m", 0.0},
                           {"bottomDepth_m", bottom - 1},
                           {"od_mm", 650.0 - 0.5 * i},
                           {"note_in", "y"}});
    }
    document["wellboreStructure"]["holeSections"] = holes;
    document["wellboreStructure"]["casingSections"] = casings;
    return platform::json::dump(document);
}

TEST(PictureStageRun, ManySectionsAreDrawnInBandsOrFailTheirStageAloneWhileThePlotIsDrawn) {
    struct Case {
        int sections;
        bool drawn;
    };
    // 500 layers stand about 143,000 pixels tall, past what one raster surface takes; 1000 would
    // be past the picture size limit.
    for (const Case c : {Case{500, true}, Case{1000, false}}) {
        SCOPED_TRACE(std::to_string(c.sections) + " sections");
        TempDir dir;
        write_file(dir.file("well_data.json"), many_sections(c.sections));
        const auto run = run_program(dir, "well_data.json");
        EXPECT_TRUE(test_support::file_exists(dir.file("well_structure_plot.png"))) << run.output;
        EXPECT_FALSE(test_support::file_exists(dir.file("well_info_temp.png")));
        if (c.drawn) {
            EXPECT_EQ(run.status, 0) << run.output;
            // The height from the header: the whole picture would take a gigabyte to read.
            const std::string head = test_support::read_file(dir.file("well_info.png")).substr(0, 24);
            ASSERT_EQ(head.size(), 24u);
            const auto byte = [&](std::size_t i) {
                return std::uint32_t(static_cast<unsigned char>(head[i]));
            };
            EXPECT_GT(byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23), 140000u);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.output.find("[失败] 执行模块 print_inf 时发生异常: 图片尺寸过大: "),
                      std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find("步骤 print_inf 失败，继续执行后续步骤\n"), std::string::npos);
            EXPECT_NE(run.output.find("[成功] 模块 plot 执行成功"), std::string::npos);
            EXPECT_FALSE(test_support::file_exists(dir.file("well_info.png")));
        }
    }
}

TEST(PictureStage, ReadsTheFlagAndTablesAndWritesTheCroppedPicture) {
    WorkFolder dir;
    write_raw_tables(dir);
    write_file(dir.file("well_data.json"), R"({"legendConfig": {"simpleinfo": "false"}})");

    CaptureStdout capture;
    print_inf::main();
    const std::string printed = capture.text();

    // The wholly empty hole row is dropped, but it made the hole depths real.
    const std::string head =
        "正在读取配置...\n简化信息模式: 开启\n\n正在读取数据...\n井筒数据: 2 层\n套管数据: 1 "
        "层\n\n生成信息图片...\n"
        "  套管1: 339.7mm -> 13 3/8″\n  井筒1: 444.5mm -> 17 1/2″\n  井筒2: 311.1mm -> 12 1/4″\n黑框坐标 - "
        "左:";
    EXPECT_EQ(printed.substr(0, head.size()), head) << printed;
    const std::string tail = "已删除临时文件: well_info_temp.png\n\n完成！\n";
    ASSERT_GE(printed.size(), tail.size());
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail) << printed;

    const render::png::Image picture = render::png::read("well_info.png");
    EXPECT_NEAR(picture.dpi_x, 300.0, 0.01);
    EXPECT_FALSE(test_support::file_exists("well_info_temp.png"));
}

TEST(PictureStage, MissingDocumentStillMakesThePicture) {
    WorkFolder dir;
    write_raw_tables(dir);
    CaptureStdout capture;
    print_inf::main();
    const std::string printed = capture.text();
    EXPECT_NE(printed.find(
                  "警告: 未找到well_data.json文件，使用默认配置（simpleinfo=False）\n简化信息模式: 关闭\n"),
              std::string::npos);
    EXPECT_TRUE(test_support::file_exists("well_info.png"));
}

TEST(PictureStage, MissingTableOrColumnReachesTheCallerAndNoPictureIsWritten) {
    struct Case {
        const char* what;
        const char* casing_csv;  // nullptr: no file
        std::string message;
    };
    const Case cases[] = {
        {"missing casing table", nullptr, ""},
        {"missing diameter column", "序号,顶部深度_m,底部深度_m\r\n1,0,1500\r\n", "'外径_mm'"},
    };
    for (const Case& c : cases) {
        WorkFolder dir;
        write_raw_tables(dir);
        std::remove(dir.file("casing_sections_raw.csv").c_str());
        if (c.casing_csv) write_file(dir.file("casing_sections_raw.csv"), c.casing_csv);
        CaptureStdout capture;
        try {
            print_inf::main();
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const platform::Failure& error) {
            if (!c.message.empty())
                EXPECT_EQ(error.what(), c.message) << c.what;
            else
                EXPECT_NE(std::string(error.what()).find("casing_sections_raw.csv"), std::string::npos)
                    << c.what << ": " << error.what();
        }
        capture.text();
        EXPECT_FALSE(test_support::file_exists("well_info.png")) << c.what;
    }
}

}  // namespace
