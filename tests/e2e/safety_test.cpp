// SPDX-License-Identifier: Apache-2.0
// Whole runs under careless and hostile conditions: each row is a condition and the sound
// outcome (status, message, which files exist and are whole, what outside the folder stays).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/json.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;
using platform::json::Json;
using test_support::read_file;
using test_support::RunResult;
using test_support::TempDir;
using test_support::write_file;

namespace {

Json example(const std::string& name) {
    return platform::json::parse(read_file(test_support::example(name)));
}

void write_json(const std::string& path, const Json& document) {
    write_file(path, platform::json::dump(document));
}

using test_support::contains;

// Runs the program once in `dir` on the example, so that the folder holds an earlier run's files.
void earlier_run(const TempDir& dir, const std::string& example_name) {
    write_file(dir.file("well_data.json"), read_file(test_support::example(example_name)));
    const RunResult run = test_support::run_program(dir.path(), "well_data.json", "timeout -s KILL 120");
    ASSERT_EQ(run.status, 0) << run.output;
}

struct Row {
    const char* condition;
    std::function<void(const TempDir& dir, const TempDir& outside)> setup;
    int status;
    std::vector<std::string> messages;     // each printed
    std::vector<std::string> not_printed;  // none printed
    std::function<void(const TempDir& dir, const TempDir& outside, const RunResult& run)> check = nullptr;
    std::string args = "well_data.json";
    std::string prefix = "";
};

const char* const kLoadFailed = "❌ 井数据加载失败: ";

std::vector<Row> rows() {
    std::vector<Row> table;
    // Stale or unusable outputs never let a failed stage pass.
    table.push_back({"an angle that no longer parses, in a folder of an earlier run",
                     [](const TempDir& dir, const TempDir&) {
                         earlier_run(dir, "deviated_well.json");
                         Json doc = example("deviated_well.json");
                         doc["deviationData"]["deviationAngle_deg"] = "abc";
                         write_json(dir.file("well_data.json"), doc);
                     },
                     1,
                     {"❌ 流水线执行失败: deviationData.deviationAngle_deg 应为数值，实际为文本: abc\n"},
                     {"执行状态: 成功", "✓ 第一步完成"}});
    table.push_back({"a completion that no longer extracts, in a folder of an earlier run",
                     [](const TempDir& dir, const TempDir&) {
                         earlier_run(dir, "production_well.json");
                         Json doc = example("production_well.json");
                         doc["wellboreStructure"]["tubing"]["od_mm"] = "73";
                         write_json(dir.file("well_data.json"), doc);
                     },
                     1,
                     {"❌ 完井原始数据提取: ", "步骤: plot", "执行状态: 部分成功\n"},
                     {"执行状态: 成功", "旧文件"},
                     // As in a fresh folder: the earlier run's tubing is drawn nowhere.
                     [](const TempDir& dir, const TempDir&, const RunResult&) {
                         EXPECT_FALSE(fs::exists(dir.file("completion.csv")));
                         EXPECT_FALSE(fs::exists(dir.file("completion_raw.csv")));
                     }});
    // A document with a second hard link is written back in place: both names see it.
    table.push_back({"a document with a second hard link",
                     [](const TempDir& dir, const TempDir&) {
                         Json doc = example("straight_well.json");
                         doc["totalDepth_m"] = 0;
                         write_json(dir.file("well_data.json"), doc);
                         write_file(dir.file("original"), read_file(dir.file("well_data.json")));
                         fs::create_hard_link(dir.file("well_data.json"), dir.file("linked.json"));
                     },
                     0,
                     {"✓ 标准化后的数据已保存到: well_data.json\n"},
                     {},
                     [](const TempDir& dir, const TempDir&, const RunResult&) {
                         EXPECT_EQ(fs::hard_link_count(dir.file("well_data.json")), 2u);
                         EXPECT_EQ(read_file(dir.file("linked.json")), read_file(dir.file("well_data.json")));
                         EXPECT_NE(read_file(dir.file("linked.json")), read_file(dir.file("original")));
                         EXPECT_EQ(read_file(dir.file("well_data_backup.json")),
                                   read_file(dir.file("original")));
                     }});
    // A relative resource folder is the starting folder's, though the run works in its output folder.
    table.push_back(
        {"a relative WS_RESOURCE_DIR with an output folder",
         [](const TempDir& dir, const TempDir&) {
             fs::create_directory(dir.file("res"));
             fs::copy_file(test_support::source_dir() + "/resources/fonts.conf", dir.file("res/fonts.conf"));
             write_file(dir.file("well_data.json"), read_file(test_support::example("deviated_well.json")));
         },
         0,
         {"执行状态: 成功\n"},
         {"❌"},
         [](const TempDir& dir, const TempDir&, const RunResult&) {
             EXPECT_TRUE(fs::exists(dir.file("out/well_structure_plot.png")));
         },
         "-o out well_data.json",
         "WS_RESOURCE_DIR=res"});
    // Noncharacters in names and notes: every format takes the text, and the user is told once.
    table.push_back(
        {"noncharacters in the well name, a layer name and a note",
         [](const TempDir& dir, const TempDir&) {
             Json doc = example("deviated_well.json");
             doc["wellName"] = "井\xEF\xBF\xBE名";
             doc["stratigraphy"][0]["name"] = "层\xEF\xB7\x90";
             doc["wellboreStructure"]["holeSections"][0]["note_in"] = "\xF0\x9F\xBF\xBF 17 1/2\"";
             write_json(dir.file("well_data.json"), doc);
         },
         0,
         {"⚠️ 文档中有 3 个 Unicode 非字符（如 U+FFFE、U+FFFF、U+FDD0），已替换为 "
          "U+FFFD "
          "(�)\n",
          "执行状态: 成功\n"},
         {"❌"},
         [](const TempDir& dir, const TempDir&, const RunResult& run) {
             const auto stages =
                 test_support::lines_of(run.output.substr(0, run.output.find("流水线执行总结")));
             EXPECT_EQ(std::count_if(
                           stages.begin(), stages.end(),
                           [](const std::string& line) { return line.find("非字符") != std::string::npos; }),
                       1);
             for (const char* name : {"well_structure_plot.pdf", "well_info.pdf", "well_structure_plot.svg"})
                 EXPECT_TRUE(fs::exists(dir.file(name))) << name;
             EXPECT_NE(read_file(dir.file("stratigraphy.csv")).find("层\xEF\xBF\xBD"), std::string::npos);
         },
         "--no-window --format png,svg,pdf well_data.json"});
    // Pictures of a format not chosen this time are an earlier run's and go.
    table.push_back(
        {"PDF pictures in a folder of an earlier SVG run",
         [](const TempDir& dir, const TempDir&) {
             write_file(dir.file("well_data.json"), read_file(test_support::example("deviated_well.json")));
             const RunResult earlier = test_support::run_program(
                 dir.path(), "--no-window --format svg well_data.json", "timeout -s KILL 120");
             ASSERT_EQ(earlier.status, 0) << earlier.output;
             ASSERT_TRUE(fs::exists(dir.file("well_structure_plot.svg")));
         },
         0,
         {"✓ 已删除上次运行留下的未选格式图片: well_info.svg, well_structure_plot.svg\n"},
         {},
         [](const TempDir& dir, const TempDir&, const RunResult&) {
             for (const char* name :
                  {"well_info.svg", "well_structure_plot.svg", "well_info.png", "well_structure_plot.png"})
                 EXPECT_FALSE(fs::exists(dir.file(name))) << name;
             for (const char* name : {"well_info.pdf", "well_structure_plot.pdf"})
                 EXPECT_TRUE(fs::exists(dir.file(name))) << name;
         },
         "--no-window --format pdf well_data.json"});
    // The document check refuses what cannot be drawn, before anything is written.
    table.push_back({"a stratum whose top lies below its bottom",
                     [](const TempDir& dir, const TempDir&) {
                         Json doc = example("straight_well.json");
                         doc["stratigraphy"][1]["bottomDepth_m"] = 100;
                         write_json(dir.file("well_data.json"), doc);
                         write_file(dir.file("original"), read_file(dir.file("well_data.json")));
                     },
                     1,
                     {"❌ 流水线执行失败: 顶深大于底深: stratigraphy[1] ("},
                     {"✓ 已创建备份文件", "图片尺寸过大"},
                     [](const TempDir& dir, const TempDir&, const RunResult&) {
                         EXPECT_EQ(read_file(dir.file("well_data.json")), read_file(dir.file("original")));
                         EXPECT_FALSE(fs::exists(dir.file("stratigraphy_raw.csv")));
                     }});
    // A failure line inside a stage makes the run partly successful, never successful.
    table.push_back({"a drilling-fluid interval without its window maximum",
                     [](const TempDir& dir, const TempDir&) {
                         Json doc = example("deviated_well.json");
                         doc["drillingFluidAndPressure"][1]["pressureWindow_gcm3"].erase("max");
                         write_json(dir.file("well_data.json"), doc);
                     },
                     1,
                     {"执行状态: 部分成功\n", "\n错误与警告:\n  ❌ 第一步失败: 导出原始CSV文件失败: 'max'\n",
                      "井身结构图已生成，但运行中有错误"},
                     {"执行状态: 成功", "井身结构图生成完成！"},
                     [](const TempDir& dir, const TempDir&, const RunResult&) {
                         // The partial table is kept and drawn.
                         EXPECT_TRUE(fs::exists(dir.file("well_structure_plot.png")));
                         EXPECT_NE(read_file(dir.file("drilling_fluid_pressure.csv")).find("\r\n1,"),
                                   std::string::npos);
                     }});
    for (const char* output : {"well_structure_plot.png", "location.csv", "well_structure_report.md"}) {
        table.push_back(
            {output,
             [output](const TempDir& dir, const TempDir&) {
                 write_file(dir.file("well_data.json"),
                            read_file(test_support::example("deviated_well.json")));
                 fs::create_directory(dir.file(output));
             },
             1,
             {std::string("[失败] 输出文件不是非空的普通文件: ") + output + "\n", "执行状态: 失败\n"},
             {"执行状态: 成功"},
             [output](const TempDir& dir, const TempDir&, const RunResult&) {
                 EXPECT_TRUE(fs::is_directory(dir.file(output)));
             }});
    }
    // A second run keeps the original's backup.
    table.push_back({"a straight well run twice",
                     [](const TempDir& dir, const TempDir&) {
                         Json doc = example("straight_well.json");
                         doc["totalDepth_m"] = 0;
                         write_json(dir.file("well_data.json"), doc);
                         write_file(dir.file("original"), read_file(dir.file("well_data.json")));
                         ASSERT_EQ(test_support::run_program(dir.path(), "well_data.json").status, 0);
                     },
                     0,
                     {"✓ 文档已是标准化形式，无需备份和改写\n"},
                     {"✓ 已创建备份文件"},
                     [](const TempDir& dir, const TempDir&, const RunResult&) {
                         EXPECT_EQ(read_file(dir.file("well_data_backup.json")),
                                   read_file(dir.file("original")));
                     }});
    // The section picture reads the document it was given.
    table.push_back({"another name, and a FIFO under the fixed name",
                     [](const TempDir& dir, const TempDir&) {
                         Json doc = example("deviated_well.json");
                         doc["legendConfig"]["simpleinfo"] = true;
                         write_json(dir.file("mine.json"), doc);
                         ASSERT_EQ(mkfifo(dir.file("well_data.json").c_str(), 0600), 0);
                     },
                     0,
                     {"[执行] 模块: print_inf (无参数)\n", "简化信息模式: 开启\n"},
                     {},
                     nullptr,
                     "mine.json"});
    // A document that cannot be read: one clear message, status 1.
    const std::pair<const char*, std::string> unreadable[] = {
        {"not JSON", "{\"wellType\": "},
        {"a byte-order mark", "\xEF\xBB\xBF{}"},
        {"another encoding", "{\"wellName\": \"\xBE\xAE\"}"},  // GBK
    };
    for (const auto& [what, bytes] : unreadable) {
        table.push_back({what,
                         [bytes = bytes](const TempDir& dir, const TempDir&) {
                             write_file(dir.file("well_data.json"), bytes);
                         },
                         1,
                         {kLoadFailed},
                         {"stratigraphy", "流水线执行失败", "诊断跟踪"}});
    }
    table.push_back(
        {"a directory",
         [](const TempDir& dir, const TempDir&) { fs::create_directory(dir.file("well_data.json")); },
         1,
         {std::string(kLoadFailed) + "无法读取文件 well_data.json: 这是一个文件夹\n"},
         {"stratigraphy", "流水线执行失败"}});
    table.push_back({"no permission",
                     [](const TempDir& dir, const TempDir&) {
                         write_file(dir.file("well_data.json"),
                                    read_file(test_support::example("deviated_well.json")));
                         ASSERT_EQ(chmod(dir.file("well_data.json").c_str(), 0), 0);
                         ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
                     },
                     1,
                     {std::string(kLoadFailed) + "无法读取文件 well_data.json: 没有访问权限\n"},
                     {"stratigraphy", "流水线执行失败"},
                     nullptr,
                     "well_data.json",
                     // The superuser reads anything; the run is made by an ordinary user.
                     geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : ""});
    // A topic whose extraction failed is not mapped from an earlier run's raw table.
    table.push_back(
        {"a deviated well without holeSections after a straight well",
         [](const TempDir& dir, const TempDir&) {
             earlier_run(dir, "straight_well.json");
             Json doc = example("deviated_well.json");
             doc["wellboreStructure"].erase("holeSections");
             write_json(dir.file("well_data.json"), doc);
         },
         1,
         {"❌ 井筒段数据映射: 原始文件 hole_sections_raw.csv 不是本次运行生成的（提取失败），不使用旧文件\n",
          "[失败] 输出文件不是本次运行生成的（旧文件）: hole_sections.csv\n"},
         {"[执行] 模块: print_inf"}});
    // The stand-by kickoff is laid out.
    table.push_back({"no kickoffPoint_m and no vertical depth of A",
                     [](const TempDir& dir, const TempDir&) {
                         Json doc = example("deviated_well.json");
                         doc["deviationData"].erase("kickoffPoint_m");
                         doc["deviationData"].erase("targetPointA_verticalDepth_m");
                         write_json(dir.file("well_data.json"), doc);
                     },
                     0,
                     {"✓ kickoffPoint_m为空，使用REAL_kickoffPoint_m: 1800m\n",
                      "✓ 造斜点映射值缺失，使用真实造斜点深度的映射值: 5.0000cm\n"},
                     {"nan"},
                     [](const TempDir& dir, const TempDir&, const RunResult&) {
                         const auto lines = test_support::csv_lines(dir.file("location.csv"));
                         ASSERT_GT(lines.size(), 300u);
                         for (const auto& line : lines) EXPECT_FALSE(contains(line, "nan")) << line;
                     }});
    // Impossible geometry: one message, no location.csv of this run.
    const std::pair<const char*, std::function<void(Json&)>> impossible[] = {
        {"target A's vertical depth above the kickoff",
         [](Json& d) { d["deviationData"]["targetPointA_verticalDepth_m"] = 1000; }},
        {"an infinite target B", [](Json& d) { d["deviationData"]["targetPointB_m"] = 1e300 * 1e300; }},
    };
    for (const auto& [what, change] : impossible) {
        table.push_back({what,
                         [change = change](const TempDir& dir, const TempDir&) {
                             Json doc = example("deviated_well.json");
                             change(doc);
                             write_json(dir.file("well_data.json"), doc);
                         },
                         1,
                         {"❌ 轨迹点生成失败: 井眼轨迹无法布置: ", "[失败] 缺少输出文件: location.csv\n"},
                         {"✓ 各段长度计算完成"}});
    }
    // Links, devices and FIFOs among the outputs.
    table.push_back(
        {"outputs that are links to files outside the folder",
         [](const TempDir& dir, const TempDir& outside) {
             write_file(dir.file("well_data.json"), read_file(test_support::example("deviated_well.json")));
             for (const char* name : {"location.csv", "well_structure_plot.png", "stratigraphy.csv"}) {
                 write_file(outside.file(name), "keep");
                 fs::create_symlink(outside.file(name), dir.file(name));
             }
         },
         0,
         {"执行状态: 成功\n"},
         {},
         [](const TempDir& dir, const TempDir& outside, const RunResult&) {
             for (const char* name : {"location.csv", "well_structure_plot.png", "stratigraphy.csv"}) {
                 EXPECT_EQ(read_file(outside.file(name)), "keep") << name;
                 EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file(name)))) << name;
             }
         }});
    table.push_back(
        {"a FIFO and a device named like outputs",
         [](const TempDir& dir, const TempDir&) {
             write_file(dir.file("well_data.json"), read_file(test_support::example("deviated_well.json")));
             ASSERT_EQ(mkfifo(dir.file("well_info.png").c_str(), 0600), 0);
             fs::create_symlink("/dev/null", dir.file("stratigraphy_raw.csv"));
         },
         1,
         {"无法写入文件 well_info.png: 同名的设备、管道或套接字不会被替换\n", "执行状态: 失败\n"},
         {"执行状态: 成功"},
         [](const TempDir& dir, const TempDir&, const RunResult&) {
             EXPECT_TRUE(fs::is_fifo(dir.file("well_info.png")));
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("stratigraphy_raw.csv"))));
         }});
    table.push_back({"the document is a link",
                     [](const TempDir& dir, const TempDir& outside) {
                         Json doc = example("straight_well.json");
                         doc["totalDepth_m"] = 0;
                         write_json(outside.file("real.json"), doc);
                         fs::create_symlink(outside.file("real.json"), dir.file("well_data.json"));
                     },
                     0,
                     {"✓ 标准化后的数据已保存到: well_data.json\n"},
                     {},
                     [](const TempDir& dir, const TempDir& outside, const RunResult&) {
                         EXPECT_TRUE(fs::is_symlink(dir.file("well_data.json")));
                         EXPECT_TRUE(contains(read_file(outside.file("real.json")), "\"kickoffPoint_m\""));
                     }});
    // The write-back keeps owner, group and mode, and leaves a read-only document alone.
    table.push_back({"a document of another owner and mode",
                     [](const TempDir& dir, const TempDir&) {
                         Json doc = example("straight_well.json");
                         doc["totalDepth_m"] = 0;
                         write_json(dir.file("well_data.json"), doc);
                         ASSERT_EQ(chmod(dir.file("well_data.json").c_str(), 0640), 0);
                         if (geteuid() == 0) {
                             ASSERT_EQ(chown(dir.file("well_data.json").c_str(), 1234, 4321), 0);
                         }
                     },
                     0,
                     {"✓ 标准化后的数据已保存到: well_data.json\n"},
                     {},
                     [](const TempDir& dir, const TempDir&, const RunResult&) {
                         struct stat info;
                         ASSERT_EQ(stat(dir.file("well_data.json").c_str(), &info), 0);
                         EXPECT_EQ(info.st_mode & 07777, 0640u);
                         if (geteuid() == 0) {
                             EXPECT_EQ(info.st_uid, 1234u);
                             EXPECT_EQ(info.st_gid, 4321u);
                         }
                     }});
    table.push_back(
        {"a read-only document",
         [](const TempDir& dir, const TempDir&) {
             Json doc = example("straight_well.json");
             doc["totalDepth_m"] = 0;
             write_json(dir.file("well_data.json"), doc);
             write_file(dir.file("original"), read_file(dir.file("well_data.json")));
             ASSERT_EQ(chmod(dir.file("well_data.json").c_str(), 0444), 0);
         },
         0,
         {"⚠️ 保存标准化数据失败: 文件 well_data.json 不可写，文档保持原样\n"},
         {"✓ 已创建备份文件"},
         [](const TempDir& dir, const TempDir&, const RunResult&) {
             EXPECT_EQ(read_file(dir.file("well_data.json")), read_file(dir.file("original")));
             EXPECT_FALSE(fs::exists(dir.file("well_data_backup.json")));
         }});
    // Size and kind of the document; a name the outputs would take.
    table.push_back({"a document larger than 64 MB",
                     [](const TempDir& dir, const TempDir&) {
                         write_file(dir.file("well_data.json"), "{");
                         fs::resize_file(dir.file("well_data.json"), 65 * 1024 * 1024);
                     },
                     1,
                     {std::string(kLoadFailed) + "文件 well_data.json 过大: 68157440 字节，上限为 64 MB\n"},
                     {"stratigraphy"}});
    table.push_back(
        {"a link to /dev/zero",
         [](const TempDir& dir, const TempDir&) {
             fs::create_symlink("/dev/zero", dir.file("well_data.json"));
         },
         1,
         {std::string(kLoadFailed) + "无法读取文件 well_data.json: 不是普通文件（设备、管道或套接字）\n"},
         {"stratigraphy"}});
    for (const char* name : {"location.csv", "./well_structure_report.md", "well_info_temp.png"}) {
        table.push_back(
            {name,
             [name](const TempDir& dir, const TempDir&) {
                 write_file(dir.file(name), read_file(test_support::example("straight_well.json")));
             },
             1,
             {std::string("错误: 输入文件 '") + name + "' 与本程序的输出文件同名"},
             {"井身结构数据提取流水线启动"},
             [name](const TempDir& dir, const TempDir&, const RunResult&) {
                 EXPECT_EQ(read_file(dir.file(name)), read_file(test_support::example("straight_well.json")));
                 EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
             },
             name});
    }
    // Texts too long to lay out are cut with a note, and the picture is still whole.
    table.push_back({"a layer name of 100,000 lines and a note of 300,000 characters",
                     [](const TempDir& dir, const TempDir&) {
                         Json doc = example("deviated_well.json");
                         std::string name;
                         for (int i = 0; i < 100000; ++i) name += "组\n";
                         doc["stratigraphy"][0]["name"] = name;
                         doc["wellboreStructure"]["holeSections"][0]["note_in"] = std::string(300000, '7');
                         write_json(dir.file("well_data.json"), doc);
                     },
                     0,
                     {"⚠️ 文本过长（100001 行，200000 个字符）",
                      "⚠️ 文本过长（1 行，3000", "执行状态: 成功\n"},
                     {},
                     [](const TempDir& dir, const TempDir&, const RunResult&) {
                         EXPECT_GT(fs::file_size(dir.file("well_structure_plot.png")), 10000u);
                     }});
    // An empty access setting is unset.
    table.push_back({"an empty DETAIL_ACCESS_KEY and an empty Key",
                     [](const TempDir& dir, const TempDir&) {
                         write_file(dir.file("well_data.json"),
                                    read_file(test_support::example("deviated_well.json")));
                     },
                     0,
                     {"✓ 检测到简洁报告生成条件，将生成简洁Markdown报告 (Key: 缺失)\n",
                      "✓ Key为''，不绘制虚拟点但使用虚拟点进行窗口调整\n"},
                     {"✓ 检测到详细报告生成条件"},
                     nullptr,
                     "well_data.json",
                     "DETAIL_ACCESS_KEY="});
    return table;
}

}  // namespace

