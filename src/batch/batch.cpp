// SPDX-License-Identifier: Apache-2.0
#include "batch/batch.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "batch/progress.hpp"
#include "batch/summary.hpp"
#include "batch/well_process.hpp"
#include "batch/wells.hpp"
#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"

namespace batch {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A stopped well gets this long to end on SIGTERM before its group is killed.
constexpr std::chrono::seconds kGrace{2};
constexpr std::chrono::milliseconds kTick{100};
const char* const kBatchLock = ".well_structure_batch.lock";

int core_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The signals the batch waits for instead of letting them end it. A signal the batch was
// started with ignored (for instance under nohup) stays ignored.
class BlockedSignals {
 public:
    BlockedSignals() {
        sigemptyset(&waited_);
        sigaddset(&waited_, SIGCHLD);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            sigaction(signal, nullptr, &current);
            if (current.sa_handler != SIG_IGN) sigaddset(&waited_, signal);
        }
        // Children must stay ours to reap.
        struct sigaction child_default {};
        child_default.sa_handler = SIG_DFL;
        sigemptyset(&child_default.sa_mask);
        sigaction(SIGCHLD, &child_default, &previous_child_);
        sigprocmask(SIG_BLOCK, &waited_, &original_);
    }
    ~BlockedSignals() {
        // Signals that came after the last wait are taken here, not delivered on unblocking.
        const timespec none{0, 0};
        while (sigtimedwait(&waited_, nullptr, &none) > 0) {
        }
        sigprocmask(SIG_SETMASK, &original_, nullptr);
        sigaction(SIGCHLD, &previous_child_, nullptr);
    }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

    // Waits up to `timeout`; gives the signal taken, or 0.
    int wait(std::chrono::milliseconds timeout) const {
        const timespec limit{0, static_cast<long>(timeout.count()) * 1000000L};
        int signal = sigtimedwait(&waited_, nullptr, &limit);
        return signal > 0 ? signal : 0;
    }
    const sigset_t& original() const { return original_; }

 private:
    sigset_t waited_, original_;
    struct sigaction previous_child_ {};
};

struct Running {
    std::size_t index;  // into the wells
    std::unique_ptr<WellProcess> process;
    Clock::time_point deadline;
    std::optional<Clock::time_point> kill_at;  // SIGKILL once a stop request is past its grace
    bool timed_out = false;
    bool stopped = false;  // by the user's interrupt
};

std::string joined(const std::vector<std::string>& names, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? separator : "") + names[i];
    return text;
}

// A link in the place of a file the batch writes is removed, so nothing is written through it
// (a link to the original document would otherwise be normalised through).
void unlink_if_link(const fs::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ::unlink(path.c_str());
}

// The first failure line of a well's console log, and the stage it was printed in; `partial`
// tells whether the run ended partly successful.
void first_failure(const fs::path& log, std::string& line, std::string& stage, bool& partial) {
    std::ifstream in(log);
    std::string text, current;
    const std::string banner = "步骤: ";
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text == "执行状态: 部分成功") partial = true;
        if (!line.empty()) continue;
        if (text.rfind(banner, 0) == 0) {
            current =
                text.substr(banner.size(), text.find(" - ") - std::min(text.find(" - "), banner.size()));
            continue;
        }
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string::npos || text.compare(start, 3, "❌") != 0) continue;
        line = text.substr(start);
        // A long line is cut at a character boundary.
        if (line.size() > 300) {
            std::size_t cut = 300;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
            line = line.substr(0, cut) + "…";
        }
        if (!current.empty()) stage = current;
    }
}

// Whether a few more descriptors are free: a well needs some to start, the batch some to copy
// its document.
bool descriptors_to_spare() {
    int probes[6];
    int opened = 0;
    bool spare = true;
    for (int& probe : probes) {
        probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (probe < 0) {
            spare = !(errno == EMFILE || errno == ENFILE);
            break;
        }
        ++opened;
    }
    for (int i = 0; i < opened; ++i) ::close(probes[i]);
    return spare;
}

