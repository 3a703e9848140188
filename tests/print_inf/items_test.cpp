// SPDX-License-Identifier: Apache-2.0
// The item list of the layers and its vertical layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_function/core_function.hpp"
#include "platform/csv.hpp"
#include "platform/errors.hpp"
#include "print_inf/print_inf.hpp"
#include "print_inf/sections_fixture.hpp"
#include "support/test_support.hpp"

namespace {

using platform::csv::parse_table;
using platform::csv::Table;
using print_inf::InfoItem;
using print_inf::ItemKind;

using print_inf_test::sections;
Table holes(int n) { return sections("直径_mm", n); }
Table casings(int n) { return sections("外径_mm", n); }

Table one_casing() {
    return parse_table("序号,顶部深度_m,底部深度_m,外径_mm,备注_in\r\n1,0,1500,339.7,13 3/8\r\n");
}
Table one_hole() {
    return parse_table("序号,顶部深度_m,底部深度_m,直径_mm,备注_in\r\n1,0,1505,444.5,17 1/2\r\n");
}

std::vector<ItemKind> kinds(const std::vector<InfoItem>& items) {
    std::vector<ItemKind> result;
    for (const InfoItem& item : items) result.push_back(item.kind);
    return result;
}

std::vector<InfoItem> quiet_items(const Table& hole, const Table& casing, bool simple_info = false) {
    test_support::CaptureStdout capture;
    return print_inf::build_items(hole, casing, simple_info);
}

constexpr ItemKind C = ItemKind::Casing, D = ItemKind::Divider, H = ItemKind::Hole;

TEST(InfoItems, OneLayerReadsAsCasingRuleHoleWithConsoleLines) {
    test_support::CaptureStdout capture;
    const auto items = print_inf::build_items(one_hole(), one_casing(), false);
    EXPECT_EQ(capture.text(), "  套管1: 339.7mm -> 13 3/8″\n  井筒1: 444.5mm -> 17 1/2″\n");
    ASSERT_EQ(kinds(items), (std::vector<ItemKind>{C, D, H}));
    EXPECT_EQ(items[0].text, "第1层套管：Φ339.7mm (13 3/8″) × (0-1500m)");
    EXPECT_EQ(items[2].text, "第1层井筒：Φ444.5mm (17 1/2″) × (0-1505m)");
    const auto green = render::canvas::parse_color("#228B22");
    EXPECT_DOUBLE_EQ(items[0].color.g, green.g);
    EXPECT_DOUBLE_EQ(items[0].color.r, green.r);
    EXPECT_DOUBLE_EQ(items[2].color.g, 0.0);
}

TEST(InfoItems, SimpleModeDropsTheLayerPrefixes) {
    const auto items = quiet_items(one_hole(), one_casing(), true);
    EXPECT_EQ(items[0].text, "Φ339.7mm (13 3/8″) × (0-1500m)");
    EXPECT_EQ(items[2].text, "Φ444.5mm (17 1/2″) × (0-1505m)");
}

TEST(InfoItems, LayersPairByPositionAndAHoleAlwaysBringsItsRule) {
    struct Case {
        int casings, holes;
        std::vector<ItemKind> expected;
    };
    const Case cases[] = {
        {2, 3, {C, D, H, C, D, H, D, H}},
        {3, 1, {C, D, H, C, C}},
        {0, 2, {D, H, D, H}},
        {1, 0, {C}},
        {0, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kinds(quiet_items(holes(c.holes), casings(c.casings))), c.expected)
            << c.casings << " casings, " << c.holes << " holes";
}

TEST(InfoItems, MoreThanTwentyCasingsTakeTheSet2Fallback) {
    const auto items = quiet_items(holes(0), casings(21));
    ASSERT_EQ(items.size(), 21u);
    const auto expected = core_function::ColorUtils::get_casing_colors(21);
    EXPECT_FALSE(expected[0].is_text);
    EXPECT_DOUBLE_EQ(items[0].color.r, render::canvas::kSet2[0].r);
    EXPECT_DOUBLE_EQ(items[20].color.b, render::canvas::kSet2[7].b);
}

TEST(InfoItems, MissingColumnIsAKeyFailureNamingIt) {
    const Table no_diameter = parse_table("序号,顶部深度_m,底部深度_m\r\n1,0,1500\r\n");
    try {
        quiet_items(holes(1), no_diameter);
        FAIL() << "no failure";
    } catch (const platform::KeyFailure& error) {
        EXPECT_STREQ(error.what(), "'外径_mm'");
    }
    // Without rows the column is never looked at.
    EXPECT_NO_THROW(quiet_items(holes(0), parse_table("序号\r\n")));
}

TEST(InfoItems, DiameterThatIsNotANumberIsAnErrorNamingTheLayer) {
    const Table bad = parse_table("序号,顶部深度_m,底部深度_m,直径_mm\r\n1,0,1500,wide\r\n");
    try {
        quiet_items(bad, casings(0));
        FAIL() << "no failure";
    } catch (const platform::Failure& error) {
        EXPECT_NE(std::string(error.what()).find("第1层井筒"), std::string::npos) << error.what();
    }
}

TEST(InfoLayout, OneLayerIsCentredWithItsRuleBetweenTheLines) {
    auto items = quiet_items(one_hole(), one_casing());
    EXPECT_NEAR(print_inf::place_items(items), 0.09, 1e-12);
    EXPECT_NEAR(items[0].y, 0.545, 1e-12);
    EXPECT_NEAR(items[1].y, 0.503, 1e-12);
    EXPECT_NEAR(items[2].y, 0.495, 1e-12);
}

TEST(InfoLayout, HoleKeepsItsExtraAdvanceAndCasingsWithoutHolesStandOneLineApart) {
    auto items = quiet_items(holes(1), casings(3));  // C D H C C
    const double height = print_inf::place_items(items);
    EXPECT_NEAR(height, 0.04 - 0.006 + 0.016 + 0.04 + 0.065 + 0.04 + 0.04, 1e-12);
    EXPECT_NEAR(items[0].y, 0.5 + height / 2, 1e-12);
    EXPECT_NEAR(items[3].y, items[2].y - 0.04 - 0.065, 1e-12);
    EXPECT_NEAR(items[4].y, items[3].y - 0.04, 1e-12);
}

TEST(InfoLayout, LastHoleHasNoExtraAdvance) {
    auto items = quiet_items(holes(3), casings(2));  // C D H C D H D H
    EXPECT_NEAR(print_inf::total_height(items), 2 * (0.034 + 0.016 + 0.04 + 0.065) + 0.016 + 0.04, 1e-12);
}

TEST(TempFileName, EveryPngBecomesTempPngAndANameWithoutOneGetsTheSuffix) {
    EXPECT_EQ(print_inf::temp_file_name("well_info.png"), "well_info_temp.png");
    EXPECT_EQ(print_inf::temp_file_name("out/a.png"), "out/a_temp.png");
    EXPECT_EQ(print_inf::temp_file_name("picture"), "picture_temp.png");
}

}  // namespace

namespace {

TEST(InfoItems, CementTopsEndTheirCasingLinesAndTheTubingFollowsTheLayers) {
    const Table cement =
        parse_table("序号,套管层,顶部深度_m,底部深度_m,外径_mm,备注_in\r\n1,2,1200,2200,244.5,9 5/8\r\n");
    const Table completion = parse_table(
        "序号,类型,顶部深度_m,底部深度_m,外径_mm,说明\r\n1,射孔,2720,2810,,16孔/m\r\n"
        "2,油管,0,2680,73.0,\"2 7/8\"\" 平式油管\"\r\n3,封隔器,2650,2650,,Y211\r\n");
    test_support::CaptureStdout capture;
    const auto items = print_inf::build_items(holes(2), casings(2), false, &cement, &completion);
    EXPECT_NE(capture.text().find("  油管: 73.0mm -> 2 7/8″\n"), std::string::npos);
    ASSERT_EQ(kinds(items), (std::vector<ItemKind>{C, D, H, C, D, H, C}));
    EXPECT_EQ(items[0].text, "第1层套管：Φ500.5mm (19 3/4″) × (0-500m)");
    EXPECT_EQ(items[3].text, "第2层套管：Φ490.5mm (19 1/4″) × (100-600m) 水泥返高 1200m");
    EXPECT_EQ(items[6].text, "油管: Φ73.0mm (2 7/8″ 平式油管) × (0-2680m)");
    EXPECT_NEAR(items[6].color.b, 139.0 / 255.0, 1e-9);
    // The last hole line is no longer last and keeps its extra advance.
    EXPECT_NEAR(print_inf::total_height(items),
                print_inf::total_height(quiet_items(holes(2), casings(2))) + 0.065 + 0.04, 1e-12);
}

}  // namespace
