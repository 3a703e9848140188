// SPDX-License-Identifier: Apache-2.0
// The pipeline driver: runs the four stages in order, checks their files, times them and
// sums up the run; --check and one run's set-up.
#include "pipeline/pipeline.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Location/Location.hpp"
#include "batch/batch.hpp"
#include "data_process/data_process.hpp"
#include "pipeline/ahead.hpp"
#include "pipeline/run_guards.hpp"
#include "platform/argv.hpp"
#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/memory.hpp"
#include "platform/numfmt.hpp"
#include "platform/options.hpp"
#include "plot_well/plot_well.hpp"
#include "print_inf/print_inf.hpp"
#include "render/pictures.hpp"

namespace {

namespace files = platform::files;
using Clock = std::chrono::system_clock;

std::string local_time(Clock::time_point at, const char* format) {
    std::time_t seconds = Clock::to_time_t(at);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string date_time(Clock::time_point at) { return local_time(at, "%Y-%m-%d %H:%M:%S"); }

std::string two_decimals(double seconds) { return platform::numfmt::fixed(seconds, 2); }

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
    return text;
}

}  // namespace

namespace pipeline {

struct StepConfig {
    std::string description;
    std::vector<std::string> input;
    std::vector<std::string> output;
    bool needs_json_arg;
    std::function<void()> entry;
    // Outputs that must be new as well but are not listed among the generated files.
    std::vector<std::string> also_checked = {};
    // Outputs the stage writes only for some documents: when one is there, this run wrote it.
    std::vector<std::string> fresh_if_present = {};
};

struct LogEntry {
    std::string timestamp;
    std::string step;
    std::string status;
    std::string message;
    double duration;
};

class WellStructurePipeline {
 public:
    explicit WellStructurePipeline(std::string well_data_json = "well_data.json")
        : well_data_json(std::move(well_data_json)), start_time(Clock::now()) {
        const std::string& doc = this->well_data_json;
        // The section picture gets no path in its argument list but reads this run's document.
        platform::argv::set_run_document(doc);
        steps_config = {
            {"data_process",
             {"数据提取和映射",
              {doc},
              {"stratigraphy.csv", "drilling_fluid_pressure.csv", "deviationData.csv", "hole_sections.csv",
               "casing_sections.csv"},
              true,
              data_process::main,
              {"well_structure_report.md"},
              {"cement.csv", "completion.csv"}}},
            // Reads the document it is given for its one flag.
            {"print_inf",
             {"井信息图片生成",
              {"hole_sections_raw.csv", "casing_sections_raw.csv"},
              render::pictures::chosen_files("well_info.png"),
              false,
              print_inf::main}},
            {"location",
             {"轨迹点生成",
              {"deviationData.csv", "hole_sections.csv", "casing_sections.csv", doc},
              {"location.csv"},
              true,
              Location::main}},
            {"plot",
             {"图形绘制",
              {"stratigraphy.csv", "drilling_fluid_pressure.csv", "deviationData.csv", doc, "location.csv"},
              render::pictures::chosen_files("well_structure_plot.png"),
              true,
              plot_well::main}},
        };
    }

    // Every stage passed: "partial" when one of them still printed a failure line.
    enum class Outcome { success, partial, failed };

    bool run_pipeline() { return run() == Outcome::success; }

    Outcome run() {
        std::cout << "井身结构图生成流水线启动\n"
                  << "开始时间: " << date_time(start_time) << "\n"
                  << "输入文件: " << well_data_json << "\n";
        if (!files::exists(well_data_json)) {
            std::cout << "输入文件不存在: " << well_data_json << "\n";
            return Outcome::failed;
        }
        bool success = true;
        ahead::FontWarmup fonts;
        for (std::size_t i = 0; i < steps_config.size(); ++i) {
            const std::string& step = steps_config[i].first;
            if (step == "print_inf") fonts.done();
            if (step == "print_inf" && ahead::worthwhile() && inputs_present(step)) {
                if (std::optional<ahead::Child> later = run_ahead(i + 1)) {
                    if (step_stops(step, success)) {
                        later->cancel();
                    } else {
                        take_ahead(later->finish(), success);
                    }
                    break;
                }
            }
            if (step_stops(step, success)) break;
        }
        const Outcome outcome = !success             ? Outcome::failed
                                : failures().empty() ? Outcome::success
                                                     : Outcome::partial;
        generate_summary_report(outcome);
        return outcome;
    }

