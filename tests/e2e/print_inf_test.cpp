// The picture stage run as the driver runs it: from the files in the working directory.
#include "print_inf/print_inf.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.hpp"
#include "platform/png.hpp"
#include "support/test_support.hpp"

namespace {

using test_support::CaptureStdout;
using test_support::ChangeDir;
using test_support::TempDir;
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

TEST(PictureStage, ReadsTheFlagAndTablesAndWritesTheCroppedPicture) {
    TempDir dir;
    ChangeDir in(dir.path());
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

    const platform::png::Image picture = platform::png::read("well_info.png");
    EXPECT_NEAR(picture.dpi_x, 300.0, 0.01);
    EXPECT_FALSE(test_support::file_exists("well_info_temp.png"));
}

TEST(PictureStage, MissingDocumentStillMakesThePicture) {
    TempDir dir;
    ChangeDir in(dir.path());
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
        TempDir dir;
        ChangeDir in(dir.path());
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