class Batch {
 public:
    Batch(const platform::options::Options& options, const std::string& command, fs::path output,
          std::vector<Well> wells)
        : options_(options), command_(command), output_(std::move(output)), wells_(std::move(wells)) {
        const char* program = std::getenv("WS_BATCH_WELL_PROGRAM");  // a seam for the batch tests
        program_ = program && *program ? program : "/proc/self/exe";
        const int cores = core_count();
        jobs_ = static_cast<std::size_t>(std::max(1, options.jobs.value_or(cores)));
        jobs_ = std::min(jobs_, wells_.size());
        // The wells running side by side share the cores: each draws on its share, unless the
        // user chose the threads.
        if (!std::getenv("WS_THREADS"))
            environment_.push_back("WS_THREADS=" + std::to_string(std::max<std::size_t>(
                                                       1, static_cast<std::size_t>(cores) / jobs_)));
    }

    std::size_t jobs() const { return jobs_; }

    // Runs every well; false when the user interrupted.
    bool run_all(Progress& progress) {
        BlockedSignals signals;
        std::vector<Running> running;
        std::size_t next = 0;
        while (true) {
            while (!interrupted_ && running.size() < jobs_ && next < wells_.size()) {
                bool later = false;
                std::optional<Running> started =
                    start(next, signals.original(), progress, running.size(), later);
                // Fewer wells at once from now on; this one starts when another has ended.
                if (later) break;
                if (started) running.push_back(std::move(*started));
                ++next;
            }
            if (running.empty()) break;
            if (int signal = signals.wait(kTick); signal != 0 && signal != SIGCHLD)
                interrupt(running, progress);
            const auto now = Clock::now();
            for (auto it = running.begin(); it != running.end();) {
                if (it->process->finished()) {
                    finish(*it, progress);
                    it = running.erase(it);
                    continue;
                }
                if (!it->timed_out && !it->stopped && now >= it->deadline) {
                    it->timed_out = true;
                    it->process->signal_group(SIGTERM);
                    it->kill_at = now + kGrace;
                } else if (it->kill_at && now >= *it->kill_at) {
                    it->process->signal_group(SIGKILL);
                    it->kill_at.reset();
                }
                ++it;
            }
            progress.tick();
        }
        return !interrupted_;
    }

    // The wells that finished, in the order of the documents.
    std::vector<WellResult> finished_results() const {
        std::vector<WellResult> list;
        for (const auto& result : results_)
            if (result) list.push_back(*result);
        return list;
    }

 private:
    std::vector<std::string> child_args(const Well& well) const {
        std::vector<std::string> args{command_, "--no-window", "--format", joined(options_.formats, ",")};
        if (options_.check) args.push_back("--check");
        if (options_.page) args.insert(args.end(), {"--page", options_.page->text});
        // The run reads a copy of the document: a survey file beside the original is named for it.
        if (auto survey = survey_beside(well)) args.insert(args.end(), {"--survey", *survey});
        args.push_back("--");
        args.push_back(well.copy_name);
        return args;
    }

    static std::optional<std::string> survey_beside(const Well& well) {
        try {
            const platform::json::Json document = platform::json::load(well.source);
            const platform::json::Json* deviation = platform::json::find(document, "deviationData");
            const platform::json::Json* file =
                deviation != nullptr ? platform::json::find(*deviation, "surveyFile") : nullptr;
            if (file == nullptr || !file->is_string() || file->get<std::string>().empty())
                return std::nullopt;
            const fs::path path = file->get<std::string>();
            return (path.is_relative() ? fs::path(well.source).parent_path() / path : path).string();
        } catch (const std::exception&) {
            return std::nullopt;  // the run itself says what is wrong with the document
        }
    }

