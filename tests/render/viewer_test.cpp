// SPDX-License-Identifier: Apache-2.0
#include "render/viewer.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "render/canvas.hpp"
#include "render/png.hpp"
#include "render/viewer_view.hpp"
#include "support/test_support.hpp"
#include "support/virtual_screen.hpp"

// Last: the X headers define macros such as None that clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using test_support::VirtualScreen;
namespace png = render::png;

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

// Limits that only catch a hang: nothing waits for them on a working window.
constexpr auto kPatience = std::chrono::seconds(60);

// The window of viewer::show in a child process (GTK is initialised once per process), with the
// line the window writes each time it has shown a new view whole.
class ShownPicture {
 public:
    ShownPicture(const std::string& display, const std::string& picture, const std::string& title) {
        int ends[2];
        if (pipe(ends) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            close(ends[0]);
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("WS_VIEWER_REPORT_FD", std::to_string(ends[1]).c_str(), 1);
            try {
                test_support::CaptureStdout quiet;
                render::viewer::show(picture, title);
                const bool skipped = quiet.text().find("跳过") != std::string::npos;
                _exit(skipped ? 3 : 0);
            } catch (...) {
                _exit(2);  // never back into the test runner
            }
        }
        close(ends[1]);
        reports_ = ends[0];
    }
    ~ShownPicture() {
        if (child_ > 0 && !exited_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (reports_ >= 0) close(reports_);
    }
    ShownPicture(const ShownPicture&) = delete;
    ShownPicture& operator=(const ShownPicture&) = delete;

    bool started() const { return child_ > 0; }
    // The next view shown whole, "scale=… x=… y=…"; empty when the window went away first.
    std::string next_view() {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            pollfd ready{reports_, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            char c = 0;
            if (read(reports_, &c, 1) != 1) return "";
            if (c == '\n') return line;
            line += c;
        }
        return "";
    }
    std::optional<int> exit_status(std::chrono::milliseconds limit) {
        const std::optional<int> status = wait_for(child_, limit);
        exited_ = status.has_value();
        return status;
    }

 private:
    pid_t child_ = -1;
    int reports_ = -1;
    bool exited_ = false;
};

std::string window_named(const VirtualScreen& screen, const std::string& title) {
    const auto found = test_support::run_command(
        "DISPLAY=" + screen.name() + " timeout 60 xdotool search --sync --name '" + title + "' | head -n 1",
        "/");
    return found.output.substr(0, found.output.find('\n'));
}

void xdotool(const VirtualScreen& screen, const std::string& arguments) {
    // Its status is no guide: without a window manager xdotool reports a focus oddity.
    test_support::run_command("DISPLAY=" + screen.name() + " xdotool " + arguments + " 2>/dev/null", "/");
}

// What the window shows, as RGB.
png::Image screenshot(const VirtualScreen& screen, unsigned long xid) {
    png::Image shot;
    Display* display = XOpenDisplay(screen.name().c_str());
    if (!display) return shot;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, xid, &attributes)) {
        XImage* image = XGetImage(display, xid, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (image) {
            shot.width = attributes.width;
            shot.height = attributes.height;
            shot.channels = 3;
            shot.pixels.reserve(std::size_t(shot.width) * shot.height * 3);
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    shot.pixels.push_back(std::uint8_t(pixel >> 16));
                    shot.pixels.push_back(std::uint8_t(pixel >> 8));
                    shot.pixels.push_back(std::uint8_t(pixel));
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return shot;
}

// A key typed into the window, through the server's test extension, as a user would: the pointer
// over the window gives it the keyboard when no window manager is running. The key is not
// bound to the window: a window that goes on the press must not keep the release from coming.
bool press_key(const VirtualScreen& screen, unsigned long xid, const char* name, bool move_pointer = true) {
    if (move_pointer) xdotool(screen, "mousemove --window " + std::to_string(xid) + " 20 20");
    xdotool(screen, std::string("key ") + name);
    return true;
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

void require_tools() {
    for (const char* tool : {"Xvfb", "xdotool", "xdpyinfo"})
        ASSERT_TRUE(test_support::on_path(tool))
            << tool << " is not installed (scripts/install-deps installs it)";
}

std::string unique_title(const char* what) {
    static int serial = 0;
    return std::string("井身结构图 ") + what + " " + std::to_string(getpid()) + "-" +
           std::to_string(serial++);
}

int grey_levels(const png::Image& shot) {
    bool seen[256] = {};
    int levels = 0;
    for (int y = 0; y < shot.height; y += 3)
        for (int x = 0; x < shot.width; x += 3) {
            const std::uint8_t* p = shot.at(x, y);
            const int level = (p[0] + p[1] + p[2]) / 3;
            if (!seen[level]) ++levels;
            seen[level] = true;
        }
    return levels;
}

std::string draw_picture(const test_support::TempDir& dir) {
    const std::string picture = dir.file("picture.png");
    // Taller than the screen, so the window has to scale it down.
    render::canvas::Figure figure(6, 5);
    figure.set_limits(0, 6, 0, 5);
    render::canvas::ShapeStyle style;
    style.face = render::canvas::parse_color("lightblue");
    figure.rectangle(1, 1, 2, 2, style);
    figure.line({0, 0}, {6, 5}, {render::canvas::parse_color("red"), 3.0});
    figure.save_png(picture);
    return picture;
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
    const auto status = wait_for(child, kPatience);
    if (!status) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    ASSERT_TRUE(status.has_value()) << "show() hung on an unreachable display";
    EXPECT_EQ(*status, 0) << "the output was not exactly the skip line";
}

TEST(Viewer, ShowsThePictureUntilEscapeQOrTheCloseButtonEndsIt) {
    require_tools();
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server could be started";
    test_support::TempDir dir;
    const std::string picture = draw_picture(dir);
    auto key = [&](const char* name) {
        return [&screen, name](unsigned long xid) { return press_key(screen, xid, name); };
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
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.what);
        const std::string title = unique_title("viewer test");
        ShownPicture shown(screen.name(), picture, title);
        ASSERT_TRUE(shown.started());
        const std::string window_id = window_named(screen, title);
        ASSERT_FALSE(window_id.empty()) << "no window appeared";
        const unsigned long xid = std::stoul(window_id);
        ASSERT_FALSE(shown.next_view().empty()) << "the window never showed the picture";

        const png::Image shot = screenshot(screen, xid);
        EXPECT_GE(grey_levels(shot), 3) << "the window shows no picture";
        // 1800 x 1500 pixels, scaled into the 1280 x 1024 screen with the aspect kept.
        EXPECT_LE(shot.width, 1280);
        EXPECT_LE(shot.height, 1024);
        EXPECT_GT(shot.height, 600);
        EXPECT_NEAR(double(shot.width) / shot.height, 1.2, 0.02);
        // Still open until asked.
        const auto early = shown.exit_status(std::chrono::milliseconds(200));
        ASSERT_FALSE(early.has_value()) << "the window closed by itself, status " << *early;
        EXPECT_TRUE(closing.act(xid));
        const auto status = shown.exit_status(kPatience);
        ASSERT_TRUE(status.has_value()) << "the window did not close";
        EXPECT_EQ(*status, 0);
    }
}

namespace {

// Pixels of the two pictures that differ by more than a rounding step.
double share_differing(const png::Image& a, const png::Image& b) {
    if (a.width != b.width || a.height != b.height) return 1;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 3)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > 1) {
                ++differing;
                break;
            }
    return double(differing) / (a.pixels.size() / 3);
}

// What a window of the view's size must show: the picture decoded at the view's scale, placed
// where the view puts it.
png::Image expected_window(const std::string& picture, const render::viewer::View& view, int width,
                           int height) {
    const double s = view.scale();
    return *png::read_region(picture,
                             {-view.origin_x() / s, -view.origin_y() / s, (width - view.origin_x()) / s,
                              (height - view.origin_y()) / s, width, height});
}

std::string view_line(const render::viewer::View& view) {
    char line[96];
    std::snprintf(line, sizeof line, "scale=%.9g x=%d y=%d", view.scale(), view.origin_x(), view.origin_y());
    return line;
}

}  // namespace

