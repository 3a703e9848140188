// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core_function/core_function.hpp"
#include "data_process/data_process.hpp"
#include "platform/errors.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using data_process::Json;
using data_process::WellStructureDataPipeline;
using test_support::CaptureStdout;
using test_support::read_file;
using test_support::WorkFolder;
using test_support::write_file;

// Each test works in a fresh folder, since the pipeline reads and writes fixed names.
class PipelineTest : public ::testing::Test {
 protected:
    WorkFolder dir;

    WellStructureDataPipeline loaded(const std::string& document,
                                     const std::string& name = "well_data.json") {
        write_file(name, document);
        WellStructureDataPipeline pipeline(name);
        CaptureStdout quiet;
        pipeline._load_well_data();
        return pipeline;
    }
};

struct NormalisationCase {
    const char* what;
    const char* document;
    const char* total_depth;  // expected document text of totalDepth_m, "" when absent
    const char* kickoff;      // expected document text of deviationData.kickoffPoint_m
    const char* console;      // a line the step prints
};

TEST_F(PipelineTest, StraightWellNormalisationFillsTotalDepthAndTrajectory) {
    const NormalisationCase cases[] = {
        {"zero total depth takes the deepest section bottom",
         R"({"wellType": "straight well", "totalDepth_m": 0, "wellboreStructure": {
              "holeSections": [{"bottomDepth_m": 1500}, {"bottomDepth_m": 2500}],
              "casingSections": [{"bottomDepth_m": 2495.5}]}})",
         "2500", "2500", "  ✓ 自动设置 totalDepth_m = 2500m (来自 wellboreStructure 最大深度)"},
        {"a deeper casing shoe wins and keeps its real form",
         R"({"wellType": "straight well", "wellboreStructure": {
              "holeSections": [{"topDepth_m": 0}], "casingSections": [{"bottomDepth_m": 2600.0}]}})",
         "2600.0", "2600.0", "  ✓ 自动设置 totalDepth_m = 2600.0m (来自 wellboreStructure 最大深度)"},
        {"blanks and capitals in the well type still mean straight",
         R"({"wellType": "  Straight WELL\t", "totalDepth_m": 3000})", "3000", "3000",
         "  ✓ totalDepth_m 已存在: 3000m"},
        {"no depth anywhere keeps the key absent and kicks off at 0",
         R"({"wellType": "straight well", "wellboreStructure": {}})", "", "0",
         "  ⚠️ 无法从 wellboreStructure 获取深度信息，保持原值"},
        {"a null total depth stays null", R"({"wellType": "straight well", "totalDepth_m": null})", "null",
         "null", "  ✓ 设置 kickoffPoint_m = Nonem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WellStructureDataPipeline pipeline = loaded(c.document);
        CaptureStdout out;
        pipeline._normalize_straight_well_data();
        std::string console = out.text();
        EXPECT_NE(console.find(std::string(c.console) + "\n"), std::string::npos) << console;
        EXPECT_NE(console.find("✓ 直井数据标准化处理完成\n"), std::string::npos);
        const Json& data = pipeline.well_data;
        EXPECT_EQ(data.contains("totalDepth_m") ? data["totalDepth_m"].dump() : "", c.total_depth);
        const Json& deviation = data.at("deviationData");
        EXPECT_EQ(deviation.at("kickoffPoint_m").dump(), c.kickoff);
        EXPECT_EQ(deviation.at("deviationAngle_deg").dump(), "0");
        for (const char* key :
             {"targetPointA_m", "targetPointB_m", "targetPointA_verticalDepth_m", "DistanceAB_m"})
            EXPECT_TRUE(deviation.at(key).is_null()) << key;
    }
}

TEST_F(PipelineTest, OnlyAStraightWellIsNormalised) {
    for (const char* document : {R"({"wellType": "deviated well", "totalDepth_m": 0})",
                                 R"({"totalDepth_m": 0})", R"({"wellType": "straight  well"})"}) {
        WellStructureDataPipeline pipeline = loaded(document);
        Json before = pipeline.well_data;
        CaptureStdout out;
        pipeline._normalize_straight_well_data();
        pipeline._save_normalized_data();
        EXPECT_EQ(out.text(), "") << document;
        EXPECT_EQ(pipeline.well_data, before);
        EXPECT_FALSE(fs::exists("well_data_backup.json"));
    }
}

