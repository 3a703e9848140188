// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core_function/core_function.hpp"
#include "platform/errors.hpp"
#include "support/test_support.hpp"

namespace {

using core_function::DepthMappingMixin;
using core_function::StratigraphyMapping;
using test_support::CaptureStdout;
using test_support::TempDir;
using test_support::write_file;

using test_support::failure_text;

// 0-1000 m on 0-4 cm, 1000-3000 m on 4-10 cm.
const StratigraphyMapping kTwoLayers{{0, 1000, 0, 4}, {1000, 3000, 4, 10}};

TEST(DepthMapping, MapsDepthsByTheRulesOfTheScale) {
    const StratigraphyMapping starts_at_100{{100, 1000, 0, 4}};
    const StratigraphyMapping with_gap{{0, 100, 0, 2}, {200, 300, 2, 10}};
    const StratigraphyMapping overlapping{{0, 1000, 0, 4}, {500, 1500, 1, 3}};
    const StratigraphyMapping zero_thickness{{0, 500, 0, 2}, {700, 700, 6, 6.24}, {500, 1000, 2, 8}};
    struct Case {
        const char* what;
        const StratigraphyMapping& scale;
        double depth;
        double expected;
    } cases[] = {
        {"inside the first layer", kTwoLayers, 500, 2.0},
        {"inside the second layer", kTwoLayers, 2000, 7.0},
        {"at the last bottom", kTwoLayers, 3000, 10.0},
        {"on a shared boundary the first layer decides", kTwoLayers, 1000, 4.0},
        {"below the scale by the overall ratio", kTwoLayers, 3300, 11.0},
        {"above the scale clamps to the top", kTwoLayers, -5, 0.0},
        {"above a scale starting at 100 m", starts_at_100, 50, 0.0},
        {"in a gap by the last layer's ratio", with_gap, 150, 5.0},
        {"overlap: first layer in file order", overlapping, 750, 3.0},
        {"zero thickness gives its mapped top", zero_thickness, 700, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(DepthMappingMixin::calculate_mapped_depth(c.depth, c.scale), c.expected);
    }
}

TEST(DepthMapping, NotANumberScalesThroughTheLastLayer) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(DepthMappingMixin::calculate_mapped_depth(nan, kTwoLayers)));
}

TEST(DepthMapping, AnEmptyScaleOrAZeroLastBottomFails) {
    EXPECT_EQ(failure_text([] { DepthMappingMixin::calculate_mapped_depth(100, {}); }),
              "地层映射数据为空，无法计算映射深度");
    const StratigraphyMapping zero_bottom{{100, 200, 0, 5}, {0, 0, 5, 5.24}};
    EXPECT_EQ(DepthMappingMixin::calculate_mapped_depth(0, zero_bottom), 5.0);  // contained: no division
    EXPECT_NE(
        failure_text([&] { DepthMappingMixin::calculate_mapped_depth(300, zero_bottom); }).find("除零错误"),
        std::string::npos);
}

TEST(DepthMappingLoad, ReadsTheFourColumnsOfEveryRowAndIgnoresTheRest) {
    TempDir dir;
    write_file(
        dir.file("s.csv"),
        "\xEF\xBB\xBF序号,地层名称,顶部深度_m,底部深度_m,厚度_m,映射厚度_cm,映射顶部_cm,映射底部_cm,备注\r\n"
        "1,\"A, upper\",0.0,500.0,500.0,1.6667,0.0,1.6667,x\r\n"
        "\r\n"
        "2,B, 500 ,1.5e3,1000.0,3.3333,1.6667,5.0,y\r\n");
    CaptureStdout out;
    StratigraphyMapping scale = DepthMappingMixin::load_stratigraphy_mapping(dir.file("s.csv"));
    EXPECT_EQ(out.text(), "✓ 成功加载 2 个地层映射数据\n");
    ASSERT_EQ(scale.size(), 2u);
    EXPECT_EQ(scale[1].topDepth_m, 500.0);
    EXPECT_EQ(scale[1].bottomDepth_m, 1500.0);
    EXPECT_EQ(scale[1].mapped_top_cm, 1.6667);
    EXPECT_EQ(scale[1].mapped_bottom_cm, 5.0);
}

TEST(DepthMappingLoad, AHeaderOnlyFileIsAnEmptyScale) {
    TempDir dir;
    write_file(dir.file("s.csv"), "\xEF\xBB\xBF顶部深度_m,底部深度_m,映射顶部_cm,映射底部_cm\r\n");
    CaptureStdout out;
    EXPECT_TRUE(DepthMappingMixin::load_stratigraphy_mapping(dir.file("s.csv")).empty());
    EXPECT_EQ(out.text(), "✓ 成功加载 0 个地层映射数据\n");
}

TEST(DepthMappingLoad, FailuresNameTheFileTheColumnOrTheValue) {
    TempDir dir;
    const std::string path = dir.file("s.csv");
    EXPECT_EQ(failure_text([&] { DepthMappingMixin::load_stratigraphy_mapping(path); }),
              "地层映射文件 " + path + " 不存在");

    write_file(path, "顶部深度_m,底部深度_m,映射顶部_cm\r\n0,10,0\r\n");
    EXPECT_EQ(failure_text([&] { DepthMappingMixin::load_stratigraphy_mapping(path); }),
              "读取地层映射文件失败: '映射底部_cm'");

    write_file(path, "顶部深度_m,底部深度_m,映射顶部_cm,映射底部_cm\r\n0,10,0,1\r\n10,abc,1,2\r\n");
    std::string text = failure_text([&] { DepthMappingMixin::load_stratigraphy_mapping(path); });
    EXPECT_EQ(text.rfind("读取地层映射文件失败: ", 0), 0u) << text;
    EXPECT_NE(text.find("abc"), std::string::npos) << text;

    write_file(path, "顶部深度_m,底部深度_m,映射顶部_cm,映射底部_cm\r\n0,10,,1\r\n");
    EXPECT_EQ(failure_text([&] {
                  DepthMappingMixin::load_stratigraphy_mapping(path);
              }).rfind("读取地层映射文件失败: ", 0),
              0u);
}

}  // namespace
