#include "platform/viewer.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/errors.hpp"

namespace platform::viewer {

namespace {

constexpr const char* kNoDisplay = "⚠️ 未检测到图形显示环境，跳过图片窗口显示";

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// GTK may be initialised once per process only; the answer is kept.
bool gtk_ready() {
    static std::optional<bool> ready;
    if (ready) return *ready;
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
    ready = gtk_init_check(nullptr, nullptr) != FALSE;
    return *ready;
}

bool display_named() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

struct Unref {
    void operator()(void* object) const { g_object_unref(object); }
};

gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer) {
    if (event->keyval == GDK_KEY_Escape || event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Q) {
        gtk_widget_destroy(window);
        return TRUE;
    }
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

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

bool display_available() { return display_named() && gtk_ready(); }

void show(const std::string& png_path, const std::string& title) {
    if (!display_available()) {
        std::cout << kNoDisplay << std::endl;
        return;
    }
    GError* error = nullptr;
    std::unique_ptr<GdkPixbuf, Unref> picture(gdk_pixbuf_new_from_file(png_path.c_str(), &error));
    if (!picture) {
        const std::string reason = error ? error->message : "未知错误";
        if (error) g_error_free(error);
        throw Failure("无法打开图片 " + png_path + ": " + reason);
    }
    const int width = gdk_pixbuf_get_width(picture.get());
    const int height = gdk_pixbuf_get_height(picture.get());
    const GdkRectangle area = usable_area();
    const double scale = std::min({1.0, double(area.width) / width, double(area.height) / height});
    const int shown_w = std::max(1, int(width * scale));
    const int shown_h = std::max(1, int(height * scale));
    if (scale < 1.0)
        picture.reset(gdk_pixbuf_scale_simple(picture.get(), shown_w, shown_h, GDK_INTERP_BILINEAR));
    if (!picture) throw Failure("无法缩放图片 " + png_path);

    std::unique_ptr<GMainLoop, void (*)(GMainLoop*)> loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), shown_w, shown_h);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(window), gtk_image_new_from_pixbuf(picture.get()));
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), loop.get());
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(loop.get());
    // Let the destruction reach the display before going on.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace platform::viewer
