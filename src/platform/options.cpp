// SPDX-License-Identifier: Apache-2.0
#include "platform/options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

#ifndef WS_VERSION
#define WS_VERSION "0.0.0"
#endif

namespace platform::options {

namespace {

const std::vector<std::string> kFormats{"png", "svg", "pdf"};

std::vector<std::string> parse_formats(const std::string& list) {
    std::vector<std::string> formats;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // "png, svg" as well as "png,svg"
        const std::size_t first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t");
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(kFormats.begin(), kFormats.end(), name) == kFormats.end())
            throw UsageError("错误: 未知的图片格式 '" + name + "' (可选: png, svg, pdf)");
        if (std::find(formats.begin(), formats.end(), name) == formats.end()) formats.push_back(name);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return formats;
}

// "A4", "A3", each optionally ",landscape".
Options::Page parse_page(const std::string& text) {
    std::string paper;
    for (unsigned char c : text)
        if (c != ' ' && c != '\t') paper += static_cast<char>(std::tolower(c));
    const std::size_t comma = paper.find(',');
    const std::string size = paper.substr(0, comma);
    const std::string turn = comma == std::string::npos ? "" : paper.substr(comma + 1);
    Options::Page page{text, 0, 0};
    if (size == "a4")
        page.width_mm = 210, page.height_mm = 297;
    else if (size == "a3")
        page.width_mm = 297, page.height_mm = 420;
    if (page.width_mm == 0 || (comma != std::string::npos && turn != "landscape"))
        throw UsageError("错误: 未知的纸张 '" + text + "' (可选: A4, A3，横向加 ,landscape)");
    if (!turn.empty()) std::swap(page.width_mm, page.height_mm);
    return page;
}

int parse_jobs(const std::string& option, const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        throw UsageError("错误: 选项 " + option + " 需要一个正整数，得到 '" + text + "'");
    return value;
}

double parse_seconds(const std::string& option, const std::string& text) {
    char* end = nullptr;
    double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0)
        throw UsageError("错误: 选项 " + option + " 需要一个正数秒数，得到 '" + text + "'");
    return value;
}

}  // namespace

std::string Options::document() const { return positional.empty() ? "well_data.json" : positional.front(); }

bool Options::writes(const std::string& format) const {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

Options parse(const std::vector<std::string>& args) {
    Options options;
    bool batch_only_given = false;
    std::string batch_only_name;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            options.positional.insert(options.positional.end(), args.begin() + static_cast<long>(i) + 1,
                                      args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            options.positional.push_back(arg);
            continue;
        }
        // "--name=value" gives the value in the same argument.
        std::string name = arg;
        std::optional<std::string> inline_value;
        if (arg.rfind("--", 0) == 0) {
            std::size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                name = arg.substr(0, equals);
                inline_value = arg.substr(equals + 1);
            }
        } else if (arg.size() > 2 && (arg[1] == 'o' || arg[1] == 'j')) {
            // "-oDIR", "-j4": a short option's value may follow it directly.
            name = arg.substr(0, 2);
            inline_value = arg.substr(2);
        }
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= args.size()) throw UsageError("错误: 选项 " + name + " 缺少参数值");
            return args[++i];
        };
        auto flag = [&](bool& target) {
            if (inline_value) throw UsageError("错误: 选项 " + name + " 不接受参数值");
            target = true;
        };
        if (name == "-h" || name == "--help") {
            flag(options.help);
        } else if (name == "--version") {
            flag(options.version);
        } else if (name == "--no-window") {
            flag(options.no_window);
        } else if (name == "--check") {
            flag(options.check);
        } else if (name == "--annotate") {
            flag(options.annotate);
        } else if (name == "-q" || name == "--quiet") {
            flag(options.quiet);
        } else if (name == "--init") {
            flag(options.init);
        } else if (name == "--format") {
            options.formats = parse_formats(value());
        } else if (name == "--page") {
            options.page = parse_page(value());
        } else if (name == "-o" || name == "--output") {
            std::string dir = value();
            if (dir.empty()) throw UsageError("错误: 选项 " + name + " 的目录不能为空");
            options.output_dir = dir;
        } else if (name == "--survey") {
            // Absolute, so that the output folder a run changes into does not move it.
            std::string file = value();
            if (file.empty()) throw UsageError("错误: 选项 " + name + " 的文件名不能为空");
            options.survey_file = std::filesystem::absolute(file).lexically_normal().string();
        } else if (name == "--batch") {
            flag(options.batch);
        } else if (name == "--recursive") {
            flag(options.recursive);
            batch_only_given = true;
            batch_only_name = name;
        } else if (name == "--jobs" || name == "-j") {
            options.jobs = parse_jobs(name, value());
            batch_only_given = true;
            batch_only_name = name;
        } else if (name == "--timeout") {
            options.timeout_seconds = parse_seconds(name, value());
            batch_only_given = true;
            batch_only_name = name;
        } else {
            throw UsageError("错误: 未知选项 '" + arg + "'");
        }
    }
    if (batch_only_given && !options.batch && !options.help && !options.version)
        throw UsageError("错误: 选项 " + batch_only_name + " 只用于批量模式 (--batch)");
    if (options.page && !options.writes("svg") && !options.writes("pdf") && !options.help && !options.version)
        throw UsageError("错误: 选项 --page 只用于矢量图片 (--format svg 或 pdf)");
    if (options.batch && options.survey_file)
        throw UsageError("错误: 选项 --survey 只用于单井运行，不能与 --batch 同用");
    if (options.init && (options.batch || options.check))
        throw UsageError(std::string("错误: 选项 --init 不能与 ") + (options.batch ? "--batch" : "--check") +
                         " 一起使用");
    if (options.batch && options.positional.empty() && !options.help && !options.version)
        throw UsageError("错误: 批量模式 (--batch) 需要至少一个文档或文件夹");
    return options;
}

