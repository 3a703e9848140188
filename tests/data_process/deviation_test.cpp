// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core_function/core_function.hpp"
#include "data_process/extract_fixture.hpp"
#include "platform/json.hpp"

namespace {

using core_function::DeviationDataExtractor;
using extract_test::lines;
using platform::json::Json;
using test_support::file_exists;
using test_support::Outcome;
using test_support::run_capturing;
using test_support::WorkFolder;
using test_support::write_file;
using Lines = std::vector<std::string>;

const std::string kRawHeader = "参数名称,数值,单位";
const std::string kHeader = "参数名称,数值_m,直接映射_cm,映射值_cm,单位,备注";
const std::string kRuleA = "通过几何关系计算（使用直接映射后的A点深度和A点垂深）";
const std::string kRuleB = "通过几何关系计算（使用直接映射后的造斜点深度、井斜角度和A点垂深）";
const std::string kRuleC = "通过几何关系计算（使用直接映射后的造斜点深度、井斜角度和A点深度）";

// ---------------------------------------------------------------------------------------
// Phase 1: the raw table

TEST(DeviationRawTable, WritesOnlyValidValuesInTheirDocumentForm) {
    struct Case {
        const char* value;
        std::optional<std::string> cell;
    } cases[] = {
        {"null", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"null\"", std::nullopt},
        {"\"NULL\"", std::nullopt},
        {"\"Null\"", std::nullopt},
        {"\" \"", " "},
        {"0", "0"},
        {"0.0", "0.0"},
        {"\"800\"", "800"},
        {"true", "True"},
        {"1e-05", "1e-05"},
        {"[1, 2]", "\"[1, 2]\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WorkFolder work;
        Json document = Json::parse(std::string(R"({"deviationData": {"kickoffPoint_m": )") + c.value + "}}");
        Outcome outcome = run_capturing(
            [&] { DeviationDataExtractor("well_data.json").process_step1_extract_with_data(document); });
        ASSERT_EQ(outcome.failure, "");
        Lines expected{kRawHeader};
        if (c.cell) expected.push_back("造斜点深度," + *c.cell + ",m");
        EXPECT_EQ(lines("deviationData_raw.csv"), expected);
        EXPECT_NE(outcome.printed.find("  总共导出 " + std::to_string(expected.size() - 1) + " 个参数\n"),
                  std::string::npos);
    }
}

TEST(DeviationRawTable, RowsFollowTheFixedParameterOrder) {
    WorkFolder work;
    Json document = Json::parse(R"({"deviationData": {"targetPointA_verticalDepth_m": 1800, "other": 5,
                                                       "targetPointA_m": 2000.5}})");
    Outcome outcome = run_capturing(
        [&] { DeviationDataExtractor("well_data.json").process_step1_extract_with_data(document); });
    ASSERT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.printed,
              "【第一步】提取原始井斜数据: 使用标准化后的数据\n✓ 数据已提供\n✓ 井斜数据提取成功\n"
              "✓ 原始井斜数据已导出到 deviationData_raw.csv\n  总共导出 2 个参数\n✓ 第一步完成！\n\n");
    EXPECT_EQ(lines("deviationData_raw.csv"), (Lines{kRawHeader, "目标点A深度,2000.5,m", "A点垂深,1800,m"}));
}

