// SPDX-License-Identifier: Apache-2.0
// Batch mode as a user meets it: many documents, one folder and one child process per well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/csv.hpp"
#include "platform/json.hpp"
#include "support/test_support.hpp"

namespace {

// The summary's rows, each with the columns given by their names, joined by commas.
std::vector<std::string> summary_columns(const std::string& path, const std::vector<std::string>& columns) {
    const platform::csv::Records records = platform::csv::read_records(path);
    std::vector<std::size_t> at;
    for (const std::string& column : columns)
        at.push_back(std::find(records.header.begin(), records.header.end(), column) -
                     records.header.begin());
    std::vector<std::string> rows;
    auto joined = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t i = 0; i < at.size(); ++i)
            line += (i ? "," : "") + (at[i] < cells.size() ? cells[at[i]] : std::string("?"));
        return line;
    };
    rows.push_back(joined(records.header));
    for (const auto& record : records.rows) rows.push_back(joined(record));
    return rows;
}

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::RunResult;
using test_support::TempDir;
using test_support::write_file;

using test_support::contains;

// Name -> bytes of every file in a folder (not below it).
std::map<std::string, std::string> files_in(const std::string& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            found[entry.path().filename().string()] = read_file(entry.path().string());
    return found;
}

// The tables and pictures of a single run of `document`, in a folder of their own.
std::map<std::string, std::string> single_run_outputs(const std::string& document) {
    TempDir dir;
    const std::string name = fs::path(document).filename().string();
    fs::copy_file(document, dir.file(name));
    RunResult run = test_support::run_program(dir.path(), "--no-window " + name);
    EXPECT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> outputs;
    for (auto& [file, bytes] : files_in(dir.path())) {
        const std::string extension = fs::path(file).extension().string();
        if (extension == ".csv" || extension == ".png") outputs[file] = bytes;
    }
    return outputs;
}