TEST(WholeRuns, EachConditionEndsWithItsSoundOutcome) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.condition);
        TempDir dir, outside;
        row.setup(dir, outside);
        if (testing::Test::HasFatalFailure()) return;
        const RunResult run =
            test_support::run_program(dir.path(), row.args, row.prefix + " timeout -s KILL 120");
        EXPECT_EQ(run.status, row.status) << run.output.substr(0, 20000);
        for (const auto& message : row.messages) EXPECT_TRUE(contains(run.output, message)) << message;
        for (const auto& message : row.not_printed) EXPECT_FALSE(contains(run.output, message)) << message;
        for (const char* bad :
             {"terminate called", "Segmentation fault", "AddressSanitizer", "runtime error:"})
            EXPECT_FALSE(contains(run.output, bad)) << bad;
        if (row.check) row.check(dir, outside, run);
        // No temporary file of the run stays behind.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.size() > 7 && name[0] == '.' && name[name.size() - 7] == '.' &&
                         name != ".well_structure.lock")
                << name;
            if (row.args != "well_info_temp.png") {
                EXPECT_NE(name, "well_info_temp.png");
            }
        }
        if (HasFailure()) ADD_FAILURE() << run.output.substr(0, 6000);
    }
}

// Two runs on one document with their own output folders, started together: the backup is the
// user's original whichever runs first, and the document ends normalised.
TEST(WholeRuns, TwoRunsOnOneDocumentStartedTogetherKeepTheOriginalInTheBackup) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        Json doc = example("straight_well.json");
        doc["totalDepth_m"] = 0;
        write_json(dir.file("well_data.json"), doc);
        const std::string original = read_file(dir.file("well_data.json"));
        const std::string run = test_support::program_command("--no-window -o out_");
        const auto both = test_support::run_command(
            "(" + run + "a well_data.json >a.log 2>&1 & " + run + "b well_data.json >b.log 2>&1 & wait)",
            dir.path());
        ASSERT_EQ(both.status, 0) << both.output;
        EXPECT_EQ(read_file(dir.file("well_data_backup.json")), original);
        EXPECT_NE(read_file(dir.file("well_data.json")), original);
        // The second waits for the first; on a slow machine it may give up instead, and says so.
        for (const char* log : {"a.log", "b.log"}) {
            const std::string text = read_file(dir.file(log));
            EXPECT_TRUE(contains(text, "执行状态: 成功\n") || contains(text, "错误: 另一个运行仍在使用文档 "))
                << text;
        }
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