TEST(Viewer, ZoomsAboutThePointerToThePicturesOwnPixelsPansByDraggingAndFitsAgain) {
    require_tools();
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server could be started";
    test_support::TempDir dir;
    // 2400 x 1800 pixels of fine detail, so that a stretched stand-in cannot pass for the picture.
    const std::string picture = dir.file("detail.png");
    {
        png::Image image;
        image.width = 2400;
        image.height = 1800;
        image.channels = 3;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                image.pixels.push_back(std::uint8_t((x * 7 + y * 3) % 256));
                image.pixels.push_back(std::uint8_t((x / 3 + y * 5) % 256));
                image.pixels.push_back(std::uint8_t((x ^ y) & 255));
            }
        png::write(picture, image, 300);
    }
    const std::string title = unique_title("zoom test");
    ShownPicture shown(screen.name(), picture, title);
    ASSERT_TRUE(shown.started());
    const std::string window_id = window_named(screen, title);
    ASSERT_FALSE(window_id.empty()) << "no window appeared";
    const unsigned long xid = std::stoul(window_id);
    const std::string window = " --window " + window_id;

    // The screen is 1280 x 1024; the window opens on 1260 x 984 of it at most.
    const int width = 1260, height = 945;
    render::viewer::View view(2400, 1800, width, height);
    ASSERT_EQ(view.scale(), 0.525);
    // Each step shows the view the same steps give, drawn from the picture at its scale.
    auto check = [&](const char* after, double tolerance) {
        SCOPED_TRACE(after);
        ASSERT_EQ(shown.next_view(), view_line(view));
        const png::Image shot = screenshot(screen, xid);
        ASSERT_EQ(shot.width, width);
        ASSERT_EQ(shot.height, height);
        EXPECT_LE(share_differing(shot, expected_window(picture, view, width, height)), tolerance);
    };
    check("opening", 0);
    if (HasFatalFailure()) return;
    const png::Image fitted = screenshot(screen, xid);

    const int px = 300, py = 200;
    xdotool(screen, "mousemove" + window + " " + std::to_string(px) + " " + std::to_string(py));
    for (int press = 0; press < 3; ++press) {
        ASSERT_TRUE(press_key(screen, xid, "plus", false));
        ASSERT_TRUE(view.zoom_at(render::viewer::View::kStep, px, py));
        check("+", 0);
        if (HasFatalFailure()) return;
    }
    ASSERT_EQ(view.scale(), 1);  // the picture's own pixels
    {
        const png::Image own = png::read(picture);
        const png::Image shot = screenshot(screen, xid);
        EXPECT_TRUE(shot.pixels == png::crop(own, -view.origin_x(), -view.origin_y(), width - view.origin_x(),
                                             height - view.origin_y())
                                       .pixels)
            << "at its own pixels the window is not the picture's pixels";
    }

    xdotool(screen, "mousedown 1 mousemove_relative -- -120 -80 mouseup 1");
    view.pan(-120, -80);
    check("dragging", 0);
    if (HasFatalFailure()) return;

    xdotool(screen, "mousemove" + window + " 900 700 click 5");
    ASSERT_TRUE(view.zoom_at(1 / render::viewer::View::kStep, 900, 700));
    check("the wheel", 0.01);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(press_key(screen, xid, "minus", false));
    ASSERT_TRUE(view.zoom_at(1 / render::viewer::View::kStep, 900, 700));
    check("-", 0.01);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(press_key(screen, xid, "0", false));
    view.fit();
    check("0", 0);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(screenshot(screen, xid).pixels == fitted.pixels) << "0 did not bring back the opening view";

    ASSERT_TRUE(press_key(screen, xid, "Escape"));
    const auto status = shown.exit_status(kPatience);
    ASSERT_TRUE(status.has_value()) << "the window did not close";
    EXPECT_EQ(*status, 0);
}