TEST(Batch, RunsEveryDocumentInItsOwnFolderAndSumsUpTheWells) {
    TempDir dir;
    fs::create_directories(dir.file("field"));
    fs::create_directories(dir.file("other"));
    for (const char* name : {"straight_well.json", "deviated_well.json", "horizontal_well.json"})
        fs::copy_file(test_support::example(name), dir.file(std::string("field/") + name));
    write_file(dir.file("field/broken.json"), "{\"wellType\": ");
    // Another document with a stem already taken.
    fs::copy_file(test_support::example("straight_well.json"), dir.file("other/deviated_well.json"));
    std::map<std::string, std::string> originals;
    for (const char* name : {"field/straight_well.json", "field/deviated_well.json",
                             "field/horizontal_well.json", "field/broken.json", "other/deviated_well.json"})
        originals[name] = read_file(dir.file(name));
    const auto straight_mtime = fs::last_write_time(dir.file("field/straight_well.json"));

    RunResult run =
        test_support::run_program(dir.path(), "--batch -j 3 -o out field other/deviated_well.json");
    EXPECT_EQ(run.status, 1) << "one well failed\n" << run.output;

    EXPECT_EQ(test_support::csv_lines(dir.file("out/batch_summary.csv")).front(),
              "井,状态,失败步骤,耗时_秒,文档,首个错误");
    const std::vector<std::string> rows =
        summary_columns(dir.file("out/batch_summary.csv"), {"井", "状态", "失败步骤", "文档"});
    EXPECT_EQ(rows,
              (std::vector<std::string>{"井,状态,失败步骤,文档", "broken,失败,data_process,field/broken.json",
                                        "deviated_well,成功,—,field/deviated_well.json",
                                        "horizontal_well,成功,—,field/horizontal_well.json",
                                        "straight_well,成功,—,field/straight_well.json",
                                        "deviated_well-2,成功,—,other/deviated_well.json"}));
    // The failed well is named by its first failure line.
    EXPECT_EQ(summary_columns(dir.file("out/batch_summary.csv"), {"首个错误"})[1].rfind(
                  "❌ 井数据加载失败: JSON解析错误: ", 0),
              0u);
    // The console shows the table and the progress, not the wells' own output, which is in run.log.
    EXPECT_TRUE(contains(run.output, "批量处理总结")) << run.output;
    EXPECT_TRUE(contains(run.output, "共 5 口井: 成功 4，失败 1")) << run.output;
    EXPECT_FALSE(contains(run.output, "流水线执行总结")) << run.output;
    EXPECT_TRUE(contains(read_file(dir.file("out/deviated_well/run.log")), "执行状态: 成功"));
    EXPECT_TRUE(contains(read_file(dir.file("out/broken/run.log")), "❌"));

    // The documents are read where they are and never written; nothing lands beside them.
    for (const auto& [name, bytes] : originals) EXPECT_EQ(read_file(dir.file(name)), bytes) << name;
    EXPECT_EQ(fs::last_write_time(dir.file("field/straight_well.json")), straight_mtime);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("field")), fs::directory_iterator()), 4);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("other")), fs::directory_iterator()), 1);
    // A straight well's normalised document and its backup are in its folder.
    EXPECT_TRUE(fs::is_regular_file(dir.file("out/straight_well/straight_well_backup.json")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("out/deviated_well-2/deviated_well_backup.json")));

    // Each well's tables and pictures are byte for byte those of a single run of its document.
    const std::vector<std::pair<std::string, std::string>> wells{
        {"straight_well", "field/straight_well.json"},
        {"deviated_well", "field/deviated_well.json"},
        {"horizontal_well", "field/horizontal_well.json"},
        {"deviated_well-2", "other/deviated_well.json"}};
    for (const auto& [folder, document] : wells) {
        SCOPED_TRACE(folder);
        const auto expected = single_run_outputs(dir.file(document));
        EXPECT_EQ(expected.size(), 13u);
        const auto written = files_in(dir.file("out/" + folder));
        for (const auto& [name, bytes] : expected) {
            ASSERT_TRUE(written.count(name)) << name;
            EXPECT_TRUE(written.at(name) == bytes) << name << " differs from a single run";
        }
    }
}

TEST(Batch, AllWellsPassingEndWithStatusZeroInTheDefaultFolder) {
    TempDir dir;
    fs::copy_file(test_support::example("deviated_well.json"), dir.file("a.json"));
    fs::copy_file(test_support::example("horizontal_well.json"), dir.file("b.json"));
    RunResult run = test_support::run_program(dir.path(), "--batch --jobs 1 a.json b.json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::is_regular_file(dir.file("wells/a/well_structure_plot.png")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("wells/b/well_structure_plot.png")));
    EXPECT_EQ(test_support::csv_lines(dir.file("wells/batch_summary.csv")).size(), 3u);
    // Without a terminal every finished well has its own progress line.
    EXPECT_TRUE(contains(run.output, "[1/2] 成功 a (")) << run.output;
    EXPECT_TRUE(contains(run.output, "[2/2] 成功 b (")) << run.output;
}

TEST(Batch, OnATerminalTheProgressIsOneLineRedrawnInPlace) {
    TempDir dir;
    fs::copy_file(test_support::example("deviated_well.json"), dir.file("a.json"));
    fs::copy_file(test_support::example("straight_well.json"), dir.file("b.json"));
    // script(1) gives the program a terminal; its standard output goes to a file, so what the
    // terminal shows is the progress on standard error.
    RunResult run = test_support::run_command(
        "script -qec \"" + test_support::program_command("--batch -j 1 a.json b.json >out.txt") +
            "\" typescript.txt",
        dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "\r进度: 1/2 口井完成，失败 0，已用 ")) << run.output;
    EXPECT_TRUE(contains(run.output, "\r进度: 2/2 口井完成，失败 0，已用 ")) << run.output;
    EXPECT_TRUE(contains(run.output, "\033[K")) << run.output;
    EXPECT_FALSE(contains(run.output, "[1/2]")) << run.output;
    EXPECT_TRUE(contains(read_file(dir.file("out.txt")), "共 2 口井: 成功 2，失败 0"));
}