struct WrongKindCase {
    const char* document;
    const char* message;
};

TEST_F(PipelineTest, ValuesOfTheWrongKindFailWithTheKeyNamed) {
    const WrongKindCase cases[] = {
        {R"({"wellType": 5})", "wellType 应为文本，实际为"},
        {R"({"wellType": null})", "wellType 应为文本，实际为"},
        {R"({"wellType": "straight well", "wellboreStructure": "deep"})",
         "wellboreStructure 应为字典，实际为"},
        {R"({"wellType": "straight well", "wellboreStructure": {"holeSections": {}}})",
         "holeSections 应为列表，实际为"},
        {R"({"wellType": "straight well", "wellboreStructure": {"casingSections": [1]}})",
         "casingSections 的元素应为字典，实际为"},
        {R"({"wellType": "straight well", "wellboreStructure": {"holeSections": [{"bottomDepth_m": "2500"}]}})",
         "holeSections 的 bottomDepth_m 应为数值，实际为"},
        {R"({"wellType": "straight well", "wellboreStructure": {"holeSections": [{"bottomDepth_m": null}]}})",
         "holeSections 的 bottomDepth_m 应为数值，实际为"},
        {R"({"wellType": "straight well", "totalDepth_m": 10, "deviationData": []})",
         "deviationData 应为字典，实际为"},
        {R"({"wellType": "straight well", "totalDepth_m": 10, "deviationData": null})",
         "deviationData 应为字典，实际为"},
        {R"({"wellType": "deviated well", "legendConfig": ["Key"]})", "legendConfig 应为字典，实际为"},
        {R"({"wellType": "deviated well", "legendConfig": null})", "legendConfig 应为字典，实际为"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        WellStructureDataPipeline pipeline = loaded(c.document);
        std::string message = "no failure";
        {
            CaptureStdout quiet;
            try {
                pipeline._normalize_straight_well_data();
                pipeline._check_report_requirement();
            } catch (const platform::Failure& e) {
                message = e.what();
            }
        }
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
    // The message names the kind found.
    WellStructureDataPipeline pipeline = loaded(R"({"wellType": 5})");
    try {
        pipeline._normalize_straight_well_data();
        ADD_FAILURE() << "no failure";
    } catch (const platform::Failure& e) {
        EXPECT_STREQ(e.what(), "wellType 应为文本，实际为整数");
    }
}

TEST_F(PipelineTest, WriteBackKeepsABackupAndWritesTheDocumentedForm) {
    const std::string original =
        R"({"wellName": "华北油田 X-1井", "wellType": "straight well", "totalDepth_m": 0,)"
        R"( "deviationData": {"REAL_kickoffPoint_m": 12.5, "deviationAngle_deg": 3, "note": "保留"},)"
        R"( "wellboreStructure": {"holeSections": [{"bottomDepth_m": 2500, "note_in": "8 1/2\""}],)"
        R"( "casingSections": []}, "legendConfig": {}, "extra": [1.0, true, 1e-05]})";
    write_file("well_data.json", original);
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time("well_data.json", old_time);

    WellStructureDataPipeline pipeline("well_data.json");
    CaptureStdout out;
    pipeline._load_well_data();
    pipeline._normalize_straight_well_data();
    pipeline._save_normalized_data();
    std::string console = out.text();

    EXPECT_NE(console.find("✓ 已创建备份文件: well_data_backup.json\n"), std::string::npos) << console;
    EXPECT_NE(console.find("✓ 标准化后的数据已保存到: well_data.json\n"), std::string::npos);
    EXPECT_EQ(read_file("well_data_backup.json"), original);
    EXPECT_EQ(fs::last_write_time("well_data_backup.json"), old_time);
    EXPECT_EQ(read_file("well_data.json"), R"({
  "wellName": "华北油田 X-1井",
  "wellType": "straight well",
  "totalDepth_m": 2500,
  "deviationData": {
    "REAL_kickoffPoint_m": 12.5,
    "deviationAngle_deg": 0,
    "note": "保留",
    "kickoffPoint_m": 2500,
    "targetPointA_m": null,
    "targetPointB_m": null,
    "targetPointA_verticalDepth_m": null,
    "DistanceAB_m": null
  },
  "wellboreStructure": {
    "holeSections": [
      {
        "bottomDepth_m": 2500,
        "note_in": "8 1/2\""
      }
    ],
    "casingSections": []
  },
  "legendConfig": {},
  "extra": [
    1.0,
    true,
    1e-05
  ]
})");
}

