// SPDX-License-Identifier: Apache-2.0
#include "platform/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/files.hpp"
#include "support/test_support.hpp"

namespace {

using namespace platform;
using json::Json;

// Every kind of member the writer meets: key order that is not sorted, integers next to
// reals, escapes, characters left as they are ("/", DEL, non-ASCII), empty containers,
// nesting, the non-finite literals.
const char* const kDocument = R"({"wellName": "测试井-1", "zeta": 1, "alpha": 2.0, "totalDepth_m": 3000.0,
 "n": 500, "small": 1e-05, "big": 1e+16,
 "esc": "q\"b\\ s/ \n\r\t\b\f \u001f )"
                              "\x7f"
                              R"( \u00e9", "empty_o": {}, "empty_a": [],
 "nested": {"list": [1, [2, []], {"k": null}], "flag": true, "off": false},
 "neg": -0.0, "odd": [NaN, Infinity, -Infinity]})";

const char* const kWritten =
    "{\n"
    "  \"wellName\": \"测试井-1\",\n"
    "  \"zeta\": 1,\n"
    "  \"alpha\": 2.0,\n"
    "  \"totalDepth_m\": 3000.0,\n"
    "  \"n\": 500,\n"
    "  \"small\": 1e-05,\n"
    "  \"big\": 1e+16,\n"
    "  \"esc\": \"q\\\"b\\\\ s/ \\n\\r\\t\\b\\f \\u001f \x7f é\",\n"
    "  \"empty_o\": {},\n"
    "  \"empty_a\": [],\n"
    "  \"nested\": {\n"
    "    \"list\": [\n"
    "      1,\n"
    "      [\n"
    "        2,\n"
    "        []\n"
    "      ],\n"
    "      {\n"
    "        \"k\": null\n"
    "      }\n"
    "    ],\n"
    "    \"flag\": true,\n"
    "    \"off\": false\n"
    "  },\n"
    "  \"neg\": -0.0,\n"
    "  \"odd\": [\n"
    "    NaN,\n"
    "    Infinity,\n"
    "    -Infinity\n"
    "  ]\n"
    "}";

TEST(JsonDump, WritesTheDocumentedFormAndReadsItBackUnchanged) {
    const Json document = json::parse(kDocument);
    EXPECT_EQ(json::dump(document), kWritten);
    EXPECT_EQ(json::dump(json::parse(kWritten)), kWritten);
}

