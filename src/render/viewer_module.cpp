// SPDX-License-Identifier: Apache-2.0
// The window, over GTK: only this module links it.
#include "render/viewer_module.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "render/viewer_view.hpp"

namespace {

using render::viewer::View;

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

// RGB rows as a surface Cairo paints without converting again.
Surface surface_of(const unsigned char* rgb, int width, int height, int stride) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int line = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = rgb + std::size_t(y) * stride;
        auto* to = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * line);
        for (int x = 0; x < width; ++x)
            to[x] = std::uint32_t(from[3 * x]) << 16 | std::uint32_t(from[3 * x + 1]) << 8 | from[3 * x + 2];
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// A part of the picture decoded at one scale.
struct Part {
    View::Patch box;
    double scale = 0;
    Surface surface;
};

// Whether a part, decoded or under way, holds all that is seen at this scale.
bool reaches(const Part& part, double scale, const View::Patch& seen) {
    return part.scale == scale && part.box.x0 <= seen.x0 && part.box.y0 <= seen.y0 &&
           part.box.x1 >= seen.x1 && part.box.y1 >= seen.y1;
}

// Decodes one part at a time on a thread of its own, so the window keeps answering; a newer
// request stops the one under way. Finished parts reach the window through its main loop.
class Decoder {
 public:
    Decoder(const ws_viewer_picture& picture, std::function<void()> on_done)
        : picture_(picture), on_done_(std::move(on_done)), worker_([this] { run(); }) {}
    ~Decoder() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        wanted_.store(0);
        changed_.notify_all();
        worker_.join();
        if (idle_) g_source_remove(idle_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void request(const View::Patch& box, double scale) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = Part{box, scale, nullptr};
        wanted_.store(++generation_);
        changed_.notify_all();
    }
    void cancel() {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.reset();
        wanted_.store(++generation_);
    }
    // The part last finished, if any since the last call; main loop only.
    std::optional<Part> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_ = 0;
        std::optional<Part> part = std::move(done_);
        done_.reset();
        return part;
    }

 private:
    struct Token {
        const Decoder* decoder;
        std::uint64_t generation;
    };
    static int keep_going(void* token) {
        const auto* t = static_cast<const Token*>(token);
        return t->decoder->wanted_.load() == t->generation;
    }
    static gboolean deliver(gpointer self) {
        static_cast<Decoder*>(self)->on_done_();
        return G_SOURCE_REMOVE;
    }

    void run() {
        while (true) {
            Part part;
            std::uint64_t generation = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return closing_ || pending_.has_value(); });
                if (closing_) return;
                part = std::move(*pending_);
                pending_.reset();
                generation = generation_;
            }
            const int width = part.box.x1 - part.box.x0, height = part.box.y1 - part.box.y0;
            if (width <= 0 || height <= 0) continue;
            std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
            Token token{this, generation};
            const double to_picture = 1 / part.scale;
            const int failed =
                picture_.decode(picture_.context, part.box.x0 * to_picture, part.box.y0 * to_picture,
                                std::min(double(picture_.width), part.box.x1 * to_picture),
                                std::min(double(picture_.height), part.box.y1 * to_picture), width, height,
                                rgb.data(), keep_going, &token);
            if (failed || !keep_going(&token)) continue;
            part.surface = surface_of(rgb.data(), width, height, width * 3);
            if (!part.surface) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = std::move(part);
            if (!idle_) idle_ = g_idle_add(deliver, this);
        }
    }

    const ws_viewer_picture& picture_;
    std::function<void()> on_done_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Part> pending_, done_;
    std::uint64_t generation_ = 0;
    std::atomic<std::uint64_t> wanted_{0};
    bool closing_ = false;
    guint idle_ = 0;
    std::thread worker_;  // last: it starts once the rest is ready
};

