// SPDX-License-Identifier: Apache-2.0
// Inch fractions, number rendering and the section line text.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/csv.hpp"
#include "platform/errors.hpp"
#include "platform/numfmt.hpp"
#include "print_inf/print_inf.hpp"

namespace {

using print_inf::format_section_text;
using print_inf::mm_to_inch_fraction;
using print_inf::shown_value;

TEST(InchFraction, NearestEighthReducedToLowestTerms) {
    struct Case {
        double mm;
        const char* inch;
    };
    const Case cases[] = {
        {311.1, "12 1/4"}, {244.5, "9 5/8"},   {177.8, "7"},       {215.9, "8 1/2"},
        {12.7, "1/2"},     {339.7, "13 3/8"},  {444.5, "17 1/2"},  {508.0, "20"},
        {9.525, "3/8"},    {19.05, "3/4"},     {1.0, ""},          {0.0, ""},
        {-50.0, ""},       {2600.0, "99 7/8"}, {2537.0, "99 7/8"},  // 99.88 in: the last candidate
    };
    for (const Case& c : cases) EXPECT_EQ(mm_to_inch_fraction(c.mm), c.inch) << c.mm << " mm";
}

TEST(InchFraction, ExactTieBetweenTwoEighthsTakesTheSmaller) {
    EXPECT_EQ(mm_to_inch_fraction(1.5875), "");          // 1/16 in: between 0 and 1/8
    EXPECT_EQ(mm_to_inch_fraction(25.4 * 1.0625), "1");  // 1 1/16 in: between 1 and 1 1/8
}

TEST(InchFraction, NotANumberGivesTheEmptyText) { EXPECT_EQ(mm_to_inch_fraction(std::nan("")), ""); }

// Raw casing tables as the data stage writes them.
const char* kIntegerDepthsWithNotes =
    "序号,顶部深度_m,底部深度_m,外径_mm,备注_in\r\n1,0,1500,339.7,13 3/8\r\n";
const char* kIntegerDepthsWithoutNotes = "序号,顶部深度_m,底部深度_m,外径_mm,备注_in\r\n1,0,1500,339.7,\r\n";
const char* kRealDepthsWithNotes =
    "序号,顶部深度_m,底部深度_m,外径_mm,备注_in\r\n1,0.0,1500.0,339.7,13 3/8\r\n";
const char* kAllIntegers = "序号,顶部深度_m,底部深度_m,外径_mm\r\n1,0,1500,340\r\n";

std::string line_of(const char* csv) {
    const platform::csv::Table table = platform::csv::parse_table(csv);
    return format_section_text(shown_value(table, 0, table.index("外径_mm")),
                               shown_value(table, 0, table.index("顶部深度_m")),
                               shown_value(table, 0, table.index("底部深度_m")));
}

TEST(SectionText, TheNoteKeepsItsWordsAfterTheInchValue) {
    struct Case {
        double mm;
        const char* note;
        const char* line;
    };
    const Case cases[] = {
        {177.8, "7\" liner", "Φ177.8mm (7″ liner) × (0-1500m)"},
        {73.0, "2 7/8\" 平式油管", "Φ73.0mm (2 7/8″ 平式油管) × (0-1500m)"},
        {339.7, "13 3/8\"", "Φ339.7mm (13 3/8″) × (0-1500m)"},
        {339.7, "13 3/8", "Φ339.7mm (13 3/8″) × (0-1500m)"},
        {177.8, "7″ 尾管", "Φ177.8mm (7″ 尾管) × (0-1500m)"},
        {177.8, "生产套管", "Φ177.8mm (7″ 生产套管) × (0-1500m)"},
        {177.8, "7 5/8\"", "Φ177.8mm (7″ 7 5/8\") × (0-1500m)"},
        {177.8, "", "Φ177.8mm (7″) × (0-1500m)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const print_inf::Shown diameter{platform::numfmt::shortest(c.mm), c.mm};
        EXPECT_EQ(format_section_text(diameter, {"0", 0.0}, {"1500", 1500.0}, c.note), c.line);
    }
}

TEST(SectionText, NumbersShowAsTheTableTypedThem) {
    struct Case {
        const char* what;
        const char* csv;
        const char* line;
    };
    const Case cases[] = {
        {"integer columns keep their digits beside a text column", kIntegerDepthsWithNotes,
         "Φ339.7mm (13 3/8″) × (0-1500m)"},
        {"an all-empty note column is real, so the row shows as reals", kIntegerDepthsWithoutNotes,
         "Φ339.7mm (13 3/8″) × (0.0-1500.0m)"},
        {"real depths written with a point stay reals", kRealDepthsWithNotes,
         "Φ339.7mm (13 3/8″) × (0.0-1500.0m)"},
        {"with no real column integers stay digits", kAllIntegers, "Φ340mm (13 3/8″) × (0-1500m)"},
    };
    for (const Case& c : cases) EXPECT_EQ(line_of(c.csv), c.line) << c.what;
}

TEST(SectionText, DiameterWithoutInchLeavesOnlyTheDoublePrime) {
    EXPECT_EQ(format_section_text({"1", 1.0}, {"0", 0.0}, {"10", 10.0}), "Φ1mm (″) × (0-10m)");
}

TEST(SectionText, TextCellsShowAsWrittenAndMissingOnesAsNan) {
    const platform::csv::Table table = platform::csv::parse_table(
        "序号,顶部深度_m,底部深度_m,外径_mm,备注_in\r\n1,0,about 1500,339.7,\r\n2,,1600,244.5,\r\n");
    EXPECT_EQ(shown_value(table, 0, table.index("底部深度_m")).text, "about 1500");
    EXPECT_EQ(shown_value(table, 1, table.index("顶部深度_m")).text, "nan");
    EXPECT_EQ(shown_value(table, 1, table.index("外径_mm")).text, "244.5");
}

TEST(SectionText, DiameterThatIsNotANumberIsAnError) {
    EXPECT_THROW(format_section_text({"big", std::nullopt}, {"0", 0.0}, {"10", 10.0}), platform::Failure);
}

}  // namespace