    // The failure lines the stages printed so far.
    std::vector<std::string> failures() {
        std::vector<std::string> found;
        for (const std::string& line : marked.lines())
            if (line.rfind("❌", 0) == 0) found.push_back(line);
        return found;
    }

    // Runs one step of the loop; true when the pipeline stops after it.
    bool step_stops(const std::string& step, bool& success) {
        if (execute_step(step)) return false;
        success = false;
        // A section picture too large to draw is that picture's limit alone: the later
        // stages do not need it, so the plot is still drawn.
        if (step == "print_inf" && stage_too_large) {
            std::cout << "\n步骤 " << step << " 失败，继续执行后续步骤\n";
            return false;
        }
        std::cout << "\n步骤 " << step << " 失败，流水线终止\n";
        return true;
    }

    // The steps from `first` on, in a child that draws them while this process draws the step
    // before; it hands back their log entries, generated files and result.
    std::optional<ahead::Child> run_ahead(std::size_t first) {
        return ahead::Child::start([this, first] {
            steps_log.clear();
            generated_files.clear();
            bool success = true;
            for (std::size_t i = first; i < steps_config.size(); ++i)
                if (step_stops(steps_config[i].first, success)) break;
            std::vector<std::string> fields{success ? "1" : "0", std::to_string(steps_log.size())};
            for (const LogEntry& entry : steps_log)
                fields.insert(fields.end(), {entry.timestamp, entry.step, entry.status, entry.message,
                                             platform::numfmt::shortest(entry.duration)});
            fields.insert(fields.end(), generated_files.begin(), generated_files.end());
            return ahead::pack(fields);
        });
    }

    void take_ahead(const std::string& result, bool& success) {
        const std::vector<std::string> fields = ahead::unpack(result);
        if (fields.size() < 2) throw platform::Failure("后续步骤的结果无效");
        success = success && fields[0] == "1";
        const std::size_t entries = std::stoul(fields[1]);
        if (fields.size() < 2 + entries * 5) throw platform::Failure("后续步骤的结果无效");
        std::size_t at = 2;
        for (std::size_t i = 0; i < entries; ++i, at += 5) {
            double duration = 0;
            const std::string& text = fields[at + 4];
            std::from_chars(text.data(), text.data() + text.size(), duration);
            steps_log.push_back({fields[at], fields[at + 1], fields[at + 2], fields[at + 3], duration});
        }
        generated_files.insert(generated_files.end(), fields.begin() + std::ptrdiff_t(at), fields.end());
    }

    bool inputs_present(const std::string& step) const {
        for (const std::string& name : step_config(step).input)
            if (!files::exists(name)) return false;
        return true;
    }

    bool execute_step(const std::string& step) {
        const StepConfig& config = step_config(step);
        std::cout << "\n"
                  << std::string(60, '=') << "\n步骤: " << step << " - " << config.description << "\n"
                  << std::string(60, '=') << "\n";
        batch::report_stage(step);
        if (!check_files_exist(config.input, "输入文件")) {
            log_step(step, "error", "输入文件检查失败");
            return false;
        }
        std::vector<std::string> checked = config.output;
        checked.insert(checked.end(), config.also_checked.begin(), config.also_checked.end());
        std::vector<std::optional<files::Identity>> before;
        for (const auto& name : checked) before.push_back(files::identity(name));
        std::vector<std::optional<files::Identity>> before_optional;
        for (const auto& name : config.fresh_if_present) before_optional.push_back(files::identity(name));
        auto started = std::chrono::steady_clock::now();
        bool returned = run_stage_module(step, config.needs_json_arg);
        double duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The next stage parses the document again, and this one's copy need not stay in memory.
        platform::json::forget_loaded();
        // What the stage freed goes back to the system before the next one grows.
        platform::release_free_memory();
        if (!returned) {
            log_step(step, "error", "脚本执行失败，耗时 " + two_decimals(duration) + "秒", duration);
            return false;
        }
        if (!check_outputs_written(checked, before) ||
            !check_optional_outputs_written(config.fresh_if_present, before_optional)) {
            log_step(step, "error", "输出文件检查失败", duration);
            return false;
        }
        log_step(step, "success", "执行成功，耗时 " + two_decimals(duration) + "秒", duration);
        generated_files.insert(generated_files.end(), config.output.begin(), config.output.end());
        return true;
    }

