// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "core_function/core_function.hpp"

using core_function::Json;

TEST(AccessSetting, OnlyTextExactlyEqualToTheSettingMatches) {
    const std::string key = core_function::detail_access_key();
    const Json exact = key, padded = key + " ", number = 57918326, null_value = nullptr;
    EXPECT_TRUE(core_function::key_matches(&exact));
    EXPECT_FALSE(core_function::key_matches(&padded));
    EXPECT_FALSE(core_function::key_matches(&number));
    EXPECT_FALSE(core_function::key_matches(&null_value));
    EXPECT_FALSE(core_function::key_matches(nullptr));
}

TEST(AccessSetting, AKeyThatWouldShowTheSettingIsMaskedInMessages) {
    const std::string key = core_function::detail_access_key();
    std::string upper = key;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(core_function::shown_key(" " + key + " "), "******");
    EXPECT_EQ(core_function::shown_key(upper), "******");
    EXPECT_EQ(core_function::shown_key("wrong"), "wrong");
    EXPECT_EQ(core_function::shown_key("null"), "null");
}
