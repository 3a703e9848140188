// SPDX-License-Identifier: Apache-2.0
// The Debian package: built with CPack, holding the program, its resources and the man page,
// and declaring the libraries and fonts it needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "install/install_fixture.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using install_test::quoted;

using test_support::contains;

// The package names of a Depends field: "a (>= 1), b | c" gives a, b and c.
std::set<std::string> package_names(const std::string& field) {
    std::set<std::string> names;
    static const std::regex name(R"((^|[,|]) *([a-z0-9][a-z0-9.+-]*))");
    for (std::sregex_iterator it(field.begin(), field.end(), name), end; it != end; ++it)
        names.insert((*it)[2]);
    return names;
}

// The field `name` of a package's control data as `dpkg-deb -I` prints it; empty when absent.
std::string control_field(const std::string& info, const std::string& name) {
    const std::size_t at = info.find(" " + name + ": ");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 3;
    return info.substr(from, info.find('\n', from) - from);
}

// Builds the package into `dir` with the build's CPack configuration; its file name.
std::string build_package(const test_support::TempDir& dir) {
    const auto built = test_support::run_command(
        quoted(install_test::cpack()) + " -G DEB --config " +
            quoted(install_test::binary_dir() + "/CPackConfig.cmake") + " -B " + quoted(dir.path()),
        dir.path());
    EXPECT_EQ(built.status, 0) << built.output;
    const auto arch = test_support::run_command("dpkg --print-architecture", dir.path());
    const std::string name = "well-structure_" + install_test::package_version() + "_" +
                             arch.output.substr(0, arch.output.find('\n')) + ".deb";
    EXPECT_TRUE(fs::is_regular_file(dir.file(name))) << built.output;
    return name;
}

TEST(Package, TheDebHoldsTheProgramItsResourcesAndTheManPageAndDeclaresItsFonts) {
    test_support::TempDir dir;
    const std::string name = build_package(dir);
    ASSERT_TRUE(fs::is_regular_file(dir.file(name)));

    const auto info = test_support::run_command("dpkg-deb -I " + quoted(name), dir.path());
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_TRUE(contains(info.output, " Package: well-structure\n")) << info.output;
    EXPECT_EQ(control_field(info.output, "Version"), install_test::package_version()) << info.output;
    const std::set<std::string> depends = package_names(control_field(info.output, "Depends"));
    for (const char* package :
         {"fonts-noto-cjk", "fonts-dejavu-core", "fonts-liberation", "fontconfig", "libcairo2",
          "libpango-1.0-0", "libpangocairo-1.0-0", "libdeflate0", "libpng16-16", "libfontconfig1"})
        EXPECT_TRUE(depends.count(package)) << package << " missing in " << info.output;
    // The window module is loaded on demand: GTK is recommended, the program runs without it.
    EXPECT_FALSE(depends.count("libgtk-3-0")) << info.output;
    EXPECT_TRUE(package_names(control_field(info.output, "Recommends")).count("libgtk-3-0")) << info.output;
    // A maintainer with a name and an address, and a description of more than its summary.
    EXPECT_TRUE(std::regex_match(control_field(info.output, "Maintainer"),
                                 std::regex(R"(.+ <[^@ ]+@[^@ ]+\.[a-z]+>)")))
        << info.output;
    EXPECT_TRUE(contains(info.output, "\n  .\n")) << info.output;

    const auto listing = test_support::run_command("dpkg-deb -c " + quoted(name), dir.path());
    ASSERT_EQ(listing.status, 0) << listing.output;
    for (const char* file :
         {"./usr/bin/well_structure", "./usr/lib/well-structure/libws_viewer.so",
          "./usr/share/well-structure/fonts.conf", "./usr/share/well-structure/well_data.schema.json",
          "./usr/share/man/man1/well_structure.1.gz", "./usr/share/doc/well-structure/document.md",
          "./usr/share/doc/well-structure/copyright", "./usr/share/doc/well-structure/changelog.Debian.gz",
          "./usr/share/bash-completion/completions/well_structure"})
        EXPECT_TRUE(contains(listing.output, std::string(" ") + file + "\n")) << file << "\n"
                                                                              << listing.output;
    // No maintainer script: the only library is the program's private module, ldconfig has no
    // business with it.
    const auto control =
        test_support::run_command("dpkg-deb --ctrl-tarfile " + quoted(name) + " | tar -t", dir.path());
    EXPECT_FALSE(contains(control.output, "postinst")) << control.output;
    EXPECT_FALSE(contains(control.output, "postrm")) << control.output;
    // Nothing of the build tree is packaged: no tests, no benchmark.
    EXPECT_FALSE(contains(listing.output, "test_")) << listing.output;
    EXPECT_FALSE(contains(listing.output, "bench")) << listing.output;

    // The packaged program, unpacked, knows its version.
    const auto unpacked = test_support::run_command(
        "dpkg-deb -x " + quoted(name) + " root && root/usr/bin/well_structure --version", dir.path());
    EXPECT_EQ(unpacked.status, 0) << unpacked.output;
    EXPECT_TRUE(contains(unpacked.output, "well_structure " + install_test::version())) << unpacked.output;
}

// Debian's own package checker finds nothing to warn about, at every level it has.
TEST(Package, LintianFindsNoErrorAndNoWarningInTheDeb) {
    if (test_support::run_command("command -v lintian", ".").status != 0)
        GTEST_SKIP() << "lintian is not installed (scripts/install-deps --test installs it)";
    test_support::TempDir dir;
    const std::string name = build_package(dir);
    ASSERT_TRUE(fs::is_regular_file(dir.file(name)));
    const auto checked = test_support::run_command(
        "lintian -I -E --pedantic --no-tag-display-limit " + quoted(name), dir.path());
    for (const std::string& line : test_support::lines_of(checked.output))
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
    EXPECT_EQ(checked.status, 0) << checked.output;
}

}  // namespace