namespace {

// A display whose server turns the first connection away, as a server does while it resets
// when its last client has left; later connections reach the real server.
class ResettingDisplay {
 public:
    explicit ResettingDisplay(const VirtualScreen& real)
        : real_("/tmp/.X11-unix/X" + std::to_string(real.number())) {
        for (int number = real.number() + 1; number < real.number() + 100; ++number) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            if (test_support::file_exists(path) ||
                test_support::file_exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            listener_ = listen_at(path);
            if (listener_ < 0) continue;
            path_ = path;
            name_ = ":" + std::to_string(number);
            break;
        }
        if (listener_ >= 0) accepting_ = std::thread([this] { accept_all(); });
    }
    ~ResettingDisplay() {
        stopping_ = true;
        if (accepting_.joinable()) accepting_.join();
        for (std::thread& relay : relays_) relay.join();
        if (listener_ >= 0) close(listener_);
        if (!path_.empty()) unlink(path_.c_str());
    }
    ResettingDisplay(const ResettingDisplay&) = delete;
    ResettingDisplay& operator=(const ResettingDisplay&) = delete;
    const std::string& name() const { return name_; }
    int turned_away() const { return turned_away_; }

 private:
    static int listen_at(const std::string& path) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd, 8) != 0) {
            if (fd >= 0) close(fd);
            return -1;
        }
        return fd;
    }
    static int connect_to(const std::string& path) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        if (fd >= 0) close(fd);
        return -1;
    }
    void accept_all() {
        while (!stopping_) {
            pollfd ready{listener_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            if (turned_away_ == 0) {
                ++turned_away_;
                close(client);
                continue;
            }
            const int server = connect_to(real_);
            if (server < 0) {
                close(client);
                continue;
            }
            relays_.emplace_back([this, client, server] { relay(client, server); });
        }
    }
    void relay(int client, int server) {
        char buffer[65536];
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!stopping_) {
            if (poll(ends, 2, 50) <= 0) continue;
            bool open = true;
            for (int i = 0; i < 2 && open; ++i) {
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
                if (got <= 0) {
                    open = false;
                    break;
                }
                for (ssize_t sent = 0; sent < got && open;) {
                    // A peer that is gone must not end the test with SIGPIPE.
                    const ssize_t put =
                        send(ends[1 - i].fd, buffer + sent, std::size_t(got - sent), MSG_NOSIGNAL);
                    if (put <= 0) open = false;
                    sent += put;
                }
            }
            if (!open) break;
        }
        close(client);
        close(server);
    }

    std::string real_, path_, name_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> turned_away_{0};
    std::thread accepting_;
    std::vector<std::thread> relays_;
};

}  // namespace

TEST(Viewer, AServerThatTurnsTheFirstConnectionAwayStillGetsItsWindow) {
    require_tools();
    VirtualScreen screen;
    ASSERT_TRUE(screen.ready()) << "no virtual X server could be started";
    ResettingDisplay resetting(screen);
    ASSERT_FALSE(resetting.name().empty()) << "no free display number for the stand-in server";
    test_support::TempDir dir;
    const std::string picture = draw_picture(dir);
    const std::string title = unique_title("reset test");
    ShownPicture shown(resetting.name(), picture, title);
    ASSERT_TRUE(shown.started());
    const std::string window_id = window_named(screen, title);
    if (window_id.empty()) {
        const auto status = shown.exit_status(kPatience);
        FAIL() << "no window appeared; the child ended with " << (status ? *status : -1)
               << " (3: it printed the skip line)";
    }
    EXPECT_FALSE(shown.next_view().empty());
    EXPECT_EQ(resetting.turned_away(), 1);
    EXPECT_TRUE(press_key(screen, std::stoul(window_id), "Escape"));
    const auto status = shown.exit_status(kPatience);
    ASSERT_TRUE(status.has_value()) << "the window did not close";
    EXPECT_EQ(*status, 0);
}