class Window {
 public:
    Window(const char* title, const ws_viewer_picture& picture, Surface overview, GMainLoop* loop)
        : picture_(picture),
          overview_(std::move(overview)),
          view_(picture.width, picture.height, picture.overview_width, picture.overview_height),
          decoder_(picture, [this] { on_part(); }) {
        if (const char* fd = std::getenv("WS_VIEWER_REPORT_FD")) report_fd_ = std::atoi(fd);
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), title);
        gtk_window_set_default_size(GTK_WINDOW(window_), picture.overview_width, picture.overview_height);
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        area_ = gtk_drawing_area_new();
        gtk_widget_add_events(area_, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_BUTTON_PRESS_MASK |
                                         GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
        gtk_container_add(GTK_CONTAINER(window_), area_);
        g_signal_connect(area_, "draw", G_CALLBACK(on_draw), this);
        g_signal_connect(area_, "size-allocate", G_CALLBACK(on_size), this);
        g_signal_connect(area_, "scroll-event", G_CALLBACK(on_scroll), this);
        g_signal_connect(area_, "button-press-event", G_CALLBACK(on_button), this);
        g_signal_connect(area_, "button-release-event", G_CALLBACK(on_button), this);
        g_signal_connect(area_, "motion-notify-event", G_CALLBACK(on_motion), this);
        g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), loop);
        if (report_fd_ >= 0) {
            g_object_set_data(G_OBJECT(window_), "ws-window", this);
            g_signal_connect(window_, "realize", G_CALLBACK(on_realize), nullptr);
        }
        gtk_widget_show_all(window_);
        gtk_window_present(GTK_WINDOW(window_));
    }

 private:
    // The overview is the picture at the shown scale itself when the view is fitted to it.
    bool overview_is_exact() const {
        return view_.shown_width() == picture_.overview_width &&
               view_.shown_height() == picture_.overview_height;
    }
    bool complete() const {
        return overview_is_exact() || (part_.surface && reaches(part_, view_.scale(), view_.visible()));
    }

    // After every change of the view: decode what it shows unless that is at hand or under way.
    void changed() {
        if (overview_is_exact()) {
            decoder_.cancel();
            requested_.reset();
        } else if (!complete() && !(requested_ && reaches(*requested_, view_.scale(), view_.visible()))) {
            requested_ = Part{view_.wanted(), view_.scale(), nullptr};
            decoder_.request(requested_->box, requested_->scale);
        }
        gtk_widget_queue_draw(area_);
    }

    void on_part() {
        std::optional<Part> part = decoder_.take();
        if (!part) return;
        if (requested_ && part->scale == requested_->scale && part->box.x0 == requested_->box.x0 &&
            part->box.y0 == requested_->box.y0 && part->box.x1 == requested_->box.x1 &&
            part->box.y1 == requested_->box.y1)
            requested_.reset();
        part_ = std::move(*part);
        gtk_widget_queue_draw(area_);
    }

    void zoom(double factor, double x, double y) {
        if (view_.zoom_at(factor, x, y)) changed();
    }
    // Keys zoom about the pointer while it is over the picture, else about the middle.
    void zoom_by_key(double factor) {
        double x = gtk_widget_get_allocated_width(area_) / 2.0,
               y = gtk_widget_get_allocated_height(area_) / 2.0;
        GdkWindow* window = gtk_widget_get_window(area_);
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(area_));
        if (window && seat) {
            double px = 0, py = 0;
            gdk_window_get_device_position_double(window, gdk_seat_get_pointer(seat), &px, &py, nullptr);
            if (px >= 0 && py >= 0 && px < gtk_widget_get_allocated_width(area_) &&
                py < gtk_widget_get_allocated_height(area_))
                x = px, y = py;
        }
        zoom(factor, x, y);
    }

    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
        auto* w = static_cast<Window*>(self);
        const View& view = w->view_;
        w->drawn_.clear();
        if (w->report_fd_ >= 0 && w->complete()) {
            char line[96];
            std::snprintf(line, sizeof line, "scale=%.9g x=%d y=%d\n", view.scale(), view.origin_x(),
                          view.origin_y());
            w->drawn_ = line;
        }
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_paint(cr);
        cairo_rectangle(cr, view.origin_x(), view.origin_y(), view.shown_width(), view.shown_height());
        cairo_clip(cr);
        if (w->overview_is_exact()) {
            cairo_set_source_surface(cr, w->overview_.get(), view.origin_x(), view.origin_y());
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
            return TRUE;
        }
        // The overview stands in, stretched, until the part at this scale is decoded.
        cairo_save(cr);
        cairo_translate(cr, view.origin_x(), view.origin_y());
        cairo_scale(cr, double(view.shown_width()) / w->picture_.overview_width,
                    double(view.shown_height()) / w->picture_.overview_height);
        cairo_set_source_surface(cr, w->overview_.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        if (!w->part_.surface) return TRUE;
        if (w->part_.scale == view.scale()) {
            cairo_set_source_surface(cr, w->part_.surface.get(), view.origin_x() + w->part_.box.x0,
                                     view.origin_y() + w->part_.box.y0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        } else {
            // The part of the scale before is sharper than the overview while the new one comes.
            const double factor = view.scale() / w->part_.scale;
            cairo_translate(cr, view.origin_x(), view.origin_y());
            cairo_scale(cr, factor, factor);
            cairo_set_source_surface(cr, w->part_.surface.get(), w->part_.box.x0, w->part_.box.y0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        }
        cairo_paint(cr);
        return TRUE;
    }
    static void on_size(GtkWidget*, GdkRectangle* allocation, gpointer self) {
        auto* w = static_cast<Window*>(self);
        w->view_.resize(allocation->width, allocation->height);
        w->changed();
    }
    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
        auto* w = static_cast<Window*>(self);
        if (event->direction == GDK_SCROLL_UP) {
            w->zoom(View::kStep, event->x, event->y);
        } else if (event->direction == GDK_SCROLL_DOWN) {
            w->zoom(1 / View::kStep, event->x, event->y);
        } else if (event->direction == GDK_SCROLL_SMOOTH) {
            w->smooth_ += event->delta_y;
            for (; w->smooth_ <= -1; w->smooth_ += 1) w->zoom(View::kStep, event->x, event->y);
            for (; w->smooth_ >= 1; w->smooth_ -= 1) w->zoom(1 / View::kStep, event->x, event->y);
        }
        return TRUE;
    }
    static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
        auto* w = static_cast<Window*>(self);
        if (event->button != 1) return FALSE;
        w->dragging_ = event->type == GDK_BUTTON_PRESS;
        w->drag_x_ = int(std::lround(event->x));
        w->drag_y_ = int(std::lround(event->y));
        return TRUE;
    }
    static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
        auto* w = static_cast<Window*>(self);
        if (!w->dragging_) return FALSE;
        const int x = int(std::lround(event->x)), y = int(std::lround(event->y));
        w->view_.pan(x - w->drag_x_, y - w->drag_y_);
        w->drag_x_ = x;
        w->drag_y_ = y;
        w->changed();
        return TRUE;
    }
    static gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer self) {
        auto* w = static_cast<Window*>(self);
        switch (event->keyval) {
            case GDK_KEY_Escape:
            case GDK_KEY_q:
            case GDK_KEY_Q:
                gtk_widget_destroy(window);
                return TRUE;
            case GDK_KEY_plus:
            case GDK_KEY_equal:
            case GDK_KEY_KP_Add:
                w->zoom_by_key(View::kStep);
                return TRUE;
            case GDK_KEY_minus:
            case GDK_KEY_underscore:
            case GDK_KEY_KP_Subtract:
                w->zoom_by_key(1 / View::kStep);
                return TRUE;
            case GDK_KEY_0:
            case GDK_KEY_KP_0:
                w->view_.fit();
                w->changed();
                return TRUE;
            default:
                return FALSE;
        }
    }
    static void on_destroy(GtkWidget*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

    // For checks: one line on the descriptor WS_VIEWER_REPORT_FD names each time the window has
    // finished showing a new view whole, once the display has it.
    static void on_realize(GtkWidget* window, gpointer) {
        GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(window));
        g_signal_connect_object(clock, "after-paint", G_CALLBACK(on_painted), window, G_CONNECT_SWAPPED);
    }
    static void on_painted(GtkWidget* window, GdkFrameClock*) {
        auto* w = static_cast<Window*>(g_object_get_data(G_OBJECT(window), "ws-window"));
        if (!w || w->drawn_.empty() || w->drawn_ == w->reported_) return;
        w->reported_ = w->drawn_;
        gdk_display_sync(gtk_widget_get_display(window));
        const ssize_t written = write(w->report_fd_, w->reported_.data(), w->reported_.size());
        (void)written;
    }

    const ws_viewer_picture& picture_;
    Surface overview_;
    View view_;
    Part part_;
    std::optional<Part> requested_;
    GtkWidget* window_ = nullptr;
    GtkWidget* area_ = nullptr;
    bool dragging_ = false;
    int drag_x_ = 0, drag_y_ = 0;
    double smooth_ = 0;
    int report_fd_ = -1;
    std::string drawn_, reported_;
    Decoder decoder_;  // last: it goes first, before what its deliveries touch
};

