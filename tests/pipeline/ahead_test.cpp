// SPDX-License-Identifier: Apache-2.0
#include "pipeline/ahead.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "support/test_support.hpp"

namespace {

namespace ahead = pipeline::ahead;
namespace fs = std::filesystem;

// What this process's streams receive while `body` runs; the child started before keeps the
// real streams, so whatever it prints reaches these only through finish().
struct Captured {
    std::ostringstream out, err;
    std::streambuf* saved_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* saved_err = std::cerr.rdbuf(err.rdbuf());
    ~Captured() {
        std::cout.rdbuf(saved_out);
        std::cerr.rdbuf(saved_err);
    }
};

TEST(StagesAhead, TheChildsLinesFollowTheCallersOwnAndItsResultComesBack) {
    std::optional<ahead::Child> child = ahead::Child::start([] {
        std::cout << "后续步骤 1\n后续步骤 2\n";
        std::cerr << "诊断\n";
        return std::string("结果");
    });
    ASSERT_TRUE(child.has_value());
    Captured captured;
    std::cout << "本进程的步骤\n";
    EXPECT_EQ(child->finish(), "结果");
    EXPECT_EQ(captured.out.str(), "本进程的步骤\n后续步骤 1\n后续步骤 2\n");
    EXPECT_EQ(captured.err.str(), "诊断\n");
}

TEST(StagesAhead, AnExitRequestOrAnErrorInTheChildComesOutOfFinishAsInTheCaller) {
    std::optional<ahead::Child> exits = ahead::Child::start([]() -> std::string {
        std::cout << "退出前\n";
        throw platform::ProgramExit{3};
    });
    std::optional<ahead::Child> fails =
        ahead::Child::start([]() -> std::string { throw platform::Failure("第二步失败: 缺少列 '深度'"); });
    ASSERT_TRUE(exits && fails);
    Captured captured;
    try {
        exits->finish();
        ADD_FAILURE() << "no exit request";
    } catch (const platform::ProgramExit& exit) {
        EXPECT_EQ(exit.status, 3);
    }
    EXPECT_EQ(captured.out.str(), "退出前\n") << "its lines come out first";
    EXPECT_EQ(test_support::failure_text([&] { fails->finish(); }), "第二步失败: 缺少列 '深度'");
}

TEST(StagesAhead, ACancelledChildIsEndedUnheard) {
    std::optional<ahead::Child> child = ahead::Child::start([] {
        std::cout << "不应出现\n" << std::flush;
        ::pause();
        return std::string();
    });
    ASSERT_TRUE(child.has_value());
    Captured captured;
    child->cancel();
    EXPECT_EQ(captured.out.str(), "");
}

TEST(StagesAhead, FieldsComeBackAsTheyWentWhateverTheyHold) {
    const std::vector<std::string> fields{"", "1:2", "井身结构图", std::string("a\0b", 3), "12:", "\n"};
    EXPECT_EQ(ahead::unpack(ahead::pack(fields)), fields);
    EXPECT_TRUE(ahead::unpack("").empty());
    for (const char* broken : {"5:abc", "x", "3"})
        EXPECT_THROW(ahead::unpack(broken), platform::Failure) << broken;
}

// The section picture fails (its name is a folder) while the trajectory and the plot are drawn
// ahead: the run reads as before, and the stages run ahead leave no temporary file behind.
TEST(StagesAhead, AFailedSectionPictureEndsTheStagesRunAheadWithoutTheirTemporaryFiles) {
    test_support::TempDir dir;
    fs::copy_file(test_support::example("deviated_well.json"), dir.file("well_data.json"));
    fs::create_directory(dir.file("well_info.png"));
    const auto run = test_support::run_program(dir.path(), "--no-window well_data.json");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("\n步骤 print_inf 失败，流水线终止\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("步骤: location"), std::string::npos) << run.output;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.front(), '.') << name;
        EXPECT_EQ(name.find("_temp"), std::string::npos) << name;
    }
}

}  // namespace
