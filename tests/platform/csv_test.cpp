// SPDX-License-Identifier: Apache-2.0
#include "platform/csv.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace {

using namespace platform;
using csv::ColumnType;
using Rows = std::vector<std::vector<std::string>>;

const std::string kBom = "\xEF\xBB\xBF";

using test_support::failure_text;

TEST(CsvWriter, QuotesOnlyFieldsWithACommaAQuoteOrALineBreak) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {" spaced ", " spaced "},
        {"深度_m", "深度_m"},
        {"1,5", "\"1,5\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"semi;colon 'single'", "semi;colon 'single'"},
    };
    for (const auto& [field, written] : cases) EXPECT_EQ(csv::quote_field(field), written) << field;
}

TEST(CsvWriter, WritesAByteOrderMarkAndCrLfAfterEveryRow) {
    csv::Writer writer;
    writer.row({"序号", "名称", "备注"});
    writer.row({"1", "a,b", ""});
    writer.row({""});
    writer.row({});
    EXPECT_EQ(writer.rows(), 4u);
    EXPECT_EQ(writer.text(), kBom + "序号,名称,备注\r\n1,\"a,b\",\r\n\"\"\r\n\r\n");

    test_support::TempDir dir;
    test_support::write_file(dir.file("out.csv"), "old content that is longer than the new one");
    writer.save(dir.file("out.csv"));
    EXPECT_EQ(test_support::read_file(dir.file("out.csv")), writer.text());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(CsvRecords, ReadsWhatTheWriterWrites) {
    csv::Writer writer;
    const Rows rows = {{"名称", "说明"}, {"a,b", "say \"hi\""}, {"two\r\nlines", ""}, {"", "x"}};
    for (const auto& row : rows) writer.row(row);
    const csv::Records records = csv::parse_records(writer.text());
    EXPECT_EQ(records.header, rows[0]);
    EXPECT_EQ(records.rows, Rows(rows.begin() + 1, rows.end()));
}

TEST(CsvRecords, SplitsFieldsLikeTheCommonReader) {
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
    };
    const Case cases[] = {
        {"blank lines are skipped", "h\r\n1\r\n\r\n2\r\n\r\n", {{"1"}, {"2"}}},
        {"LF and lone CR end lines too", "h1,h2\n1,2\r3,4\n", {{"1", "2"}, {"3", "4"}}},
        {"a quoted empty field is a row", "h\r\n\"\"\r\n", {{""}}},
        {"a row of commas is a row", "a,b\r\n,\r\n", {{"", ""}}},
        {"no final line break", "a,b\r\n1,2", {{"1", "2"}}},
        {"trailing comma gives an empty last field", "a,b\r\n1,\r\n", {{"1", ""}}},
        {"quoted commas, quotes and line breaks",
         "a,b\r\n\"x,y\",\"he said \"\"no\"\"\"\r\n\"l1\r\nl2\",z\r\n",
         {{"x,y", "he said \"no\""}, {"l1\r\nl2", "z"}}},
        {"a quote inside an unquoted field is kept", "a\r\nab\"c\r\n", {{"ab\"c"}}},
        {"text after a closing quote joins the field", "a\r\n\"ab\"cd\r\n", {{"abcd"}}},
        {"blanks are kept", "a,b\r\n 1 , x\r\n", {{" 1 ", " x"}}},
        {"an unclosed quote runs to the end", "a\r\n\"open,\r\nrest", {{"open,\r\nrest"}}},
    };
    for (const auto& c : cases) {
        const csv::Records records = csv::parse_records(c.text);
        EXPECT_EQ(records.rows, c.rows) << c.name;
    }
}

TEST(CsvRecords, GetNamesTheMissingColumnOrShortRow) {
    const csv::Records records = csv::parse_records(kBom + "名称,值,值\r\nA,1,2\r\nB\r\n");
    EXPECT_EQ(records.header[0], "名称") << "the byte-order mark is not part of the first name";
    EXPECT_EQ(records.get(0, "名称"), "A");
    EXPECT_EQ(records.get(0, "值"), "2") << "a repeated name means its last column";
    EXPECT_TRUE(records.has_column("值"));
    EXPECT_FALSE(records.has_column("深度"));
    EXPECT_EQ(failure_text([&] { records.get(0, "深度"); }), "'深度'");
    EXPECT_THROW(records.get(1, "值"), KeyFailure);
    EXPECT_THROW(records.get(5, "名称"), KeyFailure);
}

TEST(CsvRecords, ReadingAMissingFileIsFileMissing) {
    test_support::TempDir dir;
    EXPECT_THROW(csv::read_records(dir.file("none.csv")), csv::FileMissing);
    test_support::write_file(dir.file("empty.csv"), "");
    const csv::Records records = csv::read_records(dir.file("empty.csv"));
    EXPECT_TRUE(records.header.empty());
    EXPECT_TRUE(records.rows.empty());
}

