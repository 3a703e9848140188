// SPDX-License-Identifier: Apache-2.0
// Benchmark of the pipeline: the whole program and each stage alone, on the bundled examples,
// on offshore wells of the North Sea kind and on generated large wells. Prints median wall time
// and peak resident memory, each picture stage's time against the floor of merely encoding its
// picture, the deviated well again while a second process keeps every core busy, the large
// plot as PDF and SVG, and whether each target is met.
//
//   well_structure_bench [runs] [well ...]   (all wells when none is named)
// Internal: well_structure_bench --stage NAME --result FILE [--format png|svg|pdf]
//           (runs one stage in the cwd)
//           well_structure_bench --document NAME  (prints a generated document)
//           well_structure_bench --burn  (keeps every core busy until it is ended)
//           well_structure_bench --check-documents  (runs the program on every generated well)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Location/Location.hpp"
#include "data_process/data_process.hpp"
#include "large_well.hpp"
#include "platform/argv.hpp"
#include "platform/errors.hpp"
#include "platform/options.hpp"
#include "plot_well/plot_well.hpp"
#include "print_inf/print_inf.hpp"
#include "render/png.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// POSIX leaves this declaration to the program. spawn_in copies the list, minus the display
// variables, for each child it starts.
extern char** environ;

namespace {

// What one child process cost: wall time from just before the spawn until it is reaped, and its
// peak resident size, which Linux reports in kilobytes.
struct Sample {
    double seconds = 0;
    long max_rss_kb = 0;
};

int run_stage(const std::string& name, const std::string& result_file, const std::string& format) {
    platform::options::Options options;
    options.formats = {format};
    options.no_window = true;
    platform::options::set_current(options);
    platform::argv::set({"well_structure", "well_data.json"});
    if (name == "print_inf") platform::argv::set({"well_structure"});
    auto start = Clock::now();
    try {
        if (name == "data_process")
            data_process::main();
        else if (name == "print_inf")
            print_inf::main();
        else if (name == "location")
            Location::main();
        else if (name == "plot")
            plot_well::main();
        else
            return 2;
    } catch (const platform::ProgramExit& exit) {
        return exit.status;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::ofstream(result_file) << seconds << "\n";
    return 0;
}

// Starts a program in `dir` with its output discarded and no display.
pid_t start_in(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        env_store.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::cerr << "无法启动 " << args[0] << "\n";
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a program in `dir` with its output discarded and no display; wall time and peak RSS.
Sample spawn_in(const std::vector<std::string>& args, const std::string& dir) {
    auto start = Clock::now();
    const pid_t pid = start_in(args, dir);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Sample s;
    s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    s.max_rss_kb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << args[0] << " 在 " << dir << " 中失败，状态 " << status << "\n";
        std::exit(1);
    }
    return s;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The link holds an absolute path, which still works after the child has changed into the folder
// of its well.
std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

struct Row {
    std::string well, what;
    double seconds;
    long max_rss_kb;
    double floor_seconds = 0;  // 0 when not a picture stage
    std::string picture = {};  // the stage's picture, for the floor
};

double encode_floor(const std::string& picture, int runs) {
    render::png::Image image = render::png::read(picture);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        auto bytes = render::png::encode(image, 300.0);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (bytes.empty()) std::exit(1);
    }
    return median(times);
}

// Keeps every core busy until the process is ended; ends with the benchmark.
int burn() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        threads.emplace_back([] {
            volatile std::uint64_t spin = 0;
            for (;;) spin = spin + 1;
        });
    for (auto& t : threads) t.join();
    return 0;
}

// A fixed amount of work on one thread: its time with every core busy against its quiet time is
// the most any program can keep under that load.
int spin() {
    volatile std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < 60'000'000; ++i) sum = sum + i * i;
    return 0;
}

const Row* find_row(const std::vector<Row>& rows, const std::string& well, const std::string& what) {
    for (const auto& r : rows)
        if (r.well == well && r.what == what) return &r;
    return nullptr;
}

}  // namespace

// Every generated well runs through the whole program: a document the program came to refuse
// would otherwise only show when the benchmark stops on it.
int check_documents() {
    fs::path base = fs::temp_directory_path() / ("ws-bench-check-" + std::to_string(getpid()));
    int failed = 0;
    for (const auto& [name, document] : generated_documents()) {
        const fs::path dir = base / name;
        fs::create_directories(dir);
        std::ofstream(dir / "well_data.json") << document;
        int status = 0;
        waitpid(start_in({WS_EXECUTABLE, "well_data.json"}, dir.string()), &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::cerr << name << " 运行失败，状态 " << status << "\n";
            failed = 1;
        }
    }
    fs::remove_all(base);
    return failed;
}

