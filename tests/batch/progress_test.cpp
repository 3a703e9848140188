// SPDX-License-Identifier: Apache-2.0
// The progress of a batch: a line redrawn in place on a terminal, a line per well otherwise.
#include "batch/progress.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using batch::Status;
using batch::WellResult;

TEST(Progress, OnATerminalOneLineIsRedrawnInPlace) {
    std::ostringstream out;
    batch::Progress progress(out, 3, true);
    progress.well_finished({"a", "a.json", Status::Passed, "", 0, 0.5, {}});
    progress.well_finished({"b", "b.json", Status::Failed, "plot", 0, 0.5, {}});
    progress.clear();
    EXPECT_EQ(out.str(),
              "\r进度: 1/3 口井完成，失败 0，已用 0:00，预计剩余 0:00\033[K"
              "\r进度: 2/3 口井完成，失败 1，已用 0:00，预计剩余 0:00\033[K"
              "\r\033[K");
}

TEST(Progress, ElsewhereEveryFinishedWellHasALine) {
    std::ostringstream out;
    batch::Progress progress(out, 2, false);
    progress.tick();
    progress.well_finished({"a", "a.json", Status::TimedOut, "location", 0, 120.0, {}});
    progress.well_finished({"b", "b.json", Status::Passed, "", 0, 1.256, {}});
    progress.clear();
    EXPECT_EQ(out.str(), "[1/2] 超时 a: location (120.00秒)\n[2/2] 成功 b (1.26秒)\n");
}

TEST(Progress, ClockTextShowsHoursOnlyWhenNeeded) {
    EXPECT_EQ(batch::clock_text(0), "0:00");
    EXPECT_EQ(batch::clock_text(61.4), "1:01");
    EXPECT_EQ(batch::clock_text(3599.6), "1:00:00");
    EXPECT_EQ(batch::clock_text(7384), "2:03:04");
}

}  // namespace
