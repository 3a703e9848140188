// SPDX-License-Identifier: Apache-2.0
// What the window costs on a very large plot: the time and peak memory of decoding its fitted
// overview and the parts a zoomed window shows, each in a process of its own.
//
//   well_structure_viewer_bench [width height]   (default 24000 16000)
// Internal: well_structure_viewer_bench --decode KIND PATH  (decodes once, prints the seconds)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "render/png.hpp"
#include "render/viewer_view.hpp"

namespace fs = std::filesystem;
namespace png = render::png;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

// The screen room a window has on a 1280 x 1024 display.
constexpr int kRoomWidth = 1260, kRoomHeight = 984;

// The part the window decodes for `view`, as it asks for it.
std::optional<png::Image> decode_wanted(const std::string& path, const render::viewer::View& view) {
    const render::viewer::View::Patch box = view.wanted();
    const double s = view.scale();
    return png::read_region(
        path, {box.x0 / s, box.y0 / s, box.x1 / s, box.y1 / s, box.x1 - box.x0, box.y1 - box.y0});
}

int decode(const std::string& kind, const std::string& path) {
    const auto [width, height] = png::read_size(path);
    const auto start = Clock::now();
    const png::Image overview = png::read_scaled(path, kRoomWidth, kRoomHeight);
    render::viewer::View view(width, height, overview.width, overview.height);
    if (kind == "own_pixels_bottom_right") {
        while (view.zoom_at(render::viewer::View::kStep, overview.width, overview.height)) {
        }
        if (!decode_wanted(path, view)) return 1;
    } else if (kind == "quarter_middle") {
        view.zoom_at(0.25 / view.scale(), overview.width / 2.0, overview.height / 2.0);
        if (!decode_wanted(path, view)) return 1;
    } else if (kind != "overview") {
        return 2;
    }
    std::printf("%.3f\n", std::chrono::duration<double>(Clock::now() - start).count());
    return 0;
}

struct Sample {
    double seconds = 0;
    long max_rss_kb = 0;
};

Sample spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const fs::path out = fs::temp_directory_path() / ("ws-viewer-bench-" + std::to_string(getpid()) + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    Sample s;
    std::ifstream(out) >> s.seconds;
    fs::remove(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
    s.max_rss_kb = usage.ru_maxrss;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--decode") return decode(argv[2], argv[3]);
    const int width = argc > 2 ? std::atoi(argv[1]) : 24000, height = argc > 2 ? std::atoi(argv[2]) : 16000;
    const fs::path picture =
        fs::temp_directory_path() / ("ws-viewer-bench-" + std::to_string(getpid()) + ".png");
    // A drawing-like picture: white with a grid of thin lines.
    png::RowSource rows;
    rows.width = width;
    rows.height = height;
    rows.channels = 3;
    rows.rows = [width](int first, int last, std::uint8_t* out, std::size_t stride) {
        for (int y = first; y < last; ++y) {
            std::uint8_t* row = out + std::size_t(y - first) * stride;
            const bool line = y % 100 == 0;
            for (int x = 0; x < width; ++x) std::memset(row + 3 * x, line || x % 100 == 0 ? 40 : 255, 3);
        }
    };
    png::write(picture.string(), rows, 300, 1);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::printf("\n图片 %d × %d 像素 (整张 RGB %.0f MB)，文件 %.1f MB\n", width, height,
                3.0 * width * height / (1 << 20), fs::file_size(picture) / double(1 << 20));
    std::printf("%-28s %12s %14s\n", "窗口读取", "耗时(s)", "峰值内存(MB)");
    for (const char* kind : {"overview", "quarter_middle", "own_pixels_bottom_right"}) {
        const Sample s = spawn({self, "--decode", kind, picture.string()});
        std::printf("%-28s %12.2f %14.1f\n", kind, s.seconds, s.max_rss_kb / 1024.0);
    }
    std::printf("每项在单独的进程中运行；放大后的部分包括窗口周围各半个窗口。\n");
    fs::remove(picture);
    return 0;
}