TEST(DeviationRawTable, AMissingOrWrongDeviationDataFailsWithoutAFile) {
    struct Case {
        const char* document;
        const char* failure;
    } cases[] = {
        {R"({"wellType": "deviated well"})", "\"JSON数据中缺少 'deviationData' 字段\""},
        {R"({"deviationData": [1000, 30]})", "deviationData字段应该是一个字典"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        WorkFolder work;
        Outcome outcome = run_capturing([&] {
            DeviationDataExtractor("well_data.json").process_step1_extract_with_data(Json::parse(c.document));
        });
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_NE(outcome.printed.find(std::string("❌ 第一步失败: ") + c.failure + "\n"), std::string::npos);
        EXPECT_FALSE(file_exists("deviationData_raw.csv"));
    }
}

// ---------------------------------------------------------------------------------------
// Phase 2: deviationData.csv, on one layer 0-4000 m onto 0-10 cm

struct Mapped {
    Outcome outcome;
    Lines rows;  // without the header
};

// Writes the document, runs both phases as the data stage does and reads the mapped table.
Mapped map_document(const std::string& document) {
    write_file("well_data.json", document);
    write_file("stratigraphy.csv", extract_test::kSimpleScale);
    DeviationDataExtractor extractor("well_data.json");
    Outcome phase1 = run_capturing([&] { extractor.process_step1_extract_with_data(Json::parse(document)); });
    EXPECT_EQ(phase1.failure, "");
    Mapped mapped{run_capturing([&] { extractor.process_step2_map(); }), {}};
    if (file_exists("deviationData.csv")) {
        Lines all = lines("deviationData.csv");
        EXPECT_EQ(all.at(0), kHeader);
        mapped.rows.assign(all.begin() + 1, all.end());
    }
    return mapped;
}

TEST(DeviationMapping, DeviatedWellDerivesTheVerticalDepth) {
    WorkFolder work;
    Mapped m = map_document(R"({"wellType": "deviated well", "deviationData": {"kickoffPoint_m": 1000,
        "deviationAngle_deg": 30, "targetPointA_m": 2000, "targetPointB_m": 3000, "DistanceAB_m": 1000}})");
    ASSERT_EQ(m.outcome.failure, "");
    EXPECT_EQ(
        m.rows,
        (Lines{"造斜点深度,1000.0,2.5,2.5,m,由地层映射", "井斜角度,30.0,30.0,30.0,deg,角度值不作单位转换",
               "目标点A深度,2000.0,5.0,5.0,m,由地层映射", "目标点B深度,3000.0,7.5,7.5,m,由地层映射",
               "A点垂深,null,null,4.8873,m," + kRuleC, "真实造斜点深度,null,null,null,m,null",
               "AB点距离,1000.0,2.5,2.5,m,按目标点B (映射值7.5000cm / 原始值3000.0m)的比例映射"}));
    EXPECT_EQ(m.outcome.printed,
              "【第二步】映射井斜数据: deviationData_raw.csv -> deviationData.csv\n"
              "\n开始从 deviationData_raw.csv 读取原始数据...\n✓ 读取到 5 个井斜参数\n"
              "✓ 成功加载 1 个地层映射数据\n第一步：直接映射原始数据...\n"
              "  ✓ 造斜点深度直接映射: 1000.0m → 2.5000cm\n"
              "  ✓ 目标点A深度直接映射: 2000.0m → 5.0000cm\n"
              "  ✓ 目标点B深度直接映射: 3000.0m → 7.5000cm\n"
              "\n第二步：使用直接映射值进行几何关系计算...\n"
              "  ✓ 通过几何关系计算A点垂深映射值: 4.8873cm\n"
              "    R = (5.0000 - 2.5000) / 0.523599 = 4.7746\n"
              "    A点垂深 = 4.7746 * sin(30.0°) + 2.5000\n"
              "  ✓ 计算AB点距离映射值: 2.5000cm\n"
              "    AB距离 = |7.5000 - 5.0000|\n"
              "\n✓ 映射深度计算完成\n"
              "  ✓ AB距离按比例映射: 1000.0m * 0.002500 = 2.5000cm\n"
              "✓ 映射后的井斜数据已导出到 deviationData.csv\n  总共导出 7 个参数\n✓ 第二步完成！\n\n");
}

TEST(DeviationMapping, TargetAFromTheVerticalDepthThenTheDistanceFromTheTargets) {
    WorkFolder work;
    Mapped m = map_document(R"({"wellType": "deviated well", "deviationData": {"kickoffPoint_m": 1000,
        "deviationAngle_deg": 30, "targetPointB_m": 3000, "targetPointA_verticalDepth_m": 1800}})");
    ASSERT_EQ(m.outcome.failure, "");
    ASSERT_EQ(m.rows.size(), 7u);
    EXPECT_EQ(m.rows[2], "目标点A深度,null,null,4.5944," + std::string("m,") + kRuleB);
    EXPECT_EQ(m.rows[4], "A点垂深,1800.0,4.5,4.5,m,由地层映射");
    EXPECT_EQ(m.rows[6], "AB点距离,null,null,2.9056,m,由目标点B映射值 - 目标点A映射值计算得到");
    EXPECT_NE(m.outcome.printed.find("  ✓ 通过几何关系计算目标点A映射值: 4.5944cm\n"
                                     "    R = (4.5000 - 2.5000) / sin(30.0°) = 4.0000\n"
                                     "    A点深度 = 4.0000 * 0.523599 + 2.5000\n"),
              std::string::npos);
}

