// SPDX-License-Identifier: Apache-2.0
#include "platform/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::options::Options;
using platform::options::parse;
using platform::options::UsageError;

TEST(Options, ArgumentsThatAreNotOptionsAreTheDocumentAndTheRestIsIgnored) {
    struct Case {
        std::vector<std::string> args;
        std::string document;
    };
    const Case cases[] = {
        {{}, "well_data.json"},
        {{"a.json", "b.json"}, "a.json"},
        {{"--no-window", "a.json"}, "a.json"},
        {{"a.json", "--no-window"}, "a.json"},
        {{"--", "-odd.json"}, "-odd.json"},
        {{"--no-window", "--", "--help"}, "--help"},
        {{"-"}, "-"},
    };
    for (const Case& c : cases) {
        Options options = parse(c.args);
        EXPECT_EQ(options.document(), c.document);
        EXPECT_FALSE(options.help);
    }
}

TEST(Options, EachOptionSetsWhatItNames) {
    Options options = parse({"--format", "svg,PDF,svg", "-o", "out", "--no-window", "--check", "w.json"});
    EXPECT_EQ(options.formats, (std::vector<std::string>{"svg", "pdf"}));
    EXPECT_TRUE(options.writes("pdf"));
    EXPECT_FALSE(options.writes("png"));
    EXPECT_EQ(options.output_dir, "out");
    EXPECT_TRUE(options.no_window);
    EXPECT_TRUE(options.check);
    EXPECT_EQ(parse({"--output=dir"}).output_dir, "dir");
    EXPECT_EQ(parse({"--format=png"}).formats, (std::vector<std::string>{"png"}));
    EXPECT_EQ(parse({"--format", "pdf, PNG"}).formats, (std::vector<std::string>{"pdf", "png"}));
    EXPECT_EQ(parse({"-oout/a", "w.json"}).output_dir, "out/a");
    EXPECT_EQ(parse({"--batch", "-j4", "a"}).jobs, 4);
    EXPECT_EQ(parse({}).formats, (std::vector<std::string>{"png"}));
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    // The survey file is made absolute: the run may change into its output folder.
    EXPECT_EQ(parse({"--survey", "/data/../s.csv", "w.json"}).survey_file, "/s.csv");
    EXPECT_TRUE(parse({"--survey=s.csv"}).survey_file->starts_with("/"));
    EXPECT_TRUE(parse({"-q"}).quiet);
    EXPECT_TRUE(parse({"--quiet", "w.json"}).quiet);
    EXPECT_TRUE(parse({"--init", "new.json"}).init);
    EXPECT_EQ(parse({"--init", "new.json"}).document(), "new.json");

    Options batch = parse({"--batch", "--jobs", "3", "--timeout", "2.5", "--recursive", "a", "b"});
    EXPECT_TRUE(batch.batch);
    EXPECT_EQ(batch.jobs, 3);
    EXPECT_DOUBLE_EQ(batch.timeout_seconds, 2.5);
    EXPECT_TRUE(batch.recursive);
    EXPECT_EQ(batch.positional, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(parse({"--batch", "a"}).jobs.has_value());
    EXPECT_DOUBLE_EQ(parse({"--batch", "a"}).timeout_seconds, 120);
    EXPECT_FALSE(parse({"--format", "svg"}).page.has_value());
}

TEST(Options, APageIsA4OrA3UprightOrTurnedOnItsSide) {
    struct Case {
        std::vector<std::string> args;
        double width_mm, height_mm;
    };
    const Case cases[] = {
        {{"--format", "svg", "--page", "A4"}, 210, 297},
        {{"--format", "pdf", "--page=a3"}, 297, 420},
        {{"--page", "A4,landscape", "--format", "png,pdf"}, 297, 210},
        {{"--format", "svg", "--page", "A3, Landscape"}, 420, 297},
    };
    for (const Case& c : cases) {
        const Options options = parse(c.args);
        ASSERT_TRUE(options.page.has_value()) << c.args.back();
        EXPECT_EQ(options.page->width_mm, c.width_mm) << c.args.back();
        EXPECT_EQ(options.page->height_mm, c.height_mm) << c.args.back();
    }
    EXPECT_EQ(parse({"--format", "svg", "--page", "A3, Landscape"}).page->text, "A3, Landscape");
}

TEST(Options, ABadCommandLineNamesWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "错误: 未知选项 '--bogus'"},
        {{"-x", "a.json"}, "错误: 未知选项 '-x'"},
        {{"--format"}, "错误: 选项 --format 缺少参数值"},
        {{"-o"}, "错误: 选项 -o 缺少参数值"},
        {{"--format", "png,jpg"}, "错误: 未知的图片格式 'jpg' (可选: png, svg, pdf)"},
        {{"--format", ""}, "错误: 未知的图片格式 '' (可选: png, svg, pdf)"},
        {{"--format", "png,,svg"}, "错误: 未知的图片格式 '' (可选: png, svg, pdf)"},
        {{"-x1"}, "错误: 未知选项 '-x1'"},
        {{"--no-window=yes"}, "错误: 选项 --no-window 不接受参数值"},
        {{"--output", ""}, "错误: 选项 --output 的目录不能为空"},
        {{"--jobs", "2", "a.json"}, "错误: 选项 --jobs 只用于批量模式 (--batch)"},
        {{"--batch", "--jobs", "0", "a"}, "错误: 选项 --jobs 需要一个正整数，得到 '0'"},
        {{"--batch", "--jobs", "2x", "a"}, "错误: 选项 --jobs 需要一个正整数，得到 '2x'"},
        {{"--batch", "--timeout", "-1", "a"}, "错误: 选项 --timeout 需要一个正数秒数，得到 '-1'"},
        {{"--batch", "--timeout", "inf", "a"}, "错误: 选项 --timeout 需要一个正数秒数，得到 'inf'"},
        {{"--batch"}, "错误: 批量模式 (--batch) 需要至少一个文档或文件夹"},
        {{"--format", "svg", "--page", "A5"}, "错误: 未知的纸张 'A5' (可选: A4, A3，横向加 ,landscape)"},
        {{"--format", "svg", "--page", "A4,portrait"},
         "错误: 未知的纸张 'A4,portrait' (可选: A4, A3，横向加 ,landscape)"},
        {{"--format", "svg", "--page", "A4,"}, "错误: 未知的纸张 'A4,' (可选: A4, A3，横向加 ,landscape)"},
        {{"--format", "svg", "--page", ""}, "错误: 未知的纸张 '' (可选: A4, A3，横向加 ,landscape)"},
        {{"--format", "svg", "--page"}, "错误: 选项 --page 缺少参数值"},
        {{"--page", "A4", "a.json"}, "错误: 选项 --page 只用于矢量图片 (--format svg 或 pdf)"},
        {{"--survey", ""}, "错误: 选项 --survey 的文件名不能为空"},
        {{"--batch", "--survey", "s.csv", "a"}, "错误: 选项 --survey 只用于单井运行，不能与 --batch 同用"},
        {{"--init=a.json"}, "错误: 选项 --init 不接受参数值"},
        {{"--init", "--batch", "a"}, "错误: 选项 --init 不能与 --batch 一起使用"},
        {{"--check", "--init"}, "错误: 选项 --init 不能与 --check 一起使用"},
    };
    for (const Case& c : cases) {
        try {
            parse(c.args);
            ADD_FAILURE() << "no usage error for " << c.message;
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(Options, TheUsageNamesEveryOptionAndTheExitStatuses) {
    const std::string text = platform::options::usage("well_structure");
    for (const char* piece : {"-h, --help", "--version", "--format", "-o, --output", "--no-window", "--check",
                              "--survey", "--annotate", "--init", "-q, --quiet", "--batch", "--recursive",
                              "--jobs", "--timeout", "--page", "退出状态", "  0  ", "  1  ", "  2  ",
                              "DETAIL_ACCESS_KEY", "WS_RESOURCE_DIR", "WS_THREADS"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
}

}  // namespace
