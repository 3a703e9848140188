// SPDX-License-Identifier: Apache-2.0
#include "render/viewer.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <tuple>
#include <string>

#include "platform/errors.hpp"
#include "render/png.hpp"
#include "render/viewer_module.hpp"

namespace render::viewer {

using platform::Failure;

namespace {

constexpr const char* kNoDisplay = "⚠️ 未检测到图形显示环境，跳过图片窗口显示";
constexpr const char* kModuleName = "libws_viewer.so";

bool display_named() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// What the loader said, in words a user can act on: most often GTK is not installed (the
// package only recommends it).
std::string load_problem(const std::string& module_path, const char* reason) {
    if (!reason) return "未知错误";
    std::string text = reason;
    if (text.rfind(module_path + ": ", 0) == 0) text.erase(0, module_path.size() + 2);
    const std::size_t colon = text.find(": cannot open shared object file");
    if (colon == std::string::npos) return text;
    const std::string library = text.substr(0, colon);
    std::string problem = "缺少共享库 " + library;
    if (library.rfind("libgtk-3", 0) == 0 || library.rfind("libgdk", 0) == 0)
        problem += "，图片窗口需要 GTK 3 (软件包 libgtk-3-0)";
    return problem;
}

struct Module {
    decltype(&ws_viewer_open) open = nullptr;
    decltype(&ws_viewer_show) show = nullptr;
    std::string problem;  // why it could not be loaded
};

// Next to the executable in the build tree, in ../lib/well-structure/ when installed. Loaded
// once and never unloaded: GTK cannot be.
const Module& module() {
    static const Module loaded = [] {
        Module m;
        std::error_code ignored;
        const std::filesystem::path exe_dir =
            std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
        const std::filesystem::path candidates[] = {exe_dir / kModuleName,
                                                    exe_dir / ".." / "lib" / "well-structure" / kModuleName};
        void* handle = nullptr;
        for (const auto& candidate : candidates) {
            if (!std::filesystem::exists(candidate, ignored)) continue;
            handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                m.problem = candidate.string() + ": " + load_problem(candidate.string(), dlerror());
                return m;
            }
            break;
        }
        if (!handle) {
            m.problem =
                "未找到 " + candidates[0].string() + " 或 " + candidates[1].lexically_normal().string();
            return m;
        }
        m.open = reinterpret_cast<decltype(&ws_viewer_open)>(dlsym(handle, "ws_viewer_open"));
        m.show = reinterpret_cast<decltype(&ws_viewer_show)>(dlsym(handle, "ws_viewer_show"));
        if (!m.open || !m.show) m.problem = "图片窗口模块不完整";
        return m;
    }();
    return loaded;
}

struct Screen {
    int width = 0, height = 0;
};

// The room a window may take, once the display could be opened.
std::optional<Screen> screen() {
    if (!display_named()) return std::nullopt;
    static const std::optional<Screen> opened = []() -> std::optional<Screen> {
        if (!module().open || !module().show) return std::nullopt;
        Screen s;
        if (!module().open(&s.width, &s.height)) return std::nullopt;
        return s;
    }();
    return opened;
}

// The window's worker asks for the parts it shows; nothing may be thrown back across.
extern "C" int decode_part(void* context, double x0, double y0, double x1, double y1, int width, int height,
                           unsigned char* out, int (*keep_going)(void*), void* token) {
    try {
        const std::optional<png::Image> part =
            png::read_region(*static_cast<const std::string*>(context), {x0, y0, x1, y1, width, height},
                             [&] { return keep_going(token) != 0; });
        if (!part) return 1;
        std::memcpy(out, part->pixels.data(), part->pixels.size());
        return 0;
    } catch (...) {
        return 1;
    }
}

}  // namespace

bool display_available() { return screen().has_value(); }

void show(const std::string& png_path, const std::string& title) {
    if (display_named() && (!module().open || !module().show)) {
        std::cout << "⚠️ 无法加载图片窗口模块（" << module().problem << "），跳过图片窗口显示"
                  << std::endl;
        return;
    }
    const std::optional<Screen> room = screen();
    if (!room) {
        std::cout << kNoDisplay << std::endl;
        return;
    }
    // Shrunk while it is read, and any part of it decoded at the scale it is shown at: a large
    // plot never has to be whole in memory.
    png::Image overview;
    ws_viewer_picture picture{};
    try {
        std::tie(picture.width, picture.height) = png::read_size(png_path);
        overview = png::read_scaled(png_path, room->width, room->height);
    } catch (const Failure& e) {
        throw Failure("无法打开图片 " + png_path + ": " + e.what());
    }
    picture.overview = overview.pixels.data();
    picture.overview_width = overview.width;
    picture.overview_height = overview.height;
    picture.overview_stride = overview.width * 3;
    picture.decode = decode_part;
    picture.context = const_cast<std::string*>(&png_path);
    char error[256] = {};
    if (module().show(title.c_str(), &picture, error, sizeof error) != 0)
        throw Failure("无法显示图片 " + png_path + ": " + error);
}

}  // namespace render::viewer