    // A stage's exit request (platform::ProgramExit) passes through untouched, and the
    // argument list is then left as the stage saw it.
    bool run_stage_module(const std::string& step, bool pass_json_arg = true) {
        const StepConfig& config = step_config(step);
        std::vector<std::string> saved = platform::argv::list();
        std::string script = saved.empty() ? platform::argv::program_command() : saved[0];
        if (pass_json_arg) {
            platform::argv::set({script, well_data_json});
            std::cout << "[执行] 模块: " << step << " (参数: " << well_data_json << ")\n";
        } else {
            platform::argv::set({script});
            std::cout << "[执行] 模块: " << step << " (无参数)\n";
        }
        std::cout.flush();
        try {
            config.entry();
        } catch (const std::exception& error) {
            stage_too_large = dynamic_cast<const platform::PictureTooLarge*>(&error) != nullptr;
            platform::argv::set(std::move(saved));
            std::cout << "[失败] 执行模块 " << step << " 时发生异常: " << platform::message_of(error)
                      << std::endl;
            platform::write_trace("模块 " + step, error);
            return false;
        }
        platform::argv::set(std::move(saved));
        std::cout << "[成功] 模块 " << step << " 执行成功\n";
        return true;
    }

    bool check_files_exist(const std::vector<std::string>& names, const std::string& kind = "文件") {
        std::vector<std::string> missing;
        for (const auto& name : names)
            if (!files::exists(name)) missing.push_back(name);
        if (!missing.empty()) {
            std::cout << "[失败] 缺少" << kind << ": " << joined(missing) << "\n";
            return false;
        }
        std::cout << "[成功] 所有" << kind << "检查通过\n";
        return true;
    }

    // An output counts only when this run wrote it: a new, regular, non-empty file where the
    // stage began with `before` (an earlier run's file, or nothing).
    bool check_outputs_written(const std::vector<std::string>& names,
                               const std::vector<std::optional<files::Identity>>& before) {
        std::vector<std::string> missing, stale, unusable;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::optional<files::Identity> now = files::identity(names[i]);
            if (!now)
                missing.push_back(names[i]);
            else if (!now->regular || now->size == 0)
                unusable.push_back(names[i]);
            else if (before[i] && *before[i] == *now)
                stale.push_back(names[i]);
        }
        if (!missing.empty()) std::cout << "[失败] 缺少输出文件: " << joined(missing) << "\n";
        if (!stale.empty())
            std::cout << "[失败] 输出文件不是本次运行生成的（旧文件）: " << joined(stale) << "\n";
        if (!unusable.empty()) std::cout << "[失败] 输出文件不是非空的普通文件: " << joined(unusable) << "\n";
        if (!missing.empty() || !stale.empty() || !unusable.empty()) return false;
        std::cout << "[成功] 所有输出文件检查通过\n";
        return true;
    }