std::string usage(const std::string& command) {
    return "用法: " + command + " [选项] [--] [文档]\n" + "      " + command + " --batch [选项] 路径...\n" +
           "      " + command +
           " --init [文档]\n"
           "\n"
           "读取井数据文档 (JSON，默认 well_data.json)，依次执行四个步骤: 数据提取和映射、\n"
           "井信息图片生成、轨迹点生成、图形绘制，并把表格、报告和图片写入输出目录。\n"
           "\n"
           "选项:\n"
           "  -h, --help           显示本帮助并退出\n"
           "      --version        显示程序名称和版本并退出\n"
           "      --format 列表    要写出的图片格式，逗号分隔: png, svg, pdf (默认 png)\n"
           "      --page 纸张      把 SVG 和 PDF 缩放到打印纸上 (A4 或 A3，横向加 ,landscape)，\n"
           "                       四边留 10 mm，保持比例；默认为图片自身大小\n"
           "  -o, --output 目录    把所有输出写入该目录 (不存在时创建)，默认为当前目录；\n"
           "                       批量模式下默认为 ./wells/\n"
           "      --no-window      保存后不打开图片窗口。窗口中滚轮或 +/- 以指针为中心缩放，\n"
           "                       拖动平移，0 恢复，Esc 或 q 关闭\n"
           "      --annotate       在图中标出套管鞋、水泥返高、尾管顶和井底的深度，并在图下加标题栏\n"
           "                       (与文档 legendConfig.annotations 为真相同)\n"
           "      --check          只检查文档: 给出数据步骤对它的判断 (每个错误和警告一行)，不写任何文件\n"
           "      --survey 文件    测斜数据文件 (CSV: MD, INC, AZI 列)，优先于文档中的测斜数据\n"
           "      --init           在文档位置 (默认 well_data.json) 写出一份含全部字段的初始文档，\n"
           "                       供填写；文件已存在时不覆盖\n"
           "  -q, --quiet          只输出警告 (⚠️) 和错误 (❌) 行以及运行总结\n"
           "      --batch          批量模式: 每个路径是一个文档或一个文件夹 (其中的 *.json)，\n"
           "                       每口井在单独的子进程中运行，输出到 目录/<文档名>/，不打开窗口\n"
           "      --recursive      批量模式: 递归进入子文件夹\n"
           "  -j, --jobs N         批量模式: 同时运行 N 口井 (默认: 处理器核数)\n"
           "      --timeout 秒     批量模式: 单井运行超过该时间即停止 (默认 120)\n"
           "  --                   结束选项，其后的参数都是文档 (文档名可以以 - 开头)\n"
           "\n"
           "退出状态:\n"
           "  0  全部步骤成功 (--check: 数据步骤接受文档，警告除外；批量模式: 每口井都成功)\n"
           "  1  文档不存在、步骤失败或有错误 (部分成功)、用户中断 (--check: 被拒绝；批量: 有井失败)\n"
           "  2  命令行用法错误\n"
           "\n"
           "环境变量:\n"
           "  DETAIL_ACCESS_KEY    访问设置: 与文档 legendConfig.Key 相同时输出详细报告 (空值视为未设置)\n"
           "  WS_RESOURCE_DIR      资源目录 (字体别名等)，覆盖默认位置；相对路径从启动时的目录算起\n"
           "  WS_THREADS           一次运行绘图和编码所用的线程数 (正整数，默认: 处理器核数)\n"
           "\n"
           "示例:\n"
           "  " +
           command +
           " well_data.json\n"
           "  " +
           command +
           " --format png,svg,pdf -o out well_data.json\n"
           "  " +
           command +
           " --batch -j 4 -o wells field/\n"
           "  " +
           command + " --init new_well.json\n";
}

std::string version_text() { return std::string("well_structure ") + WS_VERSION + " (井身结构图生成程序)\n"; }

namespace {
Options& current_options() {
    static Options options;
    return options;
}
}  // namespace

const Options& current() { return current_options(); }
void set_current(Options options) { current_options() = std::move(options); }

}  // namespace platform::options
