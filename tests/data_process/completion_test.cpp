// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data_process/data_process.hpp"
#include "data_process/extract_fixture.hpp"
#include "platform/json.hpp"

namespace {

using data_process::CementExtractor;
using data_process::CompletionExtractor;
using extract_test::lines;
using test_support::file_exists;
using test_support::run_capturing;
using test_support::WorkFolder;
using test_support::write_file;
using Lines = std::vector<std::string>;

// Casings listed deepest first with a string in between that has no diameter: the cement
// rows carry the layer numbers of the casing table (1 and 2), not the document positions.
const char* kDocument = R"({"totalDepth_m": 3000, "wellboreStructure": {
    "holeSections": [],
    "casingSections": [
        {"topDepth_m": 0, "bottomDepth_m": 3000, "od_mm": 244.5, "note_in": "9-5/8", "cementTop_m": 1500},
        {"topDepth_m": 400, "bottomDepth_m": 600, "od_mm": null, "cementTop_m": 450},
        {"topDepth_m": 0, "bottomDepth_m": 500, "od_mm": 339.7, "cementTop_m": 0}],
    "perforations": [
        {"topDepth_m": 2800, "bottomDepth_m": 2850, "note": "射孔 16孔/m"},
        {"topDepth_m": 2600, "bottomDepth_m": 2650.0}],
    "tubing": {"od_mm": 73.0, "bottomDepth_m": 2500, "note_in": "2-7/8"},
    "packers": [{"depth_m": 2450, "note": "Y211"}]}})";

TEST(CompletionTopics, CementRowsNumberTheirStringsAsTheCasingTableDoes) {
    WorkFolder work;
    write_file("well_data.json", kDocument);
    write_file("stratigraphy.csv", extract_test::kSimpleScale);  // d m -> d / 400 cm
    CementExtractor extractor("well_data.json");
    auto phase1 = run_capturing([&] { extractor.process_step1_extract(); });
    ASSERT_EQ(phase1.failure, "");
    EXPECT_EQ(lines("cement_raw.csv"), (Lines{"序号,套管层,顶部深度_m,底部深度_m,外径_mm,备注_in",
                                              "1,1,0,500,339.7,", "2,2,1500,3000,244.5,9-5/8"}));
    ASSERT_EQ(run_capturing([&] { extractor.process_step2_map(); }).failure, "");
    EXPECT_EQ(
        lines("cement.csv"),
        (Lines{"序号,套管层,顶部深度_m,底部深度_m,长度_m,外径_cm,映射顶部_cm,映射底部_cm,映射外径_cm,备注",
               "1,1,0.0,500.0,500.0,33.97,0.0,1.25,1.6985,由地层0.0m-500.0m映射，水泥返至套管鞋",
               "2,2,1500.0,3000.0,1500.0,24.45,3.75,7.5,1.2225,由地层1500.0m-3000.0m映射，水泥返至套管鞋"}));
}

TEST(CompletionTopics, PerforationsTubingAndPackersShareOneTable) {
    WorkFolder work;
    write_file("well_data.json", kDocument);
    write_file("stratigraphy.csv", extract_test::kSimpleScale);
    CompletionExtractor extractor("well_data.json");
    ASSERT_EQ(run_capturing([&] { extractor.process_step1_extract(); }).failure, "");
    EXPECT_EQ(lines("completion_raw.csv"), (Lines{"序号,类型,顶部深度_m,底部深度_m,外径_mm,说明",
                                                  "1,射孔,2600,2650.0,,", "2,射孔,2800,2850,,射孔 16孔/m",
                                                  "3,油管,0,2500,73.0,2-7/8", "4,封隔器,2450,2450,,Y211"}));
    ASSERT_EQ(run_capturing([&] { extractor.process_step2_map(); }).failure, "");
    EXPECT_EQ(
        lines("completion.csv"),
        (Lines{"序号,类型,顶部深度_m,底部深度_m,长度_m,外径_cm,说明,映射顶部_cm,映射底部_cm,映射外径_cm,备注",
               "1,射孔,2600.0,2650.0,50.0,,,6.5,6.625,,由地层2600.0m-2650.0m映射",
               "2,射孔,2800.0,2850.0,50.0,,射孔 16孔/m,7.0,7.125,,由地层2800.0m-2850.0m映射",
               "3,油管,0.0,2500.0,2500.0,7.3,2-7/8,0.0,6.25,0.365,由地层0.0m-2500.0m映射，外径缩放比例1:20",
               "4,封隔器,2450.0,2450.0,0.0,,Y211,6.125,6.125,,由地层2450.0m-2450.0m映射"}));
}

// A sound cased interval 0-3000 m around every case.
std::string structure(const std::string& completion, const std::string& cement_top = "") {
    return R"({"totalDepth_m": 3000, "wellboreStructure": {"casingSections": [{"topDepth_m": 0, "bottomDepth_m": 3000,
        "od_mm": 139.7)" +
           (cement_top.empty() ? "" : ", \"cementTop_m\": " + cement_top) + "}]" +
           (completion.empty() ? "" : ", " + completion) + "}}";
}

