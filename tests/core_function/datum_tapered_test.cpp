// SPDX-License-Identifier: Apache-2.0
// The depth datum and tapered strings as the document gives them.
#include <gtest/gtest.h>

#include "core_function/datum.hpp"
#include "core_function/tapered.hpp"
#include "platform/json.hpp"
#include "support/test_support.hpp"

namespace {

using platform::json::parse;

TEST(Datum, IsReadWithItsDefaultsAndAMalformedOneIsNamed) {
    EXPECT_FALSE(core_function::read_datum(parse(R"({"wellName": "x"})")));
    const auto onshore =
        core_function::read_datum(parse(R"({"datum": {"type": "GL", "elevation_m": 1250}})"));
    ASSERT_TRUE(onshore);
    EXPECT_FALSE(onshore->offshore());
    EXPECT_EQ(onshore->wellhead_m(), 0);
    EXPECT_EQ(onshore->description(), "深度基准: GL 地面，高程 1250.0m");

    const auto subsea = core_function::read_datum(
        parse(R"({"datum": {"type": "RKB", "elevation_m": 25, "waterDepth_m": 95, "wellhead": "mudline"}})"));
    ASSERT_TRUE(subsea);
    EXPECT_EQ(subsea->mudline_m(), 120);
    EXPECT_EQ(subsea->wellhead_m(), 120);

    const struct {
        const char* document;
        const char* message;
    } bad[] = {
        {R"({"datum": 3})", "datum"},
        {R"({"datum": {"type": "KB"}})", "datum.type 应为 RKB、RT、DF 或 GL，而不是 'KB'"},
        {R"({"datum": {"type": "RT", "waterDepth_m": -5}})", "datum.waterDepth_m 不能为负: -5.0m"},
        {R"({"datum": {"type": "DF", "wellhead": "seabed"}})",
         "datum.wellhead 应为 surface 或 mudline，而不是 'seabed'"},
    };
    for (const auto& c : bad) {
        const auto problems = core_function::datum_problems(parse(c.document));
        ASSERT_EQ(problems.size(), 1u) << c.document;
        EXPECT_NE(problems[0].find(c.message), std::string::npos) << problems[0];
    }
}

TEST(TaperedString, SegmentsMustCoverTheirStringWithoutGapOrOverlap) {
    auto document = [](const char* segments) {
        return parse(
            std::string(
                R"({"wellboreStructure": {"casingSections": [{"topDepth_m": 0, "bottomDepth_m": 2000, "segments": )") +
            segments + "}]}}");
    };
    const struct {
        const char* segments;
        const char* problem;  // empty: none
    } cases[] = {
        {R"([{"topDepth_m": 0, "bottomDepth_m": 1200, "od_mm": 273.1}, {"topDepth_m": 1200, "bottomDepth_m": 2000, "od_mm": 244.5}])",
         ""},
        {R"([{"topDepth_m": 0, "bottomDepth_m": 1100, "od_mm": 273.1}, {"topDepth_m": 1200, "bottomDepth_m": 2000, "od_mm": 244.5}])",
         "套管分段之间有空缺: wellboreStructure.casingSections[0] 的一段止于 1100.0m，下一段始于 1200.0m"},
        {R"([{"topDepth_m": 0, "bottomDepth_m": 1300, "od_mm": 273.1}, {"topDepth_m": 1200, "bottomDepth_m": 2000, "od_mm": 244.5}])",
         "套管分段相互重叠"},
        {R"([{"topDepth_m": 10, "bottomDepth_m": 2000, "od_mm": 273.1}])", "套管分段未从套管顶部开始"},
        {R"([{"topDepth_m": 0, "bottomDepth_m": 1900, "od_mm": 273.1}])", "套管分段未到达套管鞋"},
        {R"([{"topDepth_m": 0, "bottomDepth_m": 2000}])",
         "套管分段有误: wellboreStructure.casingSections[0].segments[0] 需要数值 topDepth_m、bottomDepth_m "
         "和 od_mm"},
    };
    for (const auto& c : cases) {
        const auto problems = core_function::tapered::problems(document(c.segments));
        if (*c.problem == '\0') {
            EXPECT_TRUE(problems.empty()) << c.segments;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.segments;
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
    // The note names every size, top first, inch marks as primes.
    const auto segments = core_function::tapered::segments_of_string(
        document(R"([{"topDepth_m": 1200, "bottomDepth_m": 2000, "od_mm": 244.5, "note_in": "9 5/8\""},
                     {"topDepth_m": 0, "bottomDepth_m": 1200, "od_mm": 273.1, "note_in": "10 3/4\""}])"),
        0, 2000);
    EXPECT_EQ(core_function::tapered::joined_note(segments), "10 3/4″ × 9 5/8″");
}

}  // namespace