int main(int argc, char** argv) {
    if ((argc == 5 || argc == 7) && std::string(argv[1]) == "--stage")
        return run_stage(argv[2], argv[4], argc == 7 ? argv[6] : "png");
    if (argc == 2 && std::string(argv[1]) == "--burn") return burn();
    if (argc == 2 && std::string(argv[1]) == "--spin") return spin();
    if (argc == 2 && std::string(argv[1]) == "--check-documents") return check_documents();
    if (argc == 3 && std::string(argv[1]) == "--document") {
        for (const auto& [well, document] : generated_documents())
            if (well == argv[2]) {
                std::cout << document;
                return 0;
            }
        return 2;
    }
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::vector<std::string> chosen(argv + std::min(argc, 2), argv + argc);

    const std::string exe = WS_EXECUTABLE;
    const std::string self = self_path();
    fs::path base = fs::temp_directory_path() / ("ws-bench-" + std::to_string(getpid()));
    fs::create_directories(base);

    struct Case {
        std::string name, document;
    };
    std::vector<Case> cases;
    for (const char* name : {"straight_well", "deviated_well", "horizontal_well", "production_well"}) {
        std::ifstream in(std::string(WS_SOURCE_DIR) + "/examples/" + name + ".json");
        cases.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
    }
    for (auto& [name, document] : generated_documents()) cases.push_back({name, document});
    if (!chosen.empty())
        std::erase_if(cases, [&](const Case& c) {
            return std::find(chosen.begin(), chosen.end(), c.name) == chosen.end();
        });

    std::vector<Row> rows;
    auto whole_runs = [&](const Case& c, const fs::path& dir, const std::string& what) {
        auto reset_document = [&] { std::ofstream(dir / "well_data.json") << c.document; };
        // After one warm-up run.
        reset_document();
        spawn_in({exe, "well_data.json"}, dir);
        std::vector<double> times;
        long rss = 0;
        for (int i = 0; i < runs; ++i) {
            reset_document();
            Sample s = spawn_in({exe, "well_data.json"}, dir);
            times.push_back(s.seconds);
            rss = std::max(rss, s.max_rss_kb);
        }
        rows.push_back({c.name, what, median(times), rss});
    };
    auto stage_runs = [&](const Case& c, const fs::path& dir, const std::string& stage,
                          const std::string& format, const std::string& what) {
        std::vector<double> stage_times;
        long stage_rss = 0;
        std::string result = (dir / "stage_time.txt").string();
        for (int i = 0; i <= runs; ++i) {
            Sample s =
                spawn_in({self, "--stage", stage, "--result", result, "--format", format}, dir.string());
            double inner = 0;
            std::ifstream(result) >> inner;
            if (i > 0) stage_times.push_back(inner);  // the first run warms the caches
            stage_rss = std::max(stage_rss, s.max_rss_kb);
        }
        // The floor is measured once every process has run: a child inherits the peak
        // memory of its parent, which reading the pictures back would raise.
        std::string picture;
        if (format == "png" && stage == "print_inf") picture = (dir / "well_info.png").string();
        if (format == "png" && stage == "plot") picture = (dir / "well_structure_plot.png").string();
        rows.push_back({c.name, what, median(stage_times), stage_rss, 0, picture});
    };

    std::uintmax_t large_png_bytes = 0, large_svg_bytes = 0;
    for (const auto& c : cases) {
        fs::path dir = base / c.name;
        fs::create_directories(dir);
        whole_runs(c, dir, "整个流水线");
        for (const char* stage : {"data_process", "print_inf", "location", "plot"})
            stage_runs(c, dir, stage, "png", stage);
        if (c.name == "large_horizontal_well") {
            large_png_bytes = fs::file_size(dir / "well_structure_plot.png");
            stage_runs(c, dir, "plot", "pdf", "plot (PDF)");
            stage_runs(c, dir, "plot", "svg", "plot (SVG)");
            large_svg_bytes = fs::file_size(dir / "well_structure_plot.svg");
            // The same PDF without the fill's dots: what the dots alone cost Cairo's one thread.
            const Case no_fill{c.name, without_fill(c.document)};
            const fs::path no_fill_dir = base / (c.name + "-no-fill");
            fs::create_directories(no_fill_dir);
            std::ofstream(no_fill_dir / "well_data.json") << no_fill.document;
            spawn_in({exe, "well_data.json"}, no_fill_dir);
            stage_runs(no_fill, no_fill_dir, "plot", "pdf", "plot (PDF, 无填充点)");
        }
    }
    // The deviated well again, with every core kept busy by a second process; and the fixed
    // work of one thread, quiet and so loaded, for the floor of that ratio.
    auto spin_runs = [&] {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) times.push_back(spawn_in({self, "--spin"}, base.string()).seconds);
        return median(times);
    };
    double spin_quiet = 0, spin_loaded = 0;
    for (const auto& c : cases) {
        if (c.name != "deviated_well") continue;
        spin_quiet = spin_runs();
        const pid_t burner = start_in({self, "--burn"}, base.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        spin_loaded = spin_runs();
        whole_runs(c, base / c.name, "整个流水线 (满载)");
        kill(burner, SIGKILL);
        waitpid(burner, nullptr, 0);
    }

    for (auto& r : rows)
        if (!r.picture.empty()) r.floor_seconds = encode_floor(r.picture, runs);

    std::printf("\n%-22s %-18s %12s %12s %12s %8s\n", "井", "阶段", "中位耗时(ms)", "峰值内存(MB)",
                "编码下限(ms)", "倍数");
    for (const auto& r : rows) {
        std::printf("%-22s %-18s %12.1f %12.1f", r.well.c_str(), r.what.c_str(), r.seconds * 1000,
                    r.max_rss_kb / 1024.0);
        if (r.floor_seconds > 0)
            std::printf(" %12.1f %8.2f\n", r.floor_seconds * 1000, r.seconds / r.floor_seconds);
        else
            std::printf(" %12s %8s\n", "-", "-");
    }
    std::printf("\n每项取 %d 次运行的中位数（预热一次）；峰值内存为单个进程的最大常驻内存。\n", runs);
    if (large_png_bytes > 0)
        std::printf("large_horizontal_well 组合图: PNG %.1f MB，SVG %.1f MB\n", large_png_bytes / 1048576.0,
                    large_svg_bytes / 1048576.0);

    std::printf("\n目标:\n");
    auto verdict = [](bool met) { return met ? "达到" : "未达到"; };
    for (const auto& r : rows) {
        if (r.what != "整个流水线") continue;
        if (r.well == "deviated_well")
            std::printf("  %-22s 整个流水线 ≤ 27 ms: %.1f ms，%s\n", r.well.c_str(), r.seconds * 1000,
                        verdict(r.seconds <= 0.027));
        if (r.well.rfind("north_sea", 0) == 0)
            std::printf("  %-22s 整个流水线 ≤ 32 ms: %.1f ms，%s\n", r.well.c_str(), r.seconds * 1000,
                        verdict(r.seconds <= 0.032));
        if (r.well == "large_horizontal_well")
            std::printf("  %-22s 整个流水线 ≤ 300 ms 且峰值内存 < 80 MB: %.0f ms, %.1f MB，%s\n",
                        r.well.c_str(), r.seconds * 1000, r.max_rss_kb / 1024.0,
                        verdict(r.seconds <= 0.3 && r.max_rss_kb < 80 * 1024));
    }
    if (const Row* quiet = find_row(rows, "deviated_well", "整个流水线"))
        if (const Row* loaded = find_row(rows, "deviated_well", "整个流水线 (满载)"))
            std::printf("  %-22s 满载时 ≤ 1.5 倍空闲时: %.1f ms / %.1f ms = %.2f 倍，%s\n", "deviated_well",
                        loaded->seconds * 1000, quiet->seconds * 1000, loaded->seconds / quiet->seconds,
                        verdict(loaded->seconds <= 1.5 * quiet->seconds));
    if (spin_quiet > 0)
        std::printf("  %-22s (下限: 单线程定量计算满载时为空闲时的 %.2f 倍: %.1f ms / %.1f ms)\n", "",
                    spin_loaded / spin_quiet, spin_loaded * 1000, spin_quiet * 1000);
    if (const Row* png = find_row(rows, "large_horizontal_well", "plot"))
        if (const Row* pdf = find_row(rows, "large_horizontal_well", "plot (PDF)")) {
            std::printf(
                "  %-22s PDF ≤ 1.5 倍 PNG 耗时且峰值内存 < 120 MB: %.0f ms / %.0f ms = %.2f 倍, %.1f "
                "MB，%s\n",
                "large_horizontal_well", pdf->seconds * 1000, png->seconds * 1000,
                pdf->seconds / png->seconds, pdf->max_rss_kb / 1024.0,
                verdict(pdf->seconds <= 1.5 * png->seconds && pdf->max_rss_kb < 120 * 1024));
            if (const Row* bare = find_row(rows, "large_horizontal_well", "plot (PDF, 无填充点)"))
                std::printf(
                    "  %-22s (下限: Cairo 单线程写 PDF，单是填充点就需 %.0f ms = %.2f 倍 PNG 耗时；"
                    "不画填充点时 PDF 需 %.0f ms、%.1f MB)\n",
                    "", (pdf->seconds - bare->seconds) * 1000, (pdf->seconds - bare->seconds) / png->seconds,
                    bare->seconds * 1000, bare->max_rss_kb / 1024.0);
            std::printf("  %-22s SVG 不大于 PNG: %.1f MB / %.1f MB，%s\n", "large_horizontal_well",
                        large_svg_bytes / 1048576.0, large_png_bytes / 1048576.0,
                        verdict(large_svg_bytes <= large_png_bytes));
        }
    fs::remove_all(base);
    return 0;
}