TEST(DeviationMapping, KickoffFromTargetAAndItsVerticalDepth) {
    WorkFolder work;
    Mapped m = map_document(R"({"wellType": "deviated well", "deviationData": {"deviationAngle_deg": 30,
        "targetPointA_m": 2000, "targetPointA_verticalDepth_m": 1900}})");
    ASSERT_EQ(m.outcome.failure, "");
    EXPECT_EQ(m.rows.at(0), "造斜点深度,null,null,-0.5469,m," + kRuleA);
    EXPECT_NE(m.outcome.printed.find(
                  "  ✓ 通过几何关系计算造斜点映射值: -0.5469cm\n"
                  "    公式: (5.0000 * sin(30.0°) - 4.7500 * 0.523599) / (sin(30.0°) - 0.523599)\n"),
              std::string::npos);
}

TEST(DeviationMapping, AStraightWellKeepsOnlyItsKickoffAndZeroAngle) {
    WorkFolder work;
    Mapped m = map_document(R"({"wellType": "straight well", "deviationData": {"kickoffPoint_m": 3000,
        "deviationAngle_deg": 0, "targetPointA_m": null, "targetPointB_m": null,
        "targetPointA_verticalDepth_m": null, "DistanceAB_m": null}})");
    ASSERT_EQ(m.outcome.failure, "");
    EXPECT_EQ(m.rows,
              (Lines{"造斜点深度,3000.0,7.5,7.5,m,由地层映射", "井斜角度,0.0,0.0,0.0,deg,角度值不作单位转换",
                     "目标点A深度,null,null,null,m,null", "目标点B深度,null,null,null,m,null",
                     "A点垂深,null,null,null,m,null", "真实造斜点深度,null,null,null,m,null",
                     "AB点距离,null,null,null,m,null"}));
}

TEST(DeviationMapping, TheAngleInEffectFollowsTheWellType) {
    struct Case {
        const char* well_type;
        const char* angle;  // nullptr: no angle in the document
        const char* angle_row;
        const char* console;  // a line expected on the console, or ""
    } cases[] = {
        {"horizontal well", nullptr, "井斜角度,null,null,90.0,deg,原始数据缺失，水平井默认设置为90°",
         "✓ 水平井模式：井斜角度缺失，自动设置为90度\n"},
        {" Deviated Well ", nullptr, "井斜角度,null,null,45.0,deg,原始数据缺失，定向井默认设置为45°",
         "✓ 定向井模式：井斜角度缺失，自动设置为45度\n"},
        {"straight well", nullptr, "井斜角度,null,null,0.0,deg,原始数据缺失，直井默认设置为0°",
         "✓ 直井模式：井斜角度缺失，自动设置为0度\n"},
        {"deviated well", "0.5", "井斜角度,30.0,30.0,30.0,deg,原始角度0.5°≤1°，定向井按30°处理",
         "✓ 定向井模式：检测到井斜角度≤1° (0.5°)，按30°处理\n"},
        {"deviated well", "1", "井斜角度,30.0,30.0,30.0,deg,原始角度1.0°≤1°，定向井按30°处理", ""},
        {"deviated well", "-2", "井斜角度,30.0,30.0,30.0,deg,原始角度-2.0°≤1°，定向井按30°处理", ""},
        {"deviated well", "1.5", "井斜角度,1.5,1.5,1.5,deg,角度值不作单位转换", ""},
        {"horizontal well", "0.5", "井斜角度,0.5,0.5,0.5,deg,角度值不作单位转换", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.well_type) + " / " + (c.angle ? c.angle : "none"));
        WorkFolder work;
        std::string angle = c.angle ? std::string(R"(, "deviationAngle_deg": )") + c.angle : "";
        Mapped m = map_document(std::string(R"({"wellType": ")") + c.well_type +
                                R"(", "deviationData": {"kickoffPoint_m": 1000, "targetPointA_m": 2000)" +
                                angle + "}}");
        ASSERT_EQ(m.outcome.failure, "");
        ASSERT_EQ(m.rows.size(), 7u);
        EXPECT_EQ(m.rows[1], c.angle_row);
        EXPECT_NE(m.outcome.printed.find(c.console), std::string::npos);
    }
}

TEST(DeviationMapping, TheSmallAngleRuleFeedsTheDerivation) {
    WorkFolder work;
    Mapped m = map_document(R"({"wellType": "deviated well", "deviationData": {"kickoffPoint_m": 1000,
        "deviationAngle_deg": 0.5, "targetPointA_m": 2000}})");
    ASSERT_EQ(m.outcome.failure, "");
    EXPECT_EQ(m.rows.at(4), "A点垂深,null,null,4.8873,m," + kRuleC);
}