TEST(CsvTable, MissingTextsAreExactlyTheCustomarySet) {
    const char* const missing[] = {"",     "#N/A",   "#N/A N/A", "#NA",  "-1.#IND", "-1.#QNAN", "-NaN",
                                   "-nan", "1.#IND", "1.#QNAN",  "<NA>", "N/A",     "NA",       "NULL",
                                   "NaN",  "None",   "n/a",      "nan",  "null"};
    for (const char* text : missing) EXPECT_TRUE(csv::is_missing_text(text)) << text;
    const char* const present[] = {" ", "none", "Null", "NAN", " NA", "na", "0", "-", "NA "};
    for (const char* text : present) EXPECT_FALSE(csv::is_missing_text(text)) << '"' << text << '"';
}

TEST(CsvTable, TypesColumnsByTheirPresentCells) {
    const csv::Table table = csv::parse_table(kBom +
                                              "整数,实数,混合,空值,全空,文本,无穷\r\n"
                                              "1500,1.5,1500,null,,abc,inf\r\n"
                                              "-3,2,1500.0,2.5,,1,-Infinity\r\n"
                                              "+7,1e3,42,NaN,,,1\r\n");
    ASSERT_EQ(table.rows(), 3u);
    const ColumnType expected[] = {ColumnType::Integer, ColumnType::Real, ColumnType::Real, ColumnType::Real,
                                   ColumnType::Real,    ColumnType::Text, ColumnType::Real};
    for (std::size_t k = 0; k < table.columns().size(); ++k)
        EXPECT_EQ(table.type(k), expected[k]) << table.columns()[k];

    EXPECT_EQ(table.number(1, "整数"), -3.0);
    EXPECT_EQ(table.number(2, "实数"), 1000.0);
    EXPECT_EQ(table.raw(1, table.index("混合")), "1500.0");
    EXPECT_TRUE(table.missing(0, "空值"));
    EXPECT_EQ(table.number(0, "空值"), std::nullopt);
    EXPECT_EQ(table.number(1, "空值"), 2.5);
    for (std::size_t r = 0; r < 3; ++r) EXPECT_TRUE(table.missing(r, "全空"));
    EXPECT_EQ(table.number(1, "文本"), 1.0) << "a numeric cell of a text column still has its number";
    EXPECT_EQ(table.number(0, "文本"), std::nullopt);
    EXPECT_EQ(table.text(0, "文本"), "abc");
    EXPECT_EQ(table.text(2, "文本"), std::nullopt);
    EXPECT_EQ(table.number(1, "无穷"), -INFINITY);
}

TEST(CsvTable, AColumnWithAMissingCellOrANanWordIsNotInteger) {
    const csv::Table table = csv::parse_table("a,b,c,d\r\n1,1,1,99999999999999999999999\r\n,NAN,2,1\r\n");
    EXPECT_EQ(table.type(0), ColumnType::Real);
    EXPECT_EQ(table.type(1), ColumnType::Text) << "NAN is not one of the missing texts and not a number";
    EXPECT_EQ(table.type(2), ColumnType::Integer);
    EXPECT_EQ(table.type(3), ColumnType::Real) << "too large for an integer column";
}