TEST_F(PipelineTest, BackupNameReplacesEveryJsonInThePath) {
    WellStructureDataPipeline pipeline = loaded(R"({"wellType": "straight well"})", "a.json.json");
    CaptureStdout quiet;
    pipeline._normalize_straight_well_data();
    pipeline._save_normalized_data();
    EXPECT_EQ(read_file("a_backup.json_backup.json"), R"({"wellType": "straight well"})");
}

TEST_F(PipelineTest, APathWithoutJsonLeavesTheDocumentUntouched) {
    const std::string original = R"({"wellType": "straight well", "totalDepth_m": 0})";
    WellStructureDataPipeline pipeline = loaded(original, "well.txt");
    CaptureStdout out;
    pipeline._normalize_straight_well_data();
    pipeline._save_normalized_data();
    std::string console = out.text();
    EXPECT_NE(console.find("⚠️ 保存标准化数据失败: "), std::string::npos) << console;
    EXPECT_EQ(console.find("✓ 已创建备份文件"), std::string::npos);
    EXPECT_EQ(read_file("well.txt"), original);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST_F(PipelineTest, LoadFailuresLeaveAnEmptyDocumentAndNoReport) {
    const char* documents[] = {"[1, 2]", "{\"wellType\": ", "\xEF\xBB\xBF{\"wellType\": \"straight well\"}",
                               "{}"};
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        write_file("well_data.json", document);
        WellStructureDataPipeline pipeline("well_data.json");
        CaptureStdout out;
        pipeline._load_well_data();
        pipeline._check_report_requirement();
        std::string console = out.text();
        if (std::string(document) != "{}") {
            EXPECT_EQ(console.rfind("❌ 井数据加载失败: ", 0), 0u) << console;
        }
        EXPECT_TRUE(pipeline.well_data.is_object() && pipeline.well_data.empty());
        EXPECT_FALSE(pipeline.should_generate_report);
        EXPECT_FALSE(pipeline.detailed_report);
    }
    WellStructureDataPipeline missing("nowhere.json");
    CaptureStdout out;
    missing._load_well_data();
    EXPECT_EQ(out.text().rfind("❌ 井数据加载失败: ", 0), 0u);
}

TEST_F(PipelineTest, LoadingNamesTheWell) {
    for (auto [document, line] :
         {std::pair{R"({"wellName": "华北油田 X-12井"})", "✓ 井数据加载成功: 华北油田 X-12井\n"},
          std::pair{R"({"wellName": 12})", "✓ 井数据加载成功: 12\n"},
          std::pair{R"({"wellType": "x"})", "✓ 井数据加载成功: 未知井名\n"}}) {
        write_file("well_data.json", document);
        WellStructureDataPipeline pipeline("well_data.json");
        CaptureStdout out;
        pipeline._load_well_data();
        EXPECT_EQ(out.text(), line);
    }
}

