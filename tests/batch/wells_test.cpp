// SPDX-License-Identifier: Apache-2.0
// Which documents a batch takes and the folder each one gets.
#include "batch/wells.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using batch::Well;
using test_support::TempDir;
using test_support::write_file;

std::vector<std::string> documents_of(const std::vector<Well>& wells, const std::string& root) {
    std::vector<std::string> names;
    for (const auto& well : wells) names.push_back(fs::path(well.source).lexically_relative(root).string());
    return names;
}

TEST(FindWells, AFolderGivesItsJsonFilesSortedAndSubfoldersOnlyWhenRecursive) {
    TempDir dir;
    fs::create_directories(dir.file("field/north"));
    fs::create_directories(dir.file("field/out/copy"));
    for (const char* name : {"field/b.json", "field/a.json", "field/notes.txt", "field/north/c.json",
                             "field/out/copy/b.json", "field/A.JSON", "field/a_backup.json",
                             "field/north/c_backup.json"})
        write_file(dir.file(name), "{}");
    fs::create_directory(dir.file("field/folder.json"));  // a folder named like a document

    const std::string output = dir.file("field/out");
    EXPECT_EQ(documents_of(batch::find_wells({dir.file("field")}, false, output), dir.path()),
              (std::vector<std::string>{"field/a.json", "field/b.json"}));
    // Backups are their wells again, and the output folder holds copies of documents: neither is
    // taken for more wells, also when the output folder itself is given.
    EXPECT_EQ(documents_of(batch::find_wells({dir.file("field")}, true, output), dir.path()),
              (std::vector<std::string>{"field/a.json", "field/b.json", "field/north/c.json"}));
    EXPECT_TRUE(batch::find_wells({output}, true, output).empty());
}

TEST(FindWells, PathsKeepTheirOrderAndADocumentNamedTwiceRunsOnce) {
    TempDir dir;
    fs::create_directories(dir.file("field"));
    write_file(dir.file("field/a.json"), "{}");
    write_file(dir.file("z.json"), "{}");
    fs::create_symlink(dir.file("field/a.json"), dir.file("link.json"));
    test_support::ChangeDir here(dir.path());
    auto wells =
        batch::find_wells({"z.json", "field", "field/a.json", "link.json", "z.json"}, false, "wells");
    ASSERT_EQ(wells.size(), 2u);
    EXPECT_EQ(wells[0].document, "z.json");
    EXPECT_EQ(wells[1].document, "field/a.json");
    EXPECT_EQ(wells[0].source, dir.file("z.json")) << "the source is absolute";
}

TEST(FindWells, APathThatIsNoDocumentAndNoFolderIsAnErrorNamingIt) {
    TempDir dir;
    EXPECT_EQ(test_support::failure_text([&] { batch::find_wells({dir.file("missing")}, false, "wells"); }),
              "路径 '" + dir.file("missing") + "' 不存在");
    ASSERT_EQ(mkfifo(dir.file("pipe.json").c_str(), 0600), 0);
    EXPECT_EQ(test_support::failure_text([&] { batch::find_wells({dir.file("pipe.json")}, false, "wells"); }),
              "路径 '" + dir.file("pipe.json") + "' 既不是文档也不是文件夹");
}

TEST(AssignFolders, SameStemsGetNumberedFoldersAndNoFolderTakesTheSummarysName) {
    struct Case {
        std::string document, folder, copy_name;
    };
    const std::vector<Case> cases{
        {"a/well.json", "well", "well.json"},
        {"b/well.json", "well-2", "well.json"},
        {"c/well.json", "well-3", "well.json"},
        {"well-2.json", "well-2-2", "well-2.json"},
        {"x/batch_summary.csv.json", "batch_summary.csv-2", "batch_summary.csv.json"},
        {"..json", "..json", "..json"},
        {".json", ".json", ".json"},
        {"d/run.log", "run", "well_data.json"},
    };
    std::vector<Well> wells;
    for (const auto& c : cases) wells.push_back({c.document, "/" + c.document, "", ""});
    batch::assign_folders(wells);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(wells[i].folder, cases[i].folder) << cases[i].document;
        EXPECT_EQ(wells[i].copy_name, cases[i].copy_name) << cases[i].document;
    }
}

}  // namespace
