// SPDX-License-Identifier: Apache-2.0
// The simpleinfo flag of well_data.json.
#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "print_inf/print_inf.hpp"
#include "support/test_support.hpp"

namespace {

using test_support::CaptureStdout;
using test_support::WorkFolder;

struct FlagRead {
    bool on;
    std::string printed;
};

FlagRead read_flag_from(const char* document) {
    WorkFolder dir;
    if (document) test_support::write_file(dir.file("well_data.json"), document);
    CaptureStdout capture;
    const bool on = platform::json::truthy(print_inf::read_well_config());
    return {on, capture.text()};
}

TEST(SimpleInfoFlag, TruthValueOfTheDocumentSwitch) {
    struct Case {
        const char* document;
        bool on;
    };
    const Case cases[] = {
        {R"({"legendConfig": {"simpleinfo": true}})", true},
        {R"({"legendConfig": {"simpleinfo": "false"}})", true},
        {R"({"legendConfig": {"simpleinfo": 2}})", true},
        {R"({"legendConfig": {"simpleinfo": [0]}})", true},
        {R"({"legendConfig": {"simpleinfo": false}})", false},
        {R"({"legendConfig": {"simpleinfo": 0}})", false},
        {R"({"legendConfig": {"simpleinfo": null}})", false},
        {R"({"legendConfig": {"simpleinfo": ""}})", false},
        {R"({"legendConfig": {}})", false},
        {R"({"wellType": "straight well"})", false},
    };
    for (const Case& c : cases) {
        const FlagRead read = read_flag_from(c.document);
        EXPECT_EQ(read.on, c.on) << c.document;
        EXPECT_EQ(read.printed, "") << c.document;
    }
}

TEST(SimpleInfoFlag, MissingDocumentWarnsAndIsOff) {
    const FlagRead read = read_flag_from(nullptr);
    EXPECT_FALSE(read.on);
    EXPECT_EQ(read.printed, "警告: 未找到well_data.json文件，使用默认配置（simpleinfo=False）\n");
}

TEST(SimpleInfoFlag, UnreadableDocumentWarnsWithTheDetailAndIsOff) {
    for (const char* document :
         {"{not json", "[1, 2]", R"({"legendConfig": [true]})", R"({"legendConfig": null})"}) {
        const FlagRead read = read_flag_from(document);
        EXPECT_FALSE(read.on) << document;
        EXPECT_EQ(read.printed.rfind("警告: 读取well_data.json时出错: ", 0), 0u) << read.printed;
        EXPECT_NE(read.printed.find("，使用默认配置（simpleinfo=False）\n"), std::string::npos)
            << read.printed;
    }
}

}  // namespace