TEST_F(PipelineTest, ReportConditionShowsTheKeyButNeverTheSetting) {
    const std::string secret = core_function::detail_access_key();
    struct Case {
        std::string legend;
        bool detailed;
        std::string line;
    };
    const std::string concise = "✓ 检测到简洁报告生成条件，将生成简洁Markdown报告 (Key: ";
    const Case cases[] = {
        {"", false, concise + "缺失)\n"},
        {R"(, "legendConfig": {"fill": true})", false, concise + "缺失)\n"},
        {R"(, "legendConfig": {"Key": ""})", false, concise + "缺失)\n"},
        {R"(, "legendConfig": {"Key": 0})", false, concise + "缺失)\n"},
        {R"(, "legendConfig": {"Key": false})", false, concise + "缺失)\n"},
        {R"(, "legendConfig": {"Key": null})", false, concise + "缺失)\n"},
        {R"(, "legendConfig": {"Key": "null"})", false, concise + "null)\n"},
        {R"(, "legendConfig": {"Key": 7})", false, concise + "7)\n"},
        {R"(, "legendConfig": {"Key": "abc"})", false, concise + "abc)\n"},
        {R"(, "legendConfig": {"Key": ")" + secret + R"("})", true,
         "✓ 检测到详细报告生成条件，将生成详细Markdown报告\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        WellStructureDataPipeline pipeline = loaded(R"({"wellType": "deviated well")" + c.legend + "}");
        CaptureStdout out;
        pipeline._check_report_requirement();
        std::string console = out.text();
        EXPECT_EQ(console, c.line);
        EXPECT_EQ(console.find(secret), std::string::npos);
        EXPECT_TRUE(pipeline.should_generate_report);
        EXPECT_EQ(pipeline.detailed_report, c.detailed);
    }
}

// deviationData.csv with the mapped values of the five parameters the calculation needs.
std::string deviation_table(const std::string& kickoff, const std::string& angle, const std::string& a,
                            const std::string& b, const std::string& vertical) {
    return "\xEF\xBB\xBF参数名称,数值_m,直接映射_cm,映射值_cm,单位,备注\r\n"
           "造斜点深度,null,null," +
           kickoff +
           ",m,null\r\n"
           "井斜角度,null,null," +
           angle +
           ",deg,null\r\n"
           "目标点A深度,null,null," +
           a +
           ",m,null\r\n"
           "目标点B深度,null,null," +
           b +
           ",m,null\r\n"
           "A点垂深,null,null," +
           vertical +
           ",m,null\r\n"
           "真实造斜点深度,null,null,null,m,null\r\n"
           "AB点距离,null,null,null,m,null\r\n";
}

TEST_F(PipelineTest, CoordinateCalculationFollowsTheBuildArc) {
    struct Case {
        const char* what;
        std::string well_type;
        std::string table;
        std::string console;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"deviated well",
         "deviated well",
         deviation_table("4.0", "35.0", "6.0", "8.0", "5.5"),
         "✓ 坐标计算完成并添加到报告中\n",
         {"辅助圆半径 R = (5.5000 - 4.0000) / sin(35.0°) = 2.6152cm", "辅助圆圆心坐标 = (10.7382, 4.0000)cm",
          "A点坐标 = (8.5959, 5.5000)cm", "B点坐标 = (9.7431, 7.1383)cm", "虚拟点坐标: (9.1695, 7.6383)cm",
          "造斜点坐标 = (8.1230, 4.0000)cm"}},
        {"a small deviated angle counts as 30 degrees",
         "deviated well",
         deviation_table("4.0", "0.5", "6.0", "8.0", "5.5"),
         "✓ 定向井模式：检测到井斜角度≤1° (0.5°)，按30°处理\n✓ 坐标计算完成并添加到报告中\n",
         {"辅助圆半径 R = (5.5000 - 4.0000) / sin(30.0°) = 3.0000cm", "辅助圆圆心坐标 = (11.1230, 4.0000)cm",
          "A点坐标 = (8.5249, 5.5000)cm", "B点坐标 = (9.5249, 7.2321)cm", "虚拟点坐标: (9.0249, 7.7321)cm",
          "造斜点坐标 = (8.1230, 4.0000)cm"}},
        {"a zero angle divides by 3.1415",
         "horizontal well",
         deviation_table("4.0", "0.0", "6.2", "9.0", "5.5"),
         "✓ 坐标计算完成并添加到报告中\n",
         {"辅助圆半径 R = (6.2000 - 4.0000) / π = 0.7003cm", "辅助圆圆心坐标 = (8.8233, 4.0000)cm",
          "A点坐标 = (8.1230, 4.0000)cm", "B点坐标 = (8.1230, 6.8000)cm", "虚拟点坐标: (8.1230, 7.3000)cm",
          "造斜点坐标 = (8.1230, 4.0000)cm"}},
        {"a straight well written exactly is skipped",
         "straight well",
         deviation_table("4.0", "0.0", "6.0", "8.0", "5.5"),
         "✓ 直井模式：跳过坐标计算\n",
         {}},
        {"an untrimmed straight well has null targets",
         " Straight Well",
         deviation_table("10.0", "0.0", "null", "null", "null"),
         "⚠️ 缺少必要的井眼轨迹参数，跳过坐标计算\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("deviationData.csv", c.table);
        WellStructureDataPipeline pipeline = loaded(R"({"wellType": ")" + c.well_type + R"("})");
        pipeline.detailed_report = true;
        CaptureStdout out;
        pipeline._calculate_and_add_coordinates();
        EXPECT_EQ(out.text(), c.console);
        EXPECT_EQ(pipeline.report_generator.coordinate_calculations, c.lines);
    }
}

TEST_F(PipelineTest, CoordinateCalculationWithoutTheTableOnlyWarns) {
    WellStructureDataPipeline pipeline = loaded(R"({"wellType": "deviated well"})");
    pipeline.detailed_report = true;
    CaptureStdout out;
    pipeline._calculate_and_add_coordinates();
    EXPECT_EQ(out.text().rfind("⚠️ 坐标计算失败: ", 0), 0u);
    EXPECT_TRUE(pipeline.report_generator.coordinate_calculations.empty());

    // A concise report never calculates.
    write_file("deviationData.csv", deviation_table("4.0", "35.0", "6.0", "8.0", "5.5"));
    pipeline.detailed_report = false;
    CaptureStdout nothing;
    pipeline._calculate_and_add_coordinates();
    EXPECT_EQ(nothing.text(), "");
    EXPECT_TRUE(pipeline.report_generator.coordinate_calculations.empty());
}

TEST_F(PipelineTest, LoggingFeedsTheReportLists) {
    WellStructureDataPipeline pipeline("well_data.json");
    CaptureStdout out;
    pipeline._log_step("地层数据映射", true, "文件生成成功");
    pipeline._log_step("套管段原始数据提取", false, "'casingSections'");
    pipeline._log_warning("原始文件 x.csv 不存在，跳过套管段数据映射");
    EXPECT_EQ(out.text(),
              "✅ 地层数据映射: 文件生成成功\n"
              "❌ 套管段原始数据提取: 'casingSections'\n"
              "⚠️ 原始文件 x.csv 不存在，跳过套管段数据映射\n");
    const auto& report = pipeline.report_generator;
    EXPECT_EQ(report.success_steps, std::vector<std::string>{"地层数据映射: 文件生成成功"});
    EXPECT_EQ(report.errors, std::vector<std::string>{"套管段原始数据提取: 'casingSections'"});
    EXPECT_EQ(report.warnings, std::vector<std::string>{"原始文件 x.csv 不存在，跳过套管段数据映射"});
}

TEST_F(PipelineTest, ReportIsSavedOnlyWhenSwitchedOn) {
    WellStructureDataPipeline pipeline = loaded(R"({"wellName": "W"})");
    CaptureStdout quiet;
    pipeline._save_report();
    EXPECT_FALSE(fs::exists("well_structure_report.md"));
    pipeline._check_report_requirement();
    pipeline._save_report();
    std::string console = quiet.text();
    EXPECT_NE(console.find("✓ 简洁Markdown报告已保存: well_structure_report.md\n"), std::string::npos);
    EXPECT_EQ(read_file("well_structure_report.md").rfind("# 井身结构图生成报告\n", 0), 0u);
}

TEST_F(PipelineTest, AReportThatCannotBeBuiltIsRecordedAsAnError) {
    WellStructureDataPipeline pipeline = loaded(R"({"wellName": "W", "stratigraphy": "none"})");
    CaptureStdout out;
    pipeline._check_report_requirement();
    pipeline._save_report();
    std::string console = out.text();
    EXPECT_NE(console.find("❌ 保存报告失败: stratigraphy 应为列表"), std::string::npos) << console;
    ASSERT_EQ(pipeline.report_generator.errors.size(), 1u);
    EXPECT_EQ(pipeline.report_generator.errors[0].rfind("保存报告失败: stratigraphy 应为列表", 0), 0u);
    EXPECT_FALSE(fs::exists("well_structure_report.md"));
}

}  // namespace