TEST(JsonParse, KeepsKeyOrderAndTheIntegerRealDistinction) {
    const Json document =
        json::parse(R"({"b": 500, "a": 500.0, "c": -7, "big": 123456789012345678901234567890})");
    std::string keys;
    for (const auto& [key, value] : document.items()) keys += key;
    EXPECT_EQ(keys, "bacbig");
    EXPECT_TRUE(document["b"].is_number_integer());
    EXPECT_TRUE(document["a"].is_number_float());
    EXPECT_EQ(json::text_form(document["b"]), "500");
    EXPECT_EQ(json::text_form(document["a"]), "500.0");
    EXPECT_EQ(json::text_form(document["c"]), "-7");
    EXPECT_TRUE(document["big"].is_number_float()) << "too big for any integer type";
    EXPECT_EQ(json::parse("[1e400]")[0].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(json::parse("[-1e400]")[0].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(json::parse(R"({"x": NaN})")["x"].get<double>()));
}

struct BadText {
    const char* name;
    std::string text;
    const char* message_part;
};

TEST(JsonParse, RejectsWhatIsNotAJsonDocumentWithAChineseMessage) {
    const BadText cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"a\": 1}", "BOM"},
        {"invalid UTF-8 in a text", "{\"a\": \"\xC3\x28\"}", "第1行第8列: 无效的UTF-8"},
        {"encoded surrogate", "[\"\xED\xA0\x80\"]", "无效的UTF-8"},
        {"truncated sequence at the end", "[\"\xE4\xB8", "无效的UTF-8"},
        {"syntax error on line 3", "{\n  \"a\": 1,\n  \"b\" 2\n}", "第3行第7列"},
        {"empty text", "", "JSON解析错误"},
        {"trailing text", "{} x", "JSON解析错误"},
        {"nesting too deep", std::string(513, '[') + std::string(513, ']'), "嵌套层数超过512层"},
        {"signed NaN", "[-NaN]", "JSON解析错误"},
        {"literal glued to digits", "[Infinity0]", "JSON解析错误"},
        {"overflowing number in garbage", "[1e400x]", "JSON解析错误"},
        {"comment", "{} // note", "JSON解析错误"},
        {"lone surrogate escape", R"(["\ud800"])", "JSON解析错误"},
    };
    for (const auto& c : cases) {
        try {
            json::parse(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const json::ParseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    EXPECT_NO_THROW(json::parse(std::string(512, '[') + std::string(512, ']')));
}

// Noncharacters are no text a picture or PDF writer takes: each becomes U+FFFD, in keys too,
// and the parse counts them; escapes and the supplementary planes included.
TEST(JsonParse, ReplacesEveryNoncharacterByTheReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";
    const Json parsed = json::parse(
        "{\"名\xEF\xBF\xBE\": [\"a\xEF\xBF\xBF"
        "b\", \"\xEF\xB7\x90\", \"\\uFDEF\", "
        "\"\xF0\x9F\xBF\xBE\", \"\xF4\x8F\xBF\xBF\", \"\xEF\xB7\xB0 \xEF\xBF\xBD 井\"]}");
    EXPECT_EQ(json::replaced_noncharacters(), 6u);
    const Json expected = Json::parse("{\"名" + replacement + "\": [\"a" + replacement + "b\", \"" +
                                      replacement + "\", \"" + replacement + "\", \"" + replacement +
                                      "\", \"" + replacement + "\", \"\xEF\xB7\xB0 \xEF\xBF\xBD 井\"]}");
    EXPECT_EQ(parsed, expected);
    json::parse("{\"a\": \"井\"}");
    EXPECT_EQ(json::replaced_noncharacters(), 0u);
}

// The reader's own words become Chinese; a position counts characters; a character is never cut.
TEST(JsonParse, SaysWhatIsWrongInChineseAtTheCharacterWhereItIs) {
    const BadText cases[] = {
        {"a full-width colon after a key", "{\n  \"名称\"： 2\n}",
         "JSON解析错误: 第2行第7列: 解析键后的冒号时无法识别的内容（值应为数值、带双引号的文本、true、false "
         "或 "
         "null），读到: \"名称\"：；此处应为“:”"},
        {"a list that never ends", "{\"井\": [1, 2",
         "JSON解析错误: 第1行第11列: 解析数组时意外的文本结尾；此处应为“]”"},
        {"a line break inside a text", "{\"a\": \"x\n\"}",
         "JSON解析错误: 第1行第9列: 解析值时文本中的控制字符（如换行、制表符）必须写成转义形式，读到: "
         "\"x<U+000A>"},
        {"an unquoted Chinese value", "{\"b\": 中文}",
         "JSON解析错误: 第1行第7列: 解析值时无法识别的内容（值应为数值、带双引号的文本、true、false 或 "
         "null），读到: "
         "\"b\": 中"},
        {"a point without digits", "[1.]",
         "JSON解析错误: 第1行第4列: 解析值时数值无效：小数点后应为数字，读到: 1.]"},
        {"a key written twice in one object", "{\"井\": {\"a\": 1, \"b\": [{\"a\": 2}], \"a\": 3}}",
         "JSON解析错误: 第1行第33列: 同一个对象中的键 \"a\" 出现了不止一次"},
    };
    for (const auto& c : cases) {
        try {
            json::parse(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const json::ParseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message_part) << c.name;
        }
    }
    EXPECT_NO_THROW(json::parse(R"({"a[": "{{{{", "b": "\"[["})")) << "brackets inside texts do not nest";
}

TEST(JsonLoad, TellsAMissingFileFromAnUnreadableOneAndFromBadText) {
    test_support::TempDir dir;
    try {
        json::load(dir.file("none.json"));
        ADD_FAILURE() << "missing file accepted";
    } catch (const json::FileMissing& e) {
        EXPECT_EQ(std::string(e.what()), "文件不存在: " + dir.file("none.json"));
    }
    try {
        json::load(dir.path());
        ADD_FAILURE() << "folder accepted";
    } catch (const json::FileMissing&) {
        ADD_FAILURE() << "a folder is not a missing file";
    } catch (const json::ParseError&) {
        ADD_FAILURE() << "a folder is not bad text";
    } catch (const Failure& e) {
        EXPECT_NE(std::string(e.what()).find(dir.path()), std::string::npos);
    }
    test_support::write_file(dir.file("bad.json"), "{\"a\": }");
    EXPECT_THROW(json::load(dir.file("bad.json")), json::ParseError);
    test_support::write_file(dir.file("good.json"), "{\"井名\": \"A-1\"}");
    EXPECT_EQ(json::load(dir.file("good.json"))["井名"], "A-1");
}

struct TextFormCase {
    const char* json;
    const char* text;
};

TEST(JsonTextForm, ReadsLikeTheConventionalRendering) {
    const TextFormCase cases[] = {
        {R"("abc 'x'")", "abc 'x'"},
        {"1500", "1500"},
        {"-3", "-3"},
        {"1500.0", "1500.0"},
        {"1.10", "1.1"},
        {"1e-05", "1e-05"},
        {"true", "True"},
        {"false", "False"},
        {"null", "None"},
        {"[]", "[]"},
        {"{}", "{}"},
        {R"([1, "a", null, 2.5, false])", "[1, 'a', None, 2.5, False]"},
        {R"({"k": 1.5, "b": true, "n": {"x": []}})", "{'k': 1.5, 'b': True, 'n': {'x': []}}"},
        {R"(["it's", "say \"hi\"", "both ' and \"", "back\\slash"])",
         R"(["it's", 'say "hi"', 'both \' and "', 'back\\slash'])"},
        {R"(["tab\t", "line\n", "\u0001", "\u00a0", "\u200b", "中文", "é"])",
         R"(['tab\t', 'line\n', '\x01', '\xa0', '\u200b', '中文', 'é'])"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::text_form(json::parse(c.json)), c.text) << c.json;
}

TEST(JsonTruthy, SwitchesOnLikeATruthValue) {
    const std::pair<const char*, bool> cases[] = {
        {"true", true}, {"false", false}, {"1", true},      {"0", false},
        {"-2", true},   {"0.0", false},   {"-0.0", false},  {"0.5", true},
        {"NaN", true},  {R"("")", false}, {R"("0")", true}, {"null", false},
        {"[]", false},  {"[0]", true},    {"{}", false},    {R"({"a": 0})", true},
    };
    for (const auto& [text, on] : cases) EXPECT_EQ(json::truthy(json::parse(text)), on) << text;
}

TEST(JsonFind, GivesTheMemberOrNothing) {
    const Json document = json::parse(R"({"a": {"b": 2}, "n": null})");
    ASSERT_NE(json::find(document, "a"), nullptr);
    EXPECT_EQ(*json::find(*json::find(document, "a"), "b"), 2);
    ASSERT_NE(json::find(document, "n"), nullptr);
    EXPECT_TRUE(json::find(document, "n")->is_null());
    EXPECT_EQ(json::find(document, "x"), nullptr);
    EXPECT_EQ(json::find(json::parse("[1]"), "a"), nullptr);
}

TEST(JsonKindName, NamesEachKindInChinese) {
    const TextFormCase cases[] = {
        {R"("x")", "文本"}, {"5", "整数"},    {"-5", "整数"}, {"5.0", "实数"},
        {"true", "布尔值"}, {"null", "空值"}, {"[]", "列表"}, {"{}", "字典"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::kind_name(json::parse(c.json)), c.text) << c.json;
}

}  // namespace

TEST(JsonLoad, ADocumentIsParsedOnceWhileItIsUnchangedAndAgainOnceReplaced) {
    test_support::TempDir dir;
    const std::string path = dir.file("doc.json");
    test_support::write_file(path, R"({"a": 1})");
    const auto first = platform::json::load_shared(path);
    EXPECT_EQ(platform::json::load_shared(path).get(), first.get()) << "parsed again";
    platform::files::atomic_write(path, R"({"a": 2})");
    EXPECT_EQ((*platform::json::load_shared(path))["a"], 2);
    platform::json::forget_loaded();
    EXPECT_EQ(platform::json::load(path)["a"], 2);
}

TEST(JsonLoad, RefusesWhatIsNotARegularFileOfAtMost64MB) {
    test_support::TempDir dir;
    test_support::write_file(dir.file("big.json"), "{}");
    std::filesystem::resize_file(dir.file("big.json"), platform::json::kDocumentLimit + 1);
    EXPECT_NE(test_support::failure_text([&] { platform::json::load(dir.file("big.json")); }).find("过大"),
              std::string::npos);
    EXPECT_NE(test_support::failure_text([&] { platform::json::load("/dev/zero"); }).find("不是普通文件"),
              std::string::npos);
}