    std::optional<Running> start(std::size_t index, const sigset_t& mask, Progress& progress,
                                 std::size_t running, bool& later) {
        const Well& well = wells_[index];
        const fs::path folder = output_ / well.folder;
        try {
            if (!descriptors_to_spare()) throw ShortOfResources("打开的文件过多");
            std::error_code error;
            fs::create_directories(folder, error);
            if (error || !fs::is_directory(folder))
                throw platform::Failure(
                    "无法创建输出目录 '" + folder.string() +
                    "': " + (error ? platform::files::errno_text(error.value()) : std::string("不是目录")));
            const fs::path copy = folder / well.copy_name;
            unlink_if_link(copy);
            if (fs::equivalent(copy, well.source, error))
                throw platform::Failure("文档 '" + well.document + "' 就是井的输出目录中的副本，不能覆盖");
            platform::files::atomic_write(copy.string(), platform::files::read_all(well.source), false);
            Running entry{
                index,
                std::make_unique<WellProcess>(program_, child_args(well), environment_, folder.string(), mask),
                {},
                {},
                false,
                false};
            // A limit of a century is no limit; it also keeps the deadline inside the clock's range.
            const double limit = std::min(options_.timeout_seconds, 100.0 * 365 * 24 * 3600);
            entry.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(limit));
            return entry;
        } catch (const ShortOfResources& error) {
            if (running > 0) {
                jobs_ = running;
                later = true;
                progress.message("⚠️ 系统资源不足（" + std::string(error.what()) +
                                 "），同时运行的井减为 " + std::to_string(jobs_) + " 口");
                return std::nullopt;
            }
            progress.message("错误: 井 " + well.folder + " 无法启动: " + error.what());
            WellResult result{well.folder, well.document, Status::Failed, "", 0, 0, {}};
            record(index, result, progress);
            return std::nullopt;
        } catch (const std::exception& error) {
            progress.message("错误: 井 " + well.folder + " 无法启动: " + platform::message_of(error));
            WellResult result{well.folder, well.document, Status::Failed, "", 0, 0, {}};
            record(index, result, progress);
            return std::nullopt;
        }
    }

    void finish(Running& entry, Progress& progress) {
        const Well& well = wells_[entry.index];
        const int status = entry.process->wait_status();
        WellResult result{
            well.folder, well.document, Status::Failed, entry.process->stage(), 0, entry.process->seconds(),
            {}};
        if (entry.timed_out) {
            result.status = Status::TimedOut;
        } else if (WIFEXITED(status)) {
            result.status = WEXITSTATUS(status) == 0 ? Status::Passed : Status::Failed;
        } else if (WIFSIGNALED(status)) {
            result.status = Status::Crashed;
            result.signal = WTERMSIG(status);
        }
        if (result.status == Status::Passed) result.stage.clear();
        // A well that failed, or passed every stage with a failure line, is named by that line.
        if (result.status != Status::Passed) {
            bool partial = false;
            first_failure(output_ / well.folder / "run.log", result.first_error, result.stage, partial);
            if (partial && result.status == Status::Failed) result.status = Status::Partial;
        }
        if (result.status != Status::Passed) remove_leftover_temporaries((output_ / well.folder).string());
        // A well the interrupt stopped did not finish; one that passed meanwhile did.
        if (entry.stopped && result.status != Status::Passed) return;
        record(entry.index, result, progress);
    }

    void record(std::size_t index, const WellResult& result, Progress& progress) {
        if (results_.size() < wells_.size()) results_.resize(wells_.size());
        results_[index] = result;
        progress.well_finished(result);
    }

    // The first interrupt stops every running well gently, a second one at once.
    void interrupt(std::vector<Running>& running, Progress& progress) {
        const bool again = interrupted_;
        if (!again) progress.message("用户中断执行，正在停止运行中的井…");
        interrupted_ = true;
        for (auto& entry : running) {
            entry.stopped = !entry.timed_out;
            entry.process->signal_group(again ? SIGKILL : SIGTERM);
            if (!again) entry.kill_at = Clock::now() + kGrace;
        }
    }

    const platform::options::Options& options_;
    std::string command_;
    fs::path output_;
    std::vector<Well> wells_;
    std::string program_;
    std::vector<std::string> environment_;
    std::size_t jobs_ = 1;
    bool interrupted_ = false;
    std::vector<std::optional<WellResult>> results_;
};

}  // namespace