// The work area of the monitor the window will open on, less room for the window frame.
GdkRectangle usable_area() {
    GdkRectangle area{0, 0, 1280, 1024};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    constexpr int kFrame = 40;
    area.height = std::max(1, area.height - kFrame);
    area.width = std::max(1, area.width - kFrame / 2);
    return area;
}

}  // namespace

extern "C" int ws_viewer_open(int* usable_width, int* usable_height) {
    // GTK may be initialised once per process only; the answer is kept.
    static const bool ready = [] {
        // Warnings about accessibility buses, themes and the like say nothing to the user.
        setenv("NO_AT_BRIDGE", "1", 0);
        const auto quiet =
            GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        for (const char* domain : {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO", "GdkPixbuf", "Pango"})
            g_log_set_handler(domain, quiet, ignore_log, nullptr);
        // Numbers are read and written in the C locale, so GTK may not set the whole locale; the
        // character set alone it needs, or the window title cannot be handed on as text.
        gtk_disable_setlocale();
        std::setlocale(LC_CTYPE, "");
        // An X server resets when its last client leaves and turns away whoever connects
        // meanwhile; a loaded one may take a while over it. A few tries over about two seconds
        // keep the window from being lost to that, and cost no more when no server is there.
        bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
        for (int wait_ms = 50; !opened && wait_ms <= 800; wait_ms *= 2) {
            g_usleep(gulong(wait_ms) * 1000);
            opened = gtk_init_check(nullptr, nullptr) != FALSE;
        }
        return opened;
    }();
    if (!ready) return 0;
    const GdkRectangle area = usable_area();
    *usable_width = area.width;
    *usable_height = area.height;
    return 1;
}

extern "C" int ws_viewer_show(const char* title, const ws_viewer_picture* picture, char* error,
                              std::size_t error_size) {
    Surface overview = surface_of(picture->overview, picture->overview_width, picture->overview_height,
                                  picture->overview_stride);
    if (!overview) {
        std::snprintf(error, error_size, "%s", "内存不足");
        return 1;
    }
    std::unique_ptr<GMainLoop, void (*)(GMainLoop*)> loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    {
        Window window(title, *picture, std::move(overview), loop.get());
        g_main_loop_run(loop.get());
    }
    // Let the destruction reach the display before going on.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return 0;
}