TEST(Batch, PathsThatGiveNoDocumentEndTheBatchBeforeAnyWellRuns) {
    struct Case {
        const char* args;
        int status;
        const char* line;
    };
    for (const Case& c : {Case{"--batch missing.json", 1, "错误: 路径 'missing.json' 不存在"},
                          Case{"--batch empty", 1, "错误: 给定的路径中没有找到文档 (*.json)"},
                          Case{"--batch", 2, "错误: 批量模式 (--batch) 需要至少一个文档或文件夹"},
                          Case{"--batch --jobs 0 empty", 2, "错误: 选项 --jobs 需要一个正整数，得到 '0'"}}) {
        TempDir dir;
        fs::create_directory(dir.file("empty"));
        RunResult run = test_support::run_program(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, c.line)) << c.args << "\n" << run.output;
        EXPECT_FALSE(fs::exists(dir.file("wells"))) << c.args;
    }
}

// A stand-in for the program that each well starts: it hangs (ignoring SIGTERM, with a child of
// its own), crashes or passes, by the document's name. It reports its stage on
// the batch's channel as the real driver does.
std::string stand_in(const TempDir& dir) {
    const std::string path = dir.file("stand_in.sh");
    write_file(path,
               "#!/bin/sh\n"
               "for document; do :; done\n"
               "case \"$document\" in\n"
               "  hang.json) echo location >&3; : > .well_structure.lock; : > .hang.json.lock; trap '' TERM; "
               "sleep 300 & echo $! > '" +
                   dir.file("grandchild.pid") +
                   "'; wait; wait ;;\n"
                   "  crash.json) echo plot >&3; kill -SEGV $$ ;;\n"
                   "  *) echo plot >&3; printf '%s\\n' \"$PWD\" \"$WS_THREADS\" \"$@\" > args.txt ;;\n"
                   "esac\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Running, not merely a zombie that its new parent has yet to reap.
bool process_alive(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

TEST(Batch, AWellThatOutrunsTheTimeoutIsStoppedWithItsGroupAndOthersGoOn) {
    TempDir dir;
    fs::create_directory(dir.file("field"));
    write_file(dir.file("field/hang.json"), "{}");
    write_file(dir.file("field/crash.json"), "{}");
    write_file(dir.file("field/ok.json"), "{}");
    const std::string prefix = "WS_BATCH_WELL_PROGRAM='" + stand_in(dir) + "' timeout -s KILL 120";
    RunResult run = test_support::run_program(
        dir.path(), "--batch --timeout 4 --format png,svg --check -o out field", prefix);
    EXPECT_EQ(run.status, 1) << run.output;
    const std::vector<std::string> rows =
        summary_columns(dir.file("out/batch_summary.csv"), {"井", "状态", "失败步骤"});
    EXPECT_EQ(rows, (std::vector<std::string>{"井,状态,失败步骤", "crash,崩溃 (SIGSEGV),plot",
                                              "hang,超时,location", "ok,成功,—"}))
        << run.output;
    // A well runs in its folder on its copy of the document, with the options of a single run,
    // never a window, and drawing on its share of the cores (three wells run at once).
    cpu_set_t cores;
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    const std::string threads = std::to_string(std::max(1, CPU_COUNT(&cores) / 3));
    EXPECT_EQ(read_file(dir.file("out/ok/args.txt")),
              fs::canonical(dir.file("out/ok")).string() + "\n" + threads +
                  "\n--no-window\n--format\npng,svg\n--check\n--\nok.json\n");
    // The stopped well's locks and temporary files went with it.
    for (const auto& entry : fs::directory_iterator(dir.file("out/hang")))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    // The hanging well's own child went with it.
    const std::string grandchild = read_file(dir.file("grandchild.pid"));
    ASSERT_FALSE(grandchild.empty());
    // SIGKILL takes a moment to end a process: allow it that, not a survival.
    const pid_t stray = std::stoi(grandchild);
    for (int i = 0; i < 200 && process_alive(stray); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(process_alive(stray)) << "a process of the stopped well survived";
}

bool whole_png(const std::string& bytes) {
    static const std::string iend("IEND\xAE\x42\x60\x82", 8);
    return bytes.size() > 8 && bytes.compare(0, 4, "\x89PNG") == 0 &&
           bytes.compare(bytes.size() - iend.size(), iend.size(), iend) == 0;
}

TEST(Batch, AnInterruptStopsTheWellsSumsUpWhatFinishedAndLeavesOnlyWholeFiles) {
    TempDir dir;
    fs::create_directory(dir.file("field"));
    const int count = 8;
    for (int i = 0; i < count; ++i)
        fs::copy_file(test_support::example("deviated_well.json"),
                      dir.file("field/w" + std::to_string(i) + ".json"));
    const auto reference = single_run_outputs(dir.file("field/w0.json"));

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        const std::string program = test_support::executable();
        execl(program.c_str(), program.c_str(), "--batch", "-j", "2", "-o", "out", "field",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Interrupt once the first well has finished, while others run.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!contains(read_file(dir.file("stderr.txt")), "[1/") && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    const std::string out = read_file(dir.file("stdout.txt"));
    EXPECT_TRUE(contains(out, "批量处理总结") && contains(out, "用户中断执行")) << out;
    const auto rows = test_support::csv_lines(dir.file("out/batch_summary.csv"));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_LT(rows.size(), std::size_t(count) + 1) << "some wells did not finish";
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_TRUE(contains(rows[i], ",成功,")) << rows[i];

    // Every file the wells left is whole: a table or picture is exactly that of a full run, and no
    // temporary file is left behind.
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.file("out"))) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.front(), '.') << "temporary file left: " << entry.path();
        if (reference.count(name)) {
            EXPECT_TRUE(read_file(entry.path().string()) == reference.at(name)) << entry.path();
            ++checked;
        }
        if (entry.path().extension() == ".png") {
            EXPECT_TRUE(whole_png(read_file(entry.path().string()))) << entry.path();
        }
    }
    EXPECT_GE(checked, 12);
}

// A stand-in for the program that takes a second over each well and passes it.
std::string slow_stand_in(const TempDir& dir) {
    const std::string path = dir.file("slow_stand_in.sh");
    write_file(path, "#!/bin/sh\necho plot >&3\nsleep 1\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST(Batch, TakesNeitherBackupsNorItsOwnOutputFolderAsWells) {
    TempDir dir;
    fs::create_directory(dir.file("field"));
    fs::copy_file(test_support::example("straight_well.json"), dir.file("field/straight_well.json"));
    fs::copy_file(test_support::example("straight_well.json"), dir.file("field/straight_well_backup.json"));
    // Twice: the second batch finds the first one's copies and backups inside the field.
    for (int round = 0; round < 2; ++round) {
        RunResult run = test_support::run_program(dir.path(), "--batch --recursive -o field/out field");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(summary_columns(dir.file("field/out/batch_summary.csv"), {"井", "状态"}),
                  (std::vector<std::string>{"井,状态", "straight_well,成功"}))
            << run.output;
    }
}

// Two batches on one output folder at once would mix their wells: the second is refused.
TEST(Batch, ASecondBatchOnTheSameOutputFolderIsRefusedWhileTheFirstRuns) {
    TempDir dir;
    fs::create_directory(dir.file("field"));
    for (const char* name : {"a.json", "b.json"}) write_file(dir.file(std::string("field/") + name), "{}");
    const std::string prefix = "WS_BATCH_WELL_PROGRAM='" + slow_stand_in(dir) + "'";
    const std::string batch = test_support::program_command("--batch -j 1 -o out field", prefix);
    const auto both =
        test_support::run_command("(" + batch + " >first.log 2>&1 & " +
                                      "while [ ! -e out/.well_structure_batch.lock ]; do sleep 0.05; done; " +
                                      batch + " >second.log 2>&1; echo $? >second.status; wait)",
                                  dir.path());
    ASSERT_EQ(both.status, 0) << both.output;
    EXPECT_EQ(read_file(dir.file("second.status")), "1\n");
    EXPECT_TRUE(contains(read_file(dir.file("second.log")),
                         "错误: 另一个批量运行正在写入输出目录 'out'，请在它结束后重试\n"))
        << read_file(dir.file("second.log"));
    EXPECT_TRUE(contains(read_file(dir.file("first.log")), "共 2 口井: 成功 2，失败 0"))
        << read_file(dir.file("first.log"));
    EXPECT_FALSE(fs::exists(dir.file("out/.well_structure_batch.lock")));
}

// Out of file descriptors, the batch runs fewer wells at once; none is reported failed.
TEST(Batch, ABatchShortOfFileDescriptorsRunsFewerWellsAtOnce) {
    TempDir dir;
    fs::create_directory(dir.file("field"));
    for (int i = 0; i < 8; ++i) write_file(dir.file("field/w" + std::to_string(i) + ".json"), "{}");
    const std::string prefix = "WS_BATCH_WELL_PROGRAM='" + slow_stand_in(dir) + "'";
    const auto run = test_support::run_command(
        "ulimit -n 14 && " + test_support::program_command("--batch -j 8 -o out field", prefix), dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "共 8 口井: 成功 8，失败 0")) << run.output;
    EXPECT_TRUE(contains(run.output, "同时运行的井减为")) << run.output;
}

// A relative resource folder names a folder of the starting one, though each well runs in its
// own folder; the wells stay within a generous time limit, and the summary counts them.
TEST(Batch, ARelativeResourceFolderIsTakenFromWhereTheBatchStarted) {
    TempDir dir;
    fs::create_directories(dir.file("res"));
    fs::copy_file(test_support::source_dir() + "/resources/fonts.conf", dir.file("res/fonts.conf"));
    fs::create_directory(dir.file("field"));
    for (const char* name : {"straight_well.json", "deviated_well.json", "horizontal_well.json"})
        fs::copy_file(test_support::example(name), dir.file(std::string("field/") + name));
    const RunResult run =
        test_support::run_program(dir.path(), "--batch --timeout 600 -o out field", "WS_RESOURCE_DIR=res");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "共 3 口井: 成功 3，失败 0")) << run.output;
    for (const char* well : {"straight_well", "deviated_well", "horizontal_well"})
        EXPECT_FALSE(contains(read_file(dir.file(std::string("out/") + well + "/run.log")), "❌")) << well;
}

// A well whose stages all passed with a failure line is partly successful, named by that line
// and the stage that printed it; a spreadsheet shows the line as text.
TEST(Batch, APartlySuccessfulWellIsNamedByItsFirstFailureLineAndItsStage) {
    TempDir dir;
    fs::create_directory(dir.file("field"));
    platform::json::Json doc = platform::json::load(test_support::example("deviated_well.json"));
    doc["drillingFluidAndPressure"][1]["pressureWindow_gcm3"].erase("max");
    write_file(dir.file("field/partial.json"), platform::json::dump(doc));
    const RunResult run = test_support::run_program(dir.path(), "--batch -o out field");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(
        summary_columns(dir.file("out/batch_summary.csv"), {"井", "状态", "失败步骤", "首个错误"}),
        (std::vector<std::string>{"井,状态,失败步骤,首个错误",
                                  "partial,部分成功,data_process,❌ 第一步失败: 导出原始CSV文件失败: 'max'"}))
        << run.output;
    EXPECT_TRUE(contains(run.output, "共 1 口井: 成功 0，失败 1")) << run.output;
}

}  // namespace
