// SPDX-License-Identifier: Apache-2.0
// The bash completion offers what the program takes: every option of --help and no other, the
// picture formats, folders for the output, documents elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "install/install_fixture.hpp"
#include "support/test_support.hpp"

namespace {

using install_test::quoted;

// What the completion offers for the words of a command line whose last word is being typed.
std::set<std::string> offered(const std::string& words, const std::string& dir) {
    const std::string script = "source " +
                               quoted(test_support::source_dir() + "/completions/well_structure.bash") +
                               "; COMP_WORDS=(" + words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " +
                               "_well_structure; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const auto run = test_support::run_command("bash -c " + quoted(script), dir);
    EXPECT_EQ(run.status, 0) << run.output;
    std::set<std::string> words_offered;
    for (const std::string& line : test_support::lines_of(run.output))
        if (!line.empty()) words_offered.insert(line);
    return words_offered;
}

TEST(Completion, EveryOptionOfTheHelpIsOfferedAndNoOther) {
    test_support::TempDir dir;
    const auto help = test_support::run_program(dir.path(), "--help");
    ASSERT_EQ(help.status, 0) << help.output;
    const std::string options = help.output.substr(help.output.find("选项:"),
                                                   help.output.find("退出状态:") - help.output.find("选项:"));
    std::set<std::string> listed;
    static const std::regex option(R"((^|[ ,])(--?[a-z][a-z-]*|--)(?=[ ,\n]))");
    for (std::sregex_iterator it(options.begin(), options.end(), option), end; it != end; ++it)
        listed.insert((*it)[2]);
    ASSERT_TRUE(listed.count("--quiet") && listed.count("--init") && listed.count("-o")) << options;
    EXPECT_EQ(offered("well_structure -", dir.path()), listed);
    EXPECT_EQ(offered("well_structure --q", dir.path()), std::set<std::string>{"--quiet"});
}

TEST(Completion, FormatsFoldersAndDocumentsGoWhereTheyAreTaken) {
    test_support::TempDir dir;
    test_support::write_file(dir.file("well.json"), "{}");
    test_support::write_file(dir.file("my well.json"), "{}");
    test_support::write_file(dir.file("notes.txt"), "");
    std::filesystem::create_directory(dir.file("wells"));
    EXPECT_EQ(offered("well_structure --format ''", dir.path()),
              (std::set<std::string>{"png", "svg", "pdf"}));
    EXPECT_EQ(offered("well_structure --format png,s", dir.path()), std::set<std::string>{"png,svg"});
    EXPECT_EQ(offered("well_structure -o ''", dir.path()), std::set<std::string>{"wells"});
    EXPECT_EQ(offered("well_structure --no-window ''", dir.path()),
              (std::set<std::string>{"well.json", "my well.json", "wells"}));
    EXPECT_EQ(offered("well_structure -- ''", dir.path()),
              (std::set<std::string>{"well.json", "my well.json", "wells"}));
}

}  // namespace
