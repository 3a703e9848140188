#include "render/viewer.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "render/canvas.hpp"
#include "support/test_support.hpp"

// Last: the X headers define macros such as None that clash with names above.
#include <gdk/gdkx.h>

namespace {

// Sets or clears an environment variable for the object's lifetime.
class EnvVar {
 public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

 private:
    std::string name_;
    std::optional<std::string> old_;
};

bool on_path(const std::string& program) {
    return test_support::run_command("command -v " + program + " >/dev/null", "/").status == 0;
}

// A private X server on a free display number; killed with the object.
class VirtualScreen {
 public:
    VirtualScreen() {
        for (int number = 90 + int(getpid() % 50); number < 200; ++number) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (test_support::file_exists(lock)) continue;
            std::string display(1, ':');
            display += std::to_string(number);
            const pid_t pid = fork();
            if (pid == 0) {
                // The server never outlives the test, however the test ends.
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            pid_ = pid;
            number_ = number;
            name_ = display;
            // Ready once a client can connect.
            for (int i = 0; i < 100; ++i) {
                if (test_support::run_command("DISPLAY=" + name_ + " xdpyinfo >/dev/null 2>&1", "/").status ==
                    0)
                    return;
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {  // lost the race for this number
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid_ > 0) stop();
        }
    }
    ~VirtualScreen() { stop(); }
    bool ready() const { return pid_ > 0; }
    const std::string& name() const { return name_; }

 private:
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        // A server that could not clean up leaves its lock and socket; they are ours to remove.
        const std::string number = std::to_string(number_);
        std::remove(("/tmp/.X" + number + "-lock").c_str());
        std::remove(("/tmp/.X11-unix/X" + number).c_str());
    }
    pid_t pid_ = -1;
    int number_ = -1;
    std::string name_;
};

// Waits up to `limit` for the child; its exit status, or nullopt when it is still running.
std::optional<int> wait_for(pid_t child, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

struct Shot {
    int width = 0, height = 0;
    int levels = 0;  // distinct grey levels among a sparse sample of the pixels
};

Shot screenshot(GdkDisplay* display, unsigned long xid) {
    Shot result;
    GdkWindow* window = gdk_x11_window_foreign_new_for_display(display, xid);
    if (!window) return result;
    const int width = gdk_window_get_width(window), height = gdk_window_get_height(window);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, width, height);
    g_object_unref(window);
    if (!shot) return result;
    result.width = width;
    result.height = height;
    bool seen[256] = {};
    const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; x += 3) {
            const guchar* p = pixels + y * stride + x * channels;
            const int level = (p[0] + p[1] + p[2]) / 3;
            if (!seen[level]) ++result.levels;
            seen[level] = true;
        }
    g_object_unref(shot);
    return result;
}

}  // namespace

TEST(Viewer, WithoutADisplayPrintsTheSkipLineAndReturnsAtOnce) {
    EnvVar x11("DISPLAY", nullptr);
    EnvVar wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(render::viewer::display_available());
    test_support::CaptureStdout capture;
    render::viewer::show("/nonexistent/picture.png", "图");
    EXPECT_EQ(capture.text(), "⚠️ 未检测到图形显示环境，跳过图片窗口显示\n");
}

TEST(Viewer, AnUnreachableDisplayAlsoGivesTheSkipLine) {
    // GTK is initialised at most once per process, so the attempt runs in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DISPLAY", ":987", 1);
        unsetenv("WAYLAND_DISPLAY");
        try {
            test_support::CaptureStdout capture;
            render::viewer::show("/nonexistent/picture.png", "图");
            _exit(capture.text() == "⚠️ 未检测到图形显示环境，跳过图片窗口显示\n" ? 0
                                                                                                         : 1);
        } catch (...) {
            _exit(2);
        }
    }
    const auto status = wait_for(child, std::chrono::seconds(10));
    if (!status) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    ASSERT_TRUE(status.has_value()) << "show() hung on an unreachable display";
    EXPECT_EQ(*status, 0) << "the output was not exactly the skip line";
}

// What a window manager's close button sends: a WM_DELETE_WINDOW request.
bool press_close_button(const std::string& display_name, unsigned long xid) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, xid, False, NoEventMask, &event) != 0;
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}

TEST(Viewer, ShowsThePictureUntilEscapeQOrTheCloseButtonEndsIt) {
    for (const char* tool : {"Xvfb", "xdotool", "xdpyinfo"})
        ASSERT_TRUE(on_path(tool)) << tool << " is not installed (scripts/install-deps installs it)";
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server could be started";

    test_support::TempDir dir;
    const std::string picture = dir.file("picture.png");
    {
        // Taller than the screen, so the window has to scale it down.
        render::canvas::Figure figure(6, 5);
        figure.set_limits(0, 6, 0, 5);
        render::canvas::ShapeStyle style;
        style.face = render::canvas::parse_color("lightblue");
        figure.rectangle(1, 1, 2, 2, style);
        figure.line({0, 0}, {6, 5}, {render::canvas::parse_color("red"), 3.0});
        figure.save_png(picture);
    }
    auto key = [&](const char* name) {
        return [&screen, name](unsigned long xid) {
            const std::string command =
                "DISPLAY=" + screen.name() + " xdotool key --window " + std::to_string(xid) + " " + name;
            // Its status is no guide: without a window manager xdotool reports a focus oddity.
            test_support::run_command(command, "/");
            return true;
        };
    };
    struct Closing {
        const char* what;
        std::function<bool(unsigned long)> act;
    };
    const Closing closings[] = {
        {"Escape", key("Escape")},
        {"q", key("q")},
        {"Q", key("Q")},
        {"the close button", [&](unsigned long xid) { return press_close_button(screen.name(), xid); }},
    };
    int round = 0;
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.what);
        const std::string title =
            "井身结构图 viewer test " + std::to_string(getpid()) + "-" + std::to_string(round++);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("DISPLAY", screen.name().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            try {
                render::viewer::show(picture, title);
                _exit(0);
            } catch (...) {
                _exit(2);  // never back into the test runner
            }
        }

        const auto found = test_support::run_command("DISPLAY=" + screen.name() +
                                                         " timeout 10 xdotool search --sync --name '" +
                                                         title + "' | head -n 1",
                                                     "/");
        const std::string window_id = found.output.substr(0, found.output.find('\n'));
        EXPECT_FALSE(window_id.empty()) << found.output;

        if (!window_id.empty()) {
            const unsigned long xid = std::stoul(window_id);
            Shot shot;
            if (GdkDisplay* display = gdk_display_open(screen.name().c_str())) {
                for (int i = 0; i < 50 && shot.levels < 3; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    shot = screenshot(display, xid);
                }
                gdk_display_close(display);
            }
            EXPECT_GE(shot.levels, 3) << "the window shows no picture";
            // 1800 x 1500 pixels, scaled into the 1280 x 1024 screen with the aspect kept.
            EXPECT_LE(shot.width, 1280);
            EXPECT_LE(shot.height, 1024);
            EXPECT_GT(shot.height, 600);
            EXPECT_NEAR(double(shot.width) / shot.height, 1.2, 0.02);
            // Still open until asked.
            EXPECT_FALSE(wait_for(child, std::chrono::milliseconds(200)).has_value());
            EXPECT_TRUE(closing.act(xid));
        }
        auto status = wait_for(child, std::chrono::seconds(5));
        if (!status) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        ASSERT_TRUE(status.has_value()) << "the window did not close";
        EXPECT_EQ(*status, 0);
    }
}
