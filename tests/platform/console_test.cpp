// SPDX-License-Identifier: Apache-2.0
// The quiet console passes whole lines that begin with a mark, and everything once opened; the
// watch notes the marked lines.
#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace {

TEST(QuietConsole, OnlyMarkedLinesPassUntilEverythingIsShownAndTheConsoleIsWholeAfterwards) {
    test_support::CaptureStdout out;
    {
        platform::console::LineFilter filter({"⚠️", "错误"});
        std::cout << "【第一步】 开始\n⚠️ 一个警告\n" << std::flush;
        std::cout << "进行中 ";
        std::cout << "⚠️ 不在行首\n";  // part of a line that began without a mark
        std::cout << "错误: " << 42 << std::endl;
        platform::console::show_everything();
        std::cout << "总结\n最后一行没有换行";
    }
    std::cout << "之后\n";
    EXPECT_EQ(out.text(), "⚠️ 一个警告\n错误: 42\n总结\n最后一行没有换行之后\n");
}

using platform::console::MarkedLines;

TEST(MarkedLines, KeepsEachMarkedLineOnceAndPassesEverythingOn) {
    std::ostringstream stream;
    std::vector<std::string> kept;
    {
        MarkedLines watch(stream, {"❌", "⚠️"});
        stream << "✓ 正常\n  ⚠️ 缩进的警告\n❌ 失败: 'max'\r\n" << 'x' << "❌ 不在行首\n";
        stream << "❌ 失败: 'max'\n⚠️ 最后一行没有换行";
        kept = watch.lines();
        EXPECT_EQ(kept, (std::vector<std::string>{"⚠️ 缩进的警告", "❌ 失败: 'max'"}));
    }
    EXPECT_EQ(stream.str(),
              "✓ 正常\n  ⚠️ 缩进的警告\n❌ 失败: 'max'\r\nx❌ 不在行首\n❌ 失败: 'max'\n⚠️ "
              "最后一行没有换行");
    // The stream has its own buffer back.
    stream << "!";
    EXPECT_EQ(stream.str().back(), '!');
}

TEST(MarkedLines, WithoutForwardingTheTextGoesNowhereElse) {
    std::ostringstream stream;
    {
        MarkedLines watch(stream, {"❌"}, false);
        stream << "❌ 只被记下\n普通的一行\n";
        EXPECT_EQ(watch.lines(), std::vector<std::string>{"❌ 只被记下"});
    }
    EXPECT_EQ(stream.str(), "");
}

}  // namespace