    // An earlier run's table of a topic this run did not write would be drawn as this run's.
    bool check_optional_outputs_written(const std::vector<std::string>& names,
                                        const std::vector<std::optional<files::Identity>>& before) {
        std::vector<std::string> stale;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::optional<files::Identity> now = files::identity(names[i]);
            if (now && (!now->regular || (before[i] && *before[i] == *now))) stale.push_back(names[i]);
        }
        if (stale.empty()) return true;
        std::cout << "[失败] 输出文件不是本次运行生成的（旧文件）: " << joined(stale) << "\n";
        return false;
    }

    void log_step(const std::string& step, const std::string& status, const std::string& message = "",
                  double duration = 0) {
        LogEntry entry{local_time(Clock::now(), "%H:%M:%S"), step, status, message, duration};
        std::cout << line_of(entry) << "\n";
        steps_log.push_back(std::move(entry));
    }

    void generate_summary_report(Outcome outcome) {
        platform::console::show_everything();
        auto now = Clock::now();
        double total = std::chrono::duration<double>(now - start_time).count();
        std::cout << "\n"
                  << std::string(60, '=') << "\n流水线执行总结\n"
                  << std::string(60, '=') << "\n"
                  << "开始时间: " << date_time(start_time) << "\n"
                  << "结束时间: " << date_time(now) << "\n"
                  << "总耗时: " << two_decimals(total) << "秒\n"
                  << "输入文件: " << well_data_json << "\n"
                  << "执行状态: "
                  << (outcome == Outcome::success   ? "成功"
                      : outcome == Outcome::partial ? "部分成功"
                                                    : "失败")
                  << "\n";
        // Copied first: the summary's own lines are printed through the same watch.
        const std::vector<std::string> noted = marked.lines();
        if (!noted.empty()) {
            std::cout << "\n错误与警告:\n";
            for (const std::string& line : noted) std::cout << "  " << line << "\n";
        }
        std::cout << "\n步骤执行详情:\n";
        for (const auto& entry : steps_log) {
            std::cout << "  " << line_of(entry);
            if (entry.duration > 0) std::cout << " (" << two_decimals(entry.duration) << "s)";
            std::cout << "\n";
        }
        if (!generated_files.empty()) {
            std::cout << "\n生成的文件:\n";
            for (const auto& name : generated_files) {
                if (files::exists(name))
                    std::cout << "  [成功] " << name << " (" << files::size(name) << " bytes)\n";
                else
                    std::cout << "  [失败] " << name << " (未生成)\n";
            }
        }
        std::cout << "\n" << std::string(60, '=') << "\n";
    }

    std::string well_data_json;
    Clock::time_point start_time;
    std::vector<LogEntry> steps_log;
    std::vector<std::string> generated_files;
    std::vector<std::pair<std::string, StepConfig>> steps_config;
    // Whether the last stage that failed with an error failed for a picture too large to draw.
    bool stage_too_large = false;
    // The stages' failure and warning lines, repeated in the summary.
    platform::console::MarkedLines marked{std::cout, {"❌", "⚠️"}};

 private:
    const StepConfig& step_config(const std::string& step) const {
        for (const auto& [name, config] : steps_config)
            if (name == step) return config;
        throw platform::Failure("未知步骤: " + step);
    }

    static std::string line_of(const LogEntry& entry) {
        return "[" + entry.timestamp + "] " + (entry.status == "success" ? "[成功]" : "[失败]") + " " +
               entry.step + ": " + entry.message;
    }
};

