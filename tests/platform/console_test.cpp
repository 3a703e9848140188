// The quiet console passes whole lines that begin with a mark, and everything once opened.
#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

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

}  // namespace