TEST(CompletionTopics, FaultyKeysFailTheirTopicWithTheDataStageMessages) {
    struct Case {
        bool cement;
        std::string document;
        const char* failure;
    } cases[] = {
        {true, structure("", "\"1500\""), "casingSections 第1项的 cementTop_m 应为数值，实际为文本"},
        {true, structure("", "-10"), "casingSections 第1项的 cementTop_m 不能为负数: -10"},
        {true, structure("", "3200"), "casingSections 第1项的水泥返高 3200m 低于套管鞋 3000m"},
        {false, structure(R"("perforations": {"topDepth_m": 1})"), "perforations 应为列表，实际为字典"},
        {false, structure(R"("perforations": [7])"), "perforations 第1项应为字典，实际为整数"},
        {false, structure(R"("perforations": [{"topDepth_m": 2800}])"),
         "perforations 第1项缺少 'bottomDepth_m'"},
        {false, structure(R"("perforations": [{"topDepth_m": 2800, "bottomDepth_m": 2700}])"),
         "perforations 第1项的顶部深度 2800m 大于底部深度 2700m"},
        {false, structure(R"("perforations": [{"topDepth_m": -5, "bottomDepth_m": 20}])"),
         "perforations 第1项的 topDepth_m 不能为负数: -5"},
        {false, structure(R"("perforations": [{"topDepth_m": 2900, "bottomDepth_m": 3100, "note": "x"}])"),
         "perforations 第1项 (2900-3100m) 不在任何套管段内"},
        {false, structure(R"("perforations": [{"topDepth_m": 2900, "bottomDepth_m": 2950, "note": 16}])"),
         "perforations 第1项的 note 应为文本，实际为整数"},
        {false, structure(R"("tubing": [73.0])"), "tubing 应为字典，实际为列表"},
        {false, structure(R"("tubing": {"od_mm": "73", "bottomDepth_m": 2500})"),
         "tubing 的 od_mm 应为数值，实际为文本"},
        {false, structure(R"("tubing": {"od_mm": 73.0, "bottomDepth_m": 3100})"),
         "tubing 的底部深度 3100m 超过总井深 3000m"},
        {false, structure(R"("tubing": {"od_mm": 0, "bottomDepth_m": 2500})"),
         "tubing 的 od_mm 必须大于0: 0"},
        {false,
         structure(R"("tubing": {"od_mm": 73.0, "bottomDepth_m": 2500}, "packers": [{"depth_m": 2600}])"),
         "packers 第1项的深度 2600m 低于油管底部 2500m"},
        {false, structure(R"("packers": [{"depth_m": 2600}])"),
         "packers 第1项没有可坐封的油管 (缺少 tubing)"},
        {false, structure(R"("tubing": {"bottomDepth_m": 2500}, "packers": [{"depth_m": true}])"),
         "tubing 缺少 'od_mm'；packers 第1项的 depth_m 应为数值，实际为布尔值"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        WorkFolder work;
        write_file("well_data.json", c.document);
        const auto document = platform::json::parse(c.document);
        const auto problems =
            c.cement ? data_process::cement_problems(document) : data_process::completion_problems(document);
        EXPECT_FALSE(problems.empty());
        // The document check names the same problems.
        const auto checked = data_process::check_document(document);
        for (const std::string& problem : problems)
            EXPECT_NE(std::find(checked.begin(), checked.end(), problem), checked.end()) << problem;
        auto outcome = run_capturing([&] {
            if (c.cement)
                CementExtractor("well_data.json").process_step1_extract();
            else
                CompletionExtractor("well_data.json").process_step1_extract();
        });
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_NE(outcome.printed.find(std::string("❌ 第一步失败: ") + c.failure + "\n"), std::string::npos);
        EXPECT_FALSE(file_exists(c.cement ? "cement_raw.csv" : "completion_raw.csv"));
    }
}

TEST(CompletionTopics, SoundKeysRaiseNoProblem) {
    const auto document = platform::json::parse(kDocument);
    EXPECT_EQ(data_process::cement_problems(document), std::vector<std::string>{});
    EXPECT_EQ(data_process::completion_problems(document), std::vector<std::string>{});
    EXPECT_EQ(
        data_process::check_document(platform::json::load(test_support::example("production_well.json"))),
        std::vector<std::string>{});
    EXPECT_TRUE(data_process::has_cement_topic(document));
    EXPECT_TRUE(data_process::has_completion_topic(document));
    const auto plain = platform::json::parse(structure(R"("tubing": null)"));
    EXPECT_FALSE(data_process::has_cement_topic(plain));
    EXPECT_FALSE(data_process::has_completion_topic(plain));
}

}  // namespace
