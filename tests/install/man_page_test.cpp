// SPDX-License-Identifier: Apache-2.0
// The man page: renders without a warning and says what --help says.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "install/install_fixture.hpp"
#include "support/test_support.hpp"

namespace {

using install_test::quoted;

std::string man_page() { return install_test::binary_dir() + "/well_structure.1"; }

TEST(ManPage, RendersWithoutWarnings) {
    ASSERT_TRUE(test_support::file_exists(man_page()));
    const std::string page = quoted(man_page());
    // Only the warnings reach the output; the rendered page goes nowhere.
    for (const std::string& command :
         {"LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l " + page + " 2>&1 >/dev/null",
          "LC_ALL=C.UTF-8 groff -ww -man -k -Tutf8 -z " + page, "lexgrog " + page + " >/dev/null"}) {
        const auto result = test_support::run_command(command, install_test::binary_dir());
        EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
        EXPECT_EQ(result.output, "") << command;
    }
    // Every emphasis of the Markdown source became a font change: no asterisk is left over.
    const auto rendered =
        test_support::run_command("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + page, install_test::binary_dir());
    EXPECT_EQ(rendered.status, 0) << rendered.output;
    EXPECT_EQ(rendered.output.find('*'), std::string::npos) << rendered.output;
    const auto whatis = test_support::run_command("lexgrog " + page, install_test::binary_dir());
    EXPECT_NE(whatis.output.find("well_structure - 由井数据文档 (JSON) 绘制油气井的井身结构图"),
              std::string::npos)
        << whatis.output;
}

// The tags of the definition lists under the section `title` of the troff page, escapes removed.
std::vector<std::string> man_tags(const std::string& troff, const std::string& title) {
    std::vector<std::string> tags;
    const auto lines = test_support::lines_of(troff);
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(".SH ", 0) == 0) inside = lines[i] == ".SH " + title;
        if (inside && lines[i] == ".TP" && i + 1 < lines.size()) {
            std::string tag = std::regex_replace(lines[i + 1], std::regex(R"(\\f[BIPR]|\\&)"), "");
            tags.push_back(std::regex_replace(tag, std::regex(R"(\\-)"), "-"));
        }
    }
    return tags;
}

// Option names ("-j", "--jobs", "--"), in order, from a line's leading option list.
std::vector<std::string> option_names(const std::string& line) {
    std::vector<std::string> names;
    static const std::regex name(R"((^|[ ,])(--?[a-z][a-z-]*|--)(?=$|[ ,]))");
    for (std::sregex_iterator it(line.begin(), line.end(), name), end; it != end; ++it)
        names.push_back((*it)[2]);
    return names;
}

struct HelpSections {
    std::vector<std::string> options, statuses, variables;
};

// --help: option lines under "选项:", statuses under "退出状态:", variables under "环境变量:".
HelpSections help_sections(const std::string& help) {
    HelpSections sections;
    std::vector<std::string>* current = nullptr;
    for (const std::string& line : test_support::lines_of(help)) {
        if (line == "选项:")
            current = &sections.options;
        else if (line == "退出状态:")
            current = &sections.statuses;
        else if (line == "环境变量:")
            current = &sections.variables;
        else if (line.empty())
            current = nullptr;
        else if (current && line.rfind("  ", 0) == 0 && line.find_first_not_of(' ') < 8)
            current->push_back(line.substr(line.find_first_not_of(' ')));
    }
    return sections;
}

std::string first_word(const std::string& text) { return text.substr(0, text.find(' ')); }

TEST(ManPage, NamesTheSameOptionsStatusesAndVariablesAsTheHelp) {
    const auto help = test_support::run_program(install_test::binary_dir(), "--help");
    ASSERT_EQ(help.status, 0) << help.output;
    const HelpSections sections = help_sections(help.output);
    const std::string troff = test_support::read_file(man_page());

    std::vector<std::string> help_options, man_options;
    for (const std::string& line : sections.options) {
        // The option list ends where two blanks begin the description.
        for (const std::string& option : option_names(line.substr(0, line.find("  "))))
            help_options.push_back(option);
    }
    for (const std::string& tag : man_tags(troff, "选项"))
        for (const std::string& option : option_names(tag)) man_options.push_back(option);
    EXPECT_GE(help_options.size(), 12u);
    EXPECT_EQ(man_options, help_options);

    std::vector<std::string> help_statuses, man_statuses;
    for (const std::string& line : sections.statuses) help_statuses.push_back(first_word(line));
    for (const std::string& tag : man_tags(troff, "退出状态")) man_statuses.push_back(tag);
    EXPECT_EQ(help_statuses, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(man_statuses, help_statuses);

    std::vector<std::string> help_variables, man_variables;
    for (const std::string& line : sections.variables) help_variables.push_back(first_word(line));
    for (const std::string& tag : man_tags(troff, "环境变量")) man_variables.push_back(tag);
    EXPECT_EQ(help_variables,
              (std::vector<std::string>{"DETAIL_ACCESS_KEY", "WS_RESOURCE_DIR", "WS_THREADS"}));
    EXPECT_EQ(man_variables, help_variables);
}

TEST(ManPage, CarriesTheProgramVersion) {
    const std::string troff = test_support::read_file(man_page());
    EXPECT_NE(troff.find("\"well_structure " + install_test::version() + "\""), std::string::npos);
}

}  // namespace
