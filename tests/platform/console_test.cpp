// Watching a stream for failure and warning lines.
#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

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