namespace {

// The pictures of a format not chosen this time are an earlier run's: left there, they would pass
// for this run's. A folder of such a name is left alone.
void remove_pictures_of_other_formats() {
    std::vector<std::string> removed;
    for (const std::string picture : {"well_info.png", "well_structure_plot.png"}) {
        const std::vector<std::string> chosen = render::pictures::chosen_files(picture);
        const std::string stem = picture.substr(0, picture.size() - 4);
        for (const char* format : {".png", ".svg", ".pdf"}) {
            const std::string name = stem + format;
            if (std::find(chosen.begin(), chosen.end(), name) != chosen.end()) continue;
            struct stat info;
            if (::lstat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
            if (files::remove(name)) removed.push_back(name);
        }
    }
    if (!removed.empty()) std::cout << "✓ 已删除上次运行留下的未选格式图片: " << joined(removed) << "\n";
}

}  // namespace

namespace {

// A folder of the temporary folder, removed with its contents at the end.
class ScratchFolder {
 public:
    ScratchFolder() {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/well_structure_check_XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw platform::Failure("无法创建临时文件夹: " + files::errno_text(errno));
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

 private:
    std::string path_;
};

// Runs the data stage on the document, silently, in a scratch folder for its tables and without
// writing the document back, and gives its failure and warning lines; `refused` tells whether it
// ended the program.
std::vector<std::string> data_stage_lines(const std::string& path, bool& refused) {
    const ScratchFolder scratch;
    std::error_code ec;
    const std::string document = std::filesystem::absolute(path, ec).lexically_normal().string();
    platform::argv::set_run_document(document);
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || chdir(scratch.path().c_str()) != 0) {
        if (here >= 0) ::close(here);
        throw platform::Failure("无法进入临时文件夹: " + files::errno_text(errno));
    }
    std::vector<std::string> lines;
    refused = false;
    {
        const std::vector<std::string> saved = platform::argv::list();
        platform::argv::set({saved.empty() ? platform::argv::program_command() : saved[0], document});
        platform::console::MarkedLines quiet_errors(std::cerr, {}, false);
        platform::console::MarkedLines marked(std::cout, {"❌", "⚠️"}, false);
        try {
            data_process::main_without_write_back(document);
        } catch (const platform::ProgramExit&) {
            refused = true;
        } catch (const std::exception& error) {
            refused = true;
            std::cout << "❌ " << platform::message_of(error) << "\n";
        }
        platform::json::forget_loaded();
        std::cout.flush();
        lines = marked.lines();
        platform::argv::set(saved);
    }
    const int back = fchdir(here);
    ::close(here);
    if (back != 0) throw platform::Failure("无法回到原来的文件夹: " + files::errno_text(errno));
    return lines;
}

}  // namespace

// --check: the data stage's own verdict on the document, its failure and warning lines, and
// nothing written beside it. 0 when the stage accepts it (warnings apart).
int check_only(const std::string& path) {
    namespace json = platform::json;
    try {
        const json::Json document = json::load(path);
        if (!document.is_object()) throw json::wrong_kind("JSON 顶层", "字典", document);
        data_process::check_document_size(document);
    } catch (const json::FileMissing&) {
        std::cout << "错误: 输入文件 '" << path << "' 不存在\n";
        return 1;
    } catch (const std::exception& error) {
        std::cout << "❌ 井数据加载失败: " << platform::message_of(error) << "\n";
        return 1;
    }
    bool refused = false;
    std::vector<std::string> lines;
    try {
        lines = data_stage_lines(path, refused);
    } catch (const std::exception& error) {
        std::cout << "❌ 文档检查失败: " << platform::message_of(error) << "\n";
        return 1;
    }
    bool failed = refused;
    for (const std::string& line : lines) {
        std::cout << line << "\n";
        if (line.rfind("❌", 0) == 0) failed = true;
    }
    if (!failed) std::cout << "✓ 文档检查通过: " << path << "\n";
    return failed ? 1 : 0;
}

int run_single(const platform::options::Options& given, const std::string& command) {
    namespace options = platform::options;
    std::string path = given.document();
    options::set_current(given);
    platform::argv::set({command, path});

    std::cout << "井身结构图生成主程序\n" << std::string(50, '=') << "\n";
    try {
        platform::argv::require_document(path);
    } catch (const platform::ProgramExit& exit) {
        return exit.status;
    }
    if (given.output_dir) {
        try {
            path = from_current_folder(path);
            enter_output_folder(*given.output_dir);
        } catch (const platform::Failure& error) {
            std::cout << "错误: " << platform::message_of(error) << "\n";
            return 1;
        }
        platform::argv::set({command, path});
    }
    if (named_like_an_output(path)) {
        std::cout << "错误: 输入文件 '" << path << "' 与本程序的输出文件同名，运行会覆盖它；请换一个文件名\n";
        return 1;
    }

    InterruptGuard interrupt_guard;
    if (!lock_folder() || !lock_document(path)) return 1;
    remove_pictures_of_other_formats();
    try {
        WellStructurePipeline pipeline(path);
        const WellStructurePipeline::Outcome outcome = pipeline.run();
        platform::console::show_everything();  // the closing lines, also when no summary came
        if (outcome != WellStructurePipeline::Outcome::failed) {
            if (outcome == WellStructurePipeline::Outcome::success)
                std::cout << "\n井身结构图生成完成！\n请查看生成的文件:\n";
            else
                std::cout << "\n井身结构图已生成，但运行中有错误（见上方“错误与警告”）\n请查看生成的文件:\n";
            for (const auto& name : pipeline.generated_files)
                if (files::exists(name)) std::cout << "  " << name << "\n";
            return outcome == WellStructurePipeline::Outcome::success ? 0 : 1;
        }
        std::cout << "\n井身结构图生成失败！\n请检查错误信息并重试\n";
        return 1;
    } catch (const platform::ProgramExit& exit) {
        return exit.status;
    } catch (const std::exception& error) {
        platform::console::show_everything();
        std::cout << "\n程序执行异常: " << platform::message_of(error) << "\n";
        return 1;
    } catch (...) {
        platform::console::show_everything();
        std::cout << "\n程序执行异常: 未知错误\n";
        return 1;
    }
}

}  // namespace pipeline