// A window that cannot open is a warning: the pictures are saved, and the run succeeds.
TEST(WholeRuns, AWindowThatCannotOpenIsAWarningNotAFailedPlot) {
    if (test_support::run_command("command -v Xvfb >/dev/null", "/").status != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    TempDir dir;
    write_file(dir.file("well_data.json"), read_file(test_support::example("deviated_well.json")));
    // The server picks a free display itself; an SVG-only run draws the window's picture in a
    // temporary folder that does not exist.
    const std::string program = test_support::program_command(
        "--format svg well_data.json",
        "DISPLAY=:$(cat display.txt) TMPDIR=" + dir.file("missing") + " timeout -s KILL 120");
    const RunResult run = test_support::run_command(
        "(Xvfb -displayfd 5 -screen 0 640x480x24 -nolisten tcp 5>display.txt 2>/dev/null & server=$!; "
        "for i in $(seq 200); do [ -s display.txt ] && break; sleep 0.05; done; " +
            program + "; status=$?; kill $server; wait $server 2>/dev/null; exit $status)",
        dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "执行状态: 成功\n")) << run.output;
    EXPECT_FALSE(contains(run.output, "❌")) << run.output;
    EXPECT_TRUE(fs::exists(dir.file("well_structure_plot.svg")));
}