TEST(DeviationMapping, AZeroAngleDerivesNoTargetA) {
    WorkFolder work;
    Mapped m = map_document(R"({"wellType": "straight well", "deviationData": {"kickoffPoint_m": 1000,
        "deviationAngle_deg": 0, "targetPointA_verticalDepth_m": 1800}})");
    ASSERT_EQ(m.outcome.failure, "");
    EXPECT_EQ(m.rows.at(2), "目标点A深度,null,null,null,m,null");
}

TEST(DeviationMapping, TheDistanceIsScaledByOneTargetsRatio) {
    struct Case {
        const char* targets;
        const char* row;
    } cases[] = {
        {R"("targetPointA_m": 2000)",
         "AB点距离,1000.0,2.5,2.5,m,按目标点A (映射值5.0000cm / 原始值2000.0m)的比例映射"},
        {R"("targetPointA_m": 2000, "targetPointB_m": 2400)",
         "AB点距离,1000.0,2.5,2.5,m,按目标点B (映射值6.0000cm / 原始值2400.0m)的比例映射"},
        {R"("kickoffPoint_m": 1000)", "AB点距离,1000.0,null,null,m,原始数据存在但无法计算映射比例"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targets);
        WorkFolder work;
        Mapped m = map_document(
            std::string(R"({"wellType": "deviated well", "deviationData": {"deviationAngle_deg": 30, )") +
            c.targets + R"(, "DistanceAB_m": 1000}})");
        ASSERT_EQ(m.outcome.failure, "");
        EXPECT_EQ(m.rows.at(6), c.row);
    }
}

TEST(DeviationMapping, AnEmptyRawTableStillGivesSevenRows) {
    WorkFolder work;
    Mapped m = map_document(R"({"wellType": "deviated well", "deviationData": {}})");
    ASSERT_EQ(m.outcome.failure, "");
    EXPECT_EQ(m.rows, (Lines{"造斜点深度,null,null,null,m,null",
                             "井斜角度,null,null,45.0,deg,原始数据缺失，定向井默认设置为45°",
                             "目标点A深度,null,null,null,m,null", "目标点B深度,null,null,null,m,null",
                             "A点垂深,null,null,null,m,null", "真实造斜点深度,null,null,null,m,null",
                             "AB点距离,null,null,null,m,null"}));
}

TEST(DeviationMapping, AnUnreadableDocumentDefaultsTheAngleToZero) {
    WorkFolder work;
    write_file("stratigraphy.csv", extract_test::kSimpleScale);
    write_file("deviationData_raw.csv", "\xEF\xBB\xBF参数名称,数值,单位\r\n造斜点深度,800,m\r\n");
    Outcome outcome = run_capturing([] { DeviationDataExtractor("missing.json").process_step2_map(); });
    ASSERT_EQ(outcome.failure, "");
    EXPECT_NE(outcome.printed.find("⚠️ 读取井类型失败: "), std::string::npos);
    EXPECT_NE(outcome.printed.find("，井斜角度默认为0度\n"), std::string::npos);
    Lines rows = lines("deviationData.csv");
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[1], "造斜点深度,800.0,2.0,2.0,m,由地层映射");  // the text "800" reads back as a number
    EXPECT_EQ(rows[2], "井斜角度,null,null,0.0,deg,原始数据缺失，使用默认值");
}

TEST(DeviationMapping, FailuresLeaveNoMappedTable) {
    struct Case {
        const char* deviation;  // nullptr: no raw table at all
        const char* failure_start;
    } cases[] = {
        {nullptr, "原始数据文件 deviationData_raw.csv 不存在"},
        {R"({"kickoffPoint_m": " "})", "读取原始CSV文件失败: "},
        {R"({"deviationAngle_deg": true})", "读取原始CSV文件失败: "},
        {R"({"targetPointB_m": 0, "DistanceAB_m": 100})", "除零错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure_start);
        WorkFolder work;
        Mapped m;
        if (c.deviation != nullptr) {
            m = map_document(std::string(R"({"wellType": "deviated well", "deviationData": )") + c.deviation +
                             "}");
        } else {
            write_file("stratigraphy.csv", extract_test::kSimpleScale);
            m.outcome = run_capturing([] { DeviationDataExtractor("well_data.json").process_step2_map(); });
        }
        EXPECT_EQ(m.outcome.failure.rfind(c.failure_start, 0), 0u) << m.outcome.failure;
        EXPECT_NE(m.outcome.printed.find("❌ 第二步失败: " + m.outcome.failure + "\n"), std::string::npos);
        EXPECT_FALSE(file_exists("deviationData.csv"));
    }
}

}  // namespace