int run(const platform::options::Options& options, const std::string& command) {
    std::cout << "井身结构图批量生成\n" << std::string(50, '=') << "\n";
    const std::string output_dir = options.output_dir.value_or("wells");
    std::vector<Well> wells;
    fs::path output;
    try {
        wells = find_wells(options.positional, options.recursive, output_dir);
        if (wells.empty()) {
            std::cout << "错误: 给定的路径中没有找到文档 (*.json)\n";
            return 1;
        }
        std::error_code error;
        fs::create_directories(output_dir, error);
        if (error || !fs::is_directory(output_dir))
            throw platform::Failure(
                "无法创建输出目录 '" + output_dir +
                "': " + (error ? platform::files::errno_text(error.value()) : std::string("不是目录")));
        output = fs::absolute(output_dir, error).lexically_normal();
        if (error)
            throw platform::Failure("无法取得输出目录的路径: " + platform::files::errno_text(error.value()));
        // Two batches writing one folder would mix their wells' files and summaries.
        std::string lock_error;
        switch (platform::files::try_lock((output / kBatchLock).string(), lock_error)) {
            case platform::files::Lock::held:
                break;
            case platform::files::Lock::busy:
                throw platform::Failure("另一个批量运行正在写入输出目录 '" + output_dir +
                                        "'，请在它结束后重试");
            case platform::files::Lock::unusable:
                throw platform::Failure("无法使用锁文件 " + (fs::path(output_dir) / kBatchLock).string() +
                                        ": " + lock_error);
        }
    } catch (const platform::Failure& failure) {
        std::cout << "错误: " << failure.what() << "\n";
        return 1;
    }
    assign_folders(wells);

    const std::size_t total = wells.size();
    Batch batch(options, command, output, std::move(wells));
    std::cout << "文档: " << total << " 个，同时运行: " << batch.jobs() << " 口井，输出目录: " << output_dir
              << "\n"
              << std::flush;

    const auto started = Clock::now();
    Progress progress(std::cerr, total, ::isatty(STDERR_FILENO) == 1);
    const bool completed = batch.run_all(progress);
    progress.clear();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    const std::vector<WellResult> results = batch.finished_results();
    std::size_t passed = 0;
    for (const auto& result : results) passed += result.status == Status::Passed;
    const std::string summary_path = (output / "batch_summary.csv").string();

    platform::console::show_everything();
    std::cout << "\n" << std::string(60, '=') << "\n批量处理总结\n" << std::string(60, '=') << "\n";
    print_table(std::cout, results);
    std::cout << "\n共 " << total << " 口井: 成功 " << passed << "，失败 " << results.size() - passed;
    if (!completed) std::cout << "，未完成 " << total - results.size();
    std::cout << "\n总耗时: " << seconds_text(seconds) << "秒\n";
    bool saved = true;
    try {
        save_summary(summary_path, results);
        std::cout << "汇总表: " << (fs::path(output_dir) / "batch_summary.csv").string() << "\n";
    } catch (const platform::Failure& failure) {
        std::cout << "错误: 无法写入汇总表: " << failure.what() << "\n";
        saved = false;
    }
    std::cout << std::string(60, '=') << "\n";
    if (!completed) std::cout << "\n用户中断执行\n";
    std::cout << std::flush;
    return completed && saved && passed == total ? 0 : 1;
}

bool reports_stages() {
    static const bool in_batch = [] {
        const char* setting = std::getenv(kStageVariable);
        struct stat info;
        return setting && std::string(setting) == std::to_string(kStageDescriptor) &&
               ::fstat(kStageDescriptor, &info) == 0 && S_ISFIFO(info.st_mode);
    }();
    return in_batch;
}

void report_stage(const std::string& step) {
    if (!reports_stages()) return;
    const std::string line = step + "\n";
    ssize_t written = ::write(kStageDescriptor, line.data(), line.size());
    (void)written;
}

}  // namespace batch