// A second run in the folder of a running one does not mix its files with the first one's.
TEST(WholeRuns, ASecondRunInTheFolderGivesUpWhileTheFirstHoldsIt) {
    TempDir dir;
    write_file(dir.file("well_data.json"), read_file(test_support::example("deviated_well.json")));
    const int lock = open(dir.file(".well_structure.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const RunResult run = test_support::run_program(dir.path(), "well_data.json", "timeout -s KILL 60");
    close(lock);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(contains(run.output, "[等待] 另一个运行正在使用此文件夹，等待其结束...\n")) << run.output;
    EXPECT_TRUE(contains(
        run.output, "错误: 另一个运行仍在使用此文件夹（锁文件 .well_structure.lock），请在它结束后重试\n"));
    EXPECT_FALSE(fs::exists(dir.file("stratigraphy_raw.csv")));

    // Once the first has ended, the second runs.
    const RunResult after = test_support::run_program(dir.path(), "well_data.json", "timeout -s KILL 60");
    EXPECT_EQ(after.status, 0) << after.output;
}

// A termination at any moment leaves none of the run's temporary files behind.
TEST(WholeRuns, SigtermAndSigintRemoveTheTemporaryFiles) {
    TempDir dir;
    write_file(dir.file("well_data.json"), read_file(test_support::example("deviated_well.json")));
    const std::string command = test_support::program_command("well_data.json >/dev/null 2>&1");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(test_support::run_command(command, dir.path()).status, 0);
    const double full = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::mt19937 random(11);
    std::uniform_real_distribution<double> moment(0.0, full);
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        kill(pid, run % 2 ? SIGINT : SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name[0] != '.' || name == ".well_structure.lock") << name;
            EXPECT_NE(name, "well_info_temp.png");
        }
        if (HasFailure()) break;
    }
}
