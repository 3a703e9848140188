// SPDX-License-Identifier: Apache-2.0
#include "platform/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "support/test_support.hpp"

namespace {

using namespace platform;
using test_support::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat info;
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

using test_support::failure_text;

TEST(Files, ExistsLikeAPlainExistenceTest) {
    TempDir dir;
    test_support::write_file(dir.file("a.txt"), "abc");
    fs::create_symlink(dir.file("gone"), dir.file("dangling"));
    EXPECT_TRUE(files::exists(dir.file("a.txt")));
    EXPECT_TRUE(files::exists(dir.path()));
    EXPECT_FALSE(files::exists(dir.file("missing")));
    EXPECT_FALSE(files::exists(dir.file("dangling")));
    EXPECT_TRUE(files::is_regular(dir.file("a.txt")));
    EXPECT_FALSE(files::is_regular(dir.path()));
    EXPECT_EQ(files::size(dir.file("a.txt")), 3u);
    EXPECT_NE(failure_text([&] { files::size(dir.file("missing")); }).find("missing"), std::string::npos);
}

TEST(Files, ReadAllGivesEveryByteAndNamesThePathWhenItCannot) {
    TempDir dir;
    const std::string data("line 1\r\n\0\xff end", 14);
    test_support::write_file(dir.file("data.bin"), data);
    EXPECT_EQ(files::read_all(dir.file("data.bin")), data);
    EXPECT_NE(failure_text([&] { files::read_all(dir.file("none.txt")); }).find(dir.file("none.txt")),
              std::string::npos);
    EXPECT_NE(failure_text([&] { files::read_all(dir.path()); }).find(dir.path()), std::string::npos);
}

TEST(AtomicWrite, ReplacesTheContentAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string target = dir.file("out.csv");
    files::atomic_write(target, "first");
    EXPECT_EQ(test_support::read_file(target), "first");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(target), 0666 & ~mask);

    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    files::atomic_write(target, std::string(100000, 'x'));
    EXPECT_EQ(test_support::read_file(target), std::string(100000, 'x'));
    EXPECT_EQ(mode_of(target), 0600u) << "the mode of the replaced file is kept";
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(AtomicWrite, WritesThroughASymbolicLinkAndKeepsTheLink) {
    TempDir dir;
    test_support::write_file(dir.file("real.json"), "old");
    fs::create_symlink("real.json", dir.file("link.json"));
    files::atomic_write(dir.file("link.json"), "new");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.json")));
    EXPECT_EQ(test_support::read_file(dir.file("real.json")), "new");
}

TEST(AtomicWrite, FailsCleanlyWhenTheTargetCannotBeReplaced) {
    TempDir dir;
    fs::create_directory(dir.file("taken"));
    // The rename over a directory fails after the temporary file was written.
    EXPECT_NE(failure_text([&] { files::atomic_write(dir.file("taken"), "data"); }).find("taken"),
              std::string::npos);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
    EXPECT_TRUE(fs::is_directory(dir.file("taken")));

    EXPECT_FALSE(failure_text([&] { files::atomic_write(dir.file("no/such/folder.txt"), "x"); }).empty());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
}

TEST(WriteOutputStreamed, JoinsThePiecesOrLeavesTheOldFileWhenMakingThemFails) {
    TempDir dir;
    const std::string path = dir.file("out.png");
    test_support::write_file(path, "old");
    files::write_output_streamed(path, [](const files::Put& put) {
        put("ab", 2);
        put("", 0);
        put("cde", 3);
    });
    EXPECT_EQ(test_support::read_file(path), "abcde");

    EXPECT_THROW(files::write_output_streamed(path,
                                              [](const files::Put& put) {
                                                  put("partial", 7);
                                                  throw Failure("drawing failed");
                                              }),
                 Failure);
    EXPECT_EQ(test_support::read_file(path), "abcde");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.png"});  // no temporary file left
}

TEST(WriteOutput, ReplacesAnOutputAsANewFileAndLeavesOtherNamesOfTheOldOneAlone) {
    TempDir dir;
    const std::string path = dir.file("out.csv");
    test_support::write_file(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::link(path.c_str(), dir.file("kept.csv").c_str()), 0);
    const auto before = files::identity(path);
    files::write_output(path, "new");
    EXPECT_EQ(test_support::read_file(path), "new");
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_NE(files::identity(path)->inode, before->inode);
    EXPECT_EQ(test_support::read_file(dir.file("kept.csv")), "old");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"kept.csv", "out.csv"}));

    // A link in the output's place is replaced by the file, its target left as it was.
    fs::create_symlink("kept.csv", dir.file("linked.csv"));
    files::write_output(dir.file("linked.csv"), "newer");
    EXPECT_FALSE(fs::is_symlink(dir.file("linked.csv")));
    EXPECT_EQ(test_support::read_file(dir.file("linked.csv")), "newer");
    EXPECT_EQ(test_support::read_file(dir.file("kept.csv")), "old");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"kept.csv", "linked.csv", "out.csv"}));
}

TEST(CopyKeepMtime, CopiesContentAndModificationTime) {
    TempDir dir;
    const std::string source = dir.file("well.json");
    const std::string backup = dir.file("well_backup.json");
    test_support::write_file(source, "{\"a\": 1}");
    test_support::write_file(backup, "an older backup that is longer");
    struct timespec times[2] = {{1'600'000'000, 0}, {1'500'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    files::copy_keep_mtime(source, backup);
    EXPECT_EQ(test_support::read_file(backup), "{\"a\": 1}");
    struct stat info;
    ASSERT_EQ(::stat(backup.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'500'000'000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 123'456'789);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"well.json", "well_backup.json"}));
}

TEST(CopyKeepMtime, RefusesToCopyAFileOntoItself) {
    TempDir dir;
    const std::string source = dir.file("well");
    test_support::write_file(source, "keep me");
    fs::create_symlink("well", dir.file("alias"));
    const std::string spellings[] = {source, dir.path() + "/./well", dir.file("alias")};
    for (const auto& target : spellings) {
        EXPECT_FALSE(failure_text([&] { files::copy_keep_mtime(source, target); }).empty()) << target;
        EXPECT_EQ(test_support::read_file(source), "keep me");
    }
}

TEST(CopyKeepMtime, FailsForAMissingSourceAndLeavesTheTargetAlone) {
    TempDir dir;
    test_support::write_file(dir.file("target"), "old");
    EXPECT_NE(
        failure_text([&] { files::copy_keep_mtime(dir.file("absent"), dir.file("target")); }).find("absent"),
        std::string::npos);
    EXPECT_EQ(test_support::read_file(dir.file("target")), "old");
}

TEST(Files, RemoveTellsWhetherAFileWasRemoved) {
    TempDir dir;
    test_support::write_file(dir.file("x"), "");
    EXPECT_TRUE(files::remove(dir.file("x")));
    EXPECT_FALSE(files::exists(dir.file("x")));
    EXPECT_FALSE(files::remove(dir.file("x")));
}

TEST(Files, SystemErrorsReadInChinese) {
    EXPECT_EQ(files::errno_text(ENOENT), "没有这个文件或文件夹");
    EXPECT_EQ(files::errno_text(EISDIR), "这是一个文件夹");
    EXPECT_EQ(files::errno_text(EMFILE), "打开的文件过多");
    EXPECT_EQ(files::errno_text(EHOSTDOWN), "系统错误（错误码 " + std::to_string(EHOSTDOWN) + "）");
}

}  // namespace