TEST(CsvTable, EvensOutRowLengthsAndSkipsBlankLines) {
    const csv::Table table = csv::parse_table("a,b,c\n\n1,2\n   \n\t\n3,4,5,6,7\n");
    ASSERT_EQ(table.rows(), 2u);
    EXPECT_EQ(table.columns(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(table.missing(0, "c"));
    EXPECT_EQ(table.number(1, "c"), 5.0);
    EXPECT_EQ(table.type(2), ColumnType::Real);
}

TEST(CsvTable, NamesEmptyAndRepeatedColumnsApart) {
    const csv::Table table = csv::parse_table("x,,x,x.1,x\r\n1,2,3,4,5\r\n");
    EXPECT_EQ(table.columns(), (std::vector<std::string>{"x", "Unnamed: 1", "x.1", "x.1.1", "x.2"}));
    EXPECT_EQ(table.number(0, "x.2"), 5.0);
    EXPECT_EQ(failure_text([&] { table.index("y"); }), "'y'");
    EXPECT_FALSE(table.has("y"));
}

TEST(CsvTable, RefusesAFileWithoutColumnsOrWithAnUnclosedQuote) {
    test_support::TempDir dir;
    const std::pair<const char*, std::string> empty_files[] = {
        {"empty.csv", ""}, {"bom.csv", kBom}, {"blank.csv", "\r\n\r\n  \r\n"}};
    for (const auto& file : empty_files) {
        const std::string path = dir.file(file.first);
        test_support::write_file(path, file.second);
        EXPECT_NE(failure_text([&] { csv::read_table(path); }).find("没有可读取的列"), std::string::npos)
            << file.first;
    }
    EXPECT_THROW(csv::read_table(dir.file("none.csv")), csv::FileMissing);
    EXPECT_NE(failure_text([&] { csv::parse_table("a\r\n1\r\n\"open\r\n2\r\n"); }).find("第3行"),
              std::string::npos);

    test_support::write_file(dir.file("header.csv"), kBom + "参数名称,数值_m\r\n");
    const csv::Table header_only = csv::read_table(dir.file("header.csv"));
    EXPECT_EQ(header_only.rows(), 0u);
    EXPECT_EQ(header_only.columns(), (std::vector<std::string>{"参数名称", "数值_m"}));
}

TEST(CsvTable, SortsStablyWithMissingValuesLast) {
    csv::Table table = csv::parse_table("id,depth\r\na,3\r\nb,\r\nc,1\r\nd,3\r\ne,x\r\nf,1\r\n");
    table.sort_by("depth");
    std::string order;
    for (std::size_t r = 0; r < table.rows(); ++r) order += table.raw(r, 0);
    EXPECT_EQ(order, "cfadbe");
    EXPECT_TRUE(table.missing(4, "depth"));

    table.filter_rows([&](std::size_t r) { return table.number(r, "depth").has_value(); });
    ASSERT_EQ(table.rows(), 4u);
    EXPECT_EQ(table.raw(3, 0), "d");
    EXPECT_FALSE(table.missing(3, 1));
}

TEST(CsvTable, KeepsEveryCellsTextBesideItsNumberThroughSortingAndFiltering) {
    csv::Table table = csv::parse_table(
        "name,value,note\r\n"
        "\"b, quoted\",12..5,\"say \"\"hi\"\"\"\r\n"
        "a,1.50,NA\r\n"
        "c,1e400,\r\n");
    table.sort_by("value");
    ASSERT_EQ(table.rows(), 3u);
    EXPECT_EQ(table.raw(0, 0), "a");
    EXPECT_EQ(table.raw(0, 1), "1.50") << "the text as written, not the number's";
    EXPECT_EQ(table.number(0, 1), 1.5);
    EXPECT_EQ(table.raw(0, 2), "NA");
    EXPECT_TRUE(table.missing(0, 2));
    EXPECT_EQ(table.number(1, 1), INFINITY);
    EXPECT_EQ(table.raw(2, 0), "b, quoted");
    EXPECT_EQ(table.raw(2, 1), "12..5") << "a bad number keeps its text for the message";
    EXPECT_EQ(table.number(2, 1), std::nullopt);
    EXPECT_FALSE(table.missing(2, 1));
    EXPECT_EQ(table.text(2, "note"), "say \"hi\"");
    EXPECT_EQ(table.type(1), ColumnType::Text);

    table.filter_rows([&](std::size_t r) { return r != 1; });
    ASSERT_EQ(table.rows(), 2u);
    EXPECT_EQ(table.raw(1, 1), "12..5");
    EXPECT_THROW(table.raw(2, 0), std::out_of_range);
    EXPECT_THROW(table.number(0, 3), std::out_of_range);

    const csv::Table built = csv::Table::from_records(csv::parse_records("x,y\r\n1,a\r\n2\r\n"));
    EXPECT_EQ(built.type(0), ColumnType::Integer);
    EXPECT_TRUE(built.missing(1, "y"));
    EXPECT_EQ(built.raw(0, 1), "a");
}

TEST(CsvTable, ChangedCellsReadAsIfTheFileHeldTheirNewText) {
    csv::Table table = csv::parse_table("id,depth,x\r\n1,10,5\r\n2,20,6\r\n3,30,7\r\n");
    ASSERT_EQ(table.type(2), ColumnType::Integer);
    table.sort_by("depth");
    table.set_number(1, 2, 0.1 + 0.2);
    EXPECT_EQ(table.number(1, 2), 0.1 + 0.2);
    EXPECT_EQ(table.raw(1, 2), "0.30000000000000004");
    EXPECT_EQ(table.type(2), ColumnType::Real) << "a number with a point is no longer whole";
    table.clear(2, 2);
    EXPECT_TRUE(table.missing(2, 2));
    EXPECT_EQ(table.raw(2, 2), "");
    EXPECT_EQ(table.number(2, 2), std::nullopt);
    EXPECT_EQ(table.number(0, 2), 5.0) << "other cells keep theirs";

    table.set_number(0, 2, std::nan(""));
    EXPECT_TRUE(table.missing(0, 2)) << "written as nan, a missing-value text";
    table.set_number(0, 1, -INFINITY);
    EXPECT_EQ(table.number(0, 1), -INFINITY);

    // The changes belong to their rows, wherever the rows go.
    table.filter_rows([](std::size_t r) { return r > 0; });
    EXPECT_EQ(table.raw(0, 2), "0.30000000000000004");
    EXPECT_TRUE(table.missing(1, 2));

    csv::Table text = csv::parse_table("a\r\nword\r\n2\r\n");
    ASSERT_EQ(text.type(0), ColumnType::Text);
    text.clear(0, 0);
    EXPECT_EQ(text.type(0), ColumnType::Real) << "typed again from what the column now holds";
}

}  // namespace
