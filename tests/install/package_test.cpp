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

bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// The package names of a Depends field: "a (>= 1), b | c" gives a, b and c.
std::set<std::string> package_names(const std::string& field) {
    std::set<std::string> names;
    static const std::regex name(R"((^|[,|]) *([a-z0-9][a-z0-9.+-]*))");
    for (std::sregex_iterator it(field.begin(), field.end(), name), end; it != end; ++it)
        names.insert((*it)[2]);
    return names;
}

TEST(Package, TheDebHoldsTheProgramItsResourcesAndTheManPageAndDeclaresItsFonts) {
    test_support::TempDir dir;
    const auto built = test_support::run_command(
        quoted(install_test::cpack()) + " -G DEB --config " +
            quoted(install_test::binary_dir() + "/CPackConfig.cmake") + " -B " + quoted(dir.path()),
        dir.path());
    ASSERT_EQ(built.status, 0) << built.output;
    const auto arch = test_support::run_command("dpkg --print-architecture", dir.path());
    const std::string name = "well-structure_" + install_test::version() + "_" +
                             arch.output.substr(0, arch.output.find('\n')) + ".deb";
    ASSERT_TRUE(fs::is_regular_file(dir.file(name))) << built.output;

    const auto info = test_support::run_command("dpkg-deb -I " + quoted(name), dir.path());
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_TRUE(contains(info.output, " Package: well-structure\n")) << info.output;
    EXPECT_TRUE(contains(info.output, " Version: " + install_test::version() + "\n")) << info.output;
    const std::size_t depends_at = info.output.find(" Depends: ");
    ASSERT_NE(depends_at, std::string::npos) << info.output;
    const std::set<std::string> depends = package_names(
        info.output.substr(depends_at + 10, info.output.find('\n', depends_at) - depends_at - 10));
    for (const char* package : {"fonts-noto-cjk", "fonts-dejavu-core", "fonts-liberation", "fontconfig",
                                "libcairo2", "libpango-1.0-0", "libpangocairo-1.0-0", "libgtk-3-0",
                                "libdeflate0", "libpng16-16", "libfontconfig1"})
        EXPECT_TRUE(depends.count(package)) << package << " missing in " << info.output;

    const auto listing = test_support::run_command("dpkg-deb -c " + quoted(name), dir.path());
    ASSERT_EQ(listing.status, 0) << listing.output;
    for (const char* file :
         {"./usr/bin/well_structure", "./usr/lib/well-structure/libws_viewer.so",
          "./usr/share/well-structure/fonts.conf", "./usr/share/well-structure/well_data.schema.json",
          "./usr/share/man/man1/well_structure.1.gz", "./usr/share/doc/well-structure/document.md"})
        EXPECT_TRUE(contains(listing.output, std::string(" ") + file + "\n")) << file << "\n"
                                                                              << listing.output;
    // Nothing of the build tree is packaged: no tests, no benchmark.
    EXPECT_FALSE(contains(listing.output, "test_")) << listing.output;
    EXPECT_FALSE(contains(listing.output, "bench")) << listing.output;

    // The packaged program, unpacked, knows its version.
    const auto unpacked = test_support::run_command(
        "dpkg-deb -x " + quoted(name) + " root && root/usr/bin/well_structure --version", dir.path());
    EXPECT_EQ(unpacked.status, 0) << unpacked.output;
    EXPECT_TRUE(contains(unpacked.output, "well_structure " + install_test::version())) << unpacked.output;
}

}  // namespace
